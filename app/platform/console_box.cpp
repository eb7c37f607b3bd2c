// SPDX-License-Identifier: MIT
#include "console_box.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

// Puts a message-box question to the user on a text terminal and returns the id of the chosen
// button. The public entry point looks for a terminal to draw on; without one for input or output,
// the box is written as plain text and answered by rule. Otherwise the box is drawn as one string,
// standard input is switched to reading single keys, and keys are read until one gives an answer.
// This enum, taken from the style bits, decides the button row, the answer to Enter and the
// refusing answer. The saved terminal settings are shared with a signal handler.
enum class Buttons { Ok, OkCancel, RetryCancel, AbortRetryIgnore, YesNo, YesNoCancel, Cancel, Enter, EnterCancel };

Buttons buttonsOf(ULONG style)
{
    // The low four bits carry the button set and the next four the icon (see iconMark), so each is
    // masked before comparing. A value without a case here counts as a plain OK box.
    switch (style & 0x000F) {
    case MB_OKCANCEL: return Buttons::OkCancel;
    case MB_RETRYCANCEL: return Buttons::RetryCancel;
    case MB_ABORTRETRYIGNORE: return Buttons::AbortRetryIgnore;
    case MB_YESNO: return Buttons::YesNo;
    case MB_YESNOCANCEL: return Buttons::YesNoCancel;
    case MB_CANCEL: return Buttons::Cancel;
    case MB_ENTER: return Buttons::Enter;
    case MB_ENTERCANCEL: return Buttons::EnterCancel;
    default: return Buttons::Ok;
    }
}

// The button Enter presses.
ULONG acceptingAnswer(ULONG style)
{
    switch (buttonsOf(style)) {
    case Buttons::RetryCancel: return MBID_RETRY;
    case Buttons::AbortRetryIgnore: return MBID_RETRY;
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return MBID_YES;
    case Buttons::Cancel: return MBID_CANCEL;
    case Buttons::Enter:
    case Buttons::EnterCancel: return MBID_ENTER;
    default: return MBID_OK;
    }
}

std::string buttonRow(ULONG style)
{
    switch (buttonsOf(style)) {
    case Buttons::OkCancel: return "[ OK ]  [ Cancel ]";
    case Buttons::RetryCancel: return "[ Retry ]  [ Cancel ]";
    case Buttons::AbortRetryIgnore: return "[ Abort ]  [ Retry ]  [ Ignore ]";
    case Buttons::YesNo: return "[ Yes ]  [ No ]";
    case Buttons::YesNoCancel: return "[ Yes ]  [ No ]  [ Cancel ]";
    case Buttons::Cancel: return "[ Cancel ]";
    case Buttons::Enter: return "[ Enter ]";
    case Buttons::EnterCancel: return "[ Enter ]  [ Cancel ]";
    default: return "[ OK ]";
    }
}

const char* iconMark(ULONG style)
{
    // A style without an icon gives null, and drawBox then reserves no columns for one.
    switch (style & 0x00F0) {
    case MB_ICONQUESTION: return "(?)";
    case MB_ICONEXCLAMATION: return "(!)";
    case MB_ICONASTERISK: return "(i)";
    case MB_ICONHAND: return "(X)";
    default: return nullptr;
    }
}

// Columns a UTF-8 text takes, counting one per character.
std::size_t columns(const std::string& text)
{
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped, so a two-byte letter counts
    // as 1. Padding by byte length would pull the right border in on such rows.
    for (unsigned char ch : text)
        if ((ch & 0xC0) != 0x80)
            ++n;
    return n;
}

// Splits the text at its line breaks and wraps each line at `width`
// characters, never inside a UTF-8 sequence.
std::vector<std::string> wrapLines(const std::string& text, std::size_t width)
{
    // `width` must be at least 1: with 0 nothing would be cut off and the inner loop would not
    // end. The callers pass 1 when there is no room.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The body runs once even for an empty line, so blank lines survive: "a\n\nb" gives "a",
        // "" and "b", and an empty text gives one empty line.
        do {
            std::size_t cut = 0, count = 0;
            while (cut < line.size() && count < width) {
                ++cut;
                while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
                    ++cut;
                ++count;
            }
            lines.push_back(line.substr(0, cut));
            line.erase(0, cut);
        } while (!line.empty());
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::string repeat(const char* piece, std::size_t count)
{
    std::string s;
    for (std::size_t i = 0; i < count; ++i)
        s += piece;
    return s;
}

std::string drawBox(const MessageBoxRequest& box, std::size_t terminalWidth)
{
    const char* icon = iconMark(box.style);
    const std::size_t iconColumns = icon ? 5 : 0; // "(i)  "
    const std::string buttons = buttonRow(box.style);
    // The frame adds four columns to `inner`, so an 80-column terminal allows 74 and leaves two
    // spare. With an icon the text then wraps at 69. Terminals of 12 columns or fewer are treated
    // as having room for 6.
    const std::size_t maxInner = terminalWidth > 12 ? terminalWidth - 6 : 6;
    std::vector<std::string> lines = wrapLines(box.text, maxInner > iconColumns + 1 ? maxInner - iconColumns : 1);

    std::size_t inner = std::max(columns(buttons), columns(box.caption) + 4);
    for (const auto& line : lines)
        inner = std::max(inner, columns(line) + iconColumns);
    // The minimum of 20 is applied before the cap, so a narrow terminal wins over it.
    inner = std::min(std::max(inner, std::size_t{20}), maxInner);

    auto row = [&](const std::string& content) {
        std::size_t used = columns(content);
        return "\u2502 " + content + std::string(used < inner ? inner - used : 0, ' ') + " \u2502\n";
    };

    std::string caption = box.caption;
    // A long caption keeps only its first piece. With at most inner - 4 columns in the caption,
    // the dash count below is at least 3; a longer one could take the unsigned subtraction below
    // zero.
    if (columns(caption) + 4 > inner)
        caption = wrapLines(caption, inner > 4 ? inner - 4 : 1).front();
    std::string out = "\u250c\u2500 " + caption + " " + repeat("\u2500", inner + 2 - columns(caption) - 3) + "\u2510\n";
    out += row("");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string prefix;
        // The icon stands before the first line only; later lines get five spaces so that the text
        // stays aligned.
        if (icon)
            prefix = i == 0 ? std::string(icon) + "  " : std::string(iconColumns, ' ');
        out += row(prefix + lines[i]);
    }
    out += row("");
    // A button row wider than the box gets no padding; std::min keeps the unsigned subtraction
    // from wrapping.
    std::size_t pad = (inner - std::min(inner, columns(buttons))) / 2;
    out += row(std::string(pad, ' ') + buttons);
    out += "\u2514" + repeat("\u2500", inner + 2) + "\u2518\n";
    return out;
}

// Filled by askOnTerminal and read by the signal handler, which can take no arguments of its own.
// The flag tells the handler whether the settings are valid.
struct termios savedTerminal;
volatile std::sig_atomic_t terminalSaved = 0;

void restoreTerminalAndRaise(int sig)
{
    // Puts echo and line editing back before the process dies, or the shell would inherit the raw
    // mode. Raising the signal again with its default action lets the parent see the real cause of
    // death.
    if (terminalSaved)
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Reads one key from the terminal in raw mode. Returns the byte, 27 for a
// lone Esc, -2 for a key sequence (arrows and the like), -1 at end of input.
int readKey()
{
    unsigned char ch = 0;
    ssize_t n = read(STDIN_FILENO, &ch, 1);
    if (n <= 0)
        return -1;
    if (ch != 27)
        return ch;
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    // Arrow keys also begin with byte 27, but the rest of their sequence follows at once. Silence
    // for 50 ms means that Esc itself was pressed.
    if (poll(&pfd, 1, 50) <= 0)
        return 27;
    unsigned char rest[16];
    // Swallows the rest of the sequence, so that its letters are not taken for keys such as 'o' or
    // 'c'.
    while (poll(&pfd, 1, 10) > 0 && read(STDIN_FILENO, rest, sizeof rest) > 0) {
    }
    return -2;
}

ULONG askOnTerminal(const MessageBoxRequest& box, int outFd)
{
    winsize ws{};
    std::size_t width = 80;
    if (ioctl(outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        width = ws.ws_col;
    std::string drawn = drawBox(box, width);
    const bool hasCancel = buttonsOf(box.style) != Buttons::Ok && buttonsOf(box.style) != Buttons::Enter;
    drawn += hasCancel ? "Enter = OK, Esc = Cancel\n" : "Press Enter\n";
    // Up to here the terminal is unchanged, so a failed write can return without restoring
    // anything.
    if (write(outFd, drawn.data(), drawn.size()) < 0)
        return unattendedAnswer(box.style);

    termios raw{};
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        return unattendedAnswer(box.style);
    // Set only after savedTerminal is filled and before the handlers are installed, so a handler
    // finds complete settings.
    terminalSaved = 1;
    auto oldInt = std::signal(SIGINT, restoreTerminalAndRaise);
    auto oldTerm = std::signal(SIGTERM, restoreTerminalAndRaise);
    auto oldHup = std::signal(SIGHUP, restoreTerminalAndRaise);
    raw = savedTerminal;
    // ISIG stays on, so Ctrl+C still raises SIGINT and goes through the handler. With ICRNL off
    // Enter arrives as '\r'; the loop accepts '\n' as well.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    ULONG answer = 0;
    while (answer == 0) {
        int key = readKey();
        // End of input gets the refusing answer, as nobody can press a key any more. Keys that
        // match no branch, -2 among them, leave `answer` at 0 and the loop reads on.
        if (key == -1)
            answer = unattendedAnswer(box.style);
        else if (key == '\r' || key == '\n')
            answer = acceptingAnswer(box.style);
        else if (key == 27)
            answer = hasCancel ? unattendedAnswer(box.style) : acceptingAnswer(box.style);
        else if ((key == 'o' || key == 'O') && acceptingAnswer(box.style) == MBID_OK)
            answer = MBID_OK;
        else if ((key == 'c' || key == 'C') && hasCancel)
            answer = unattendedAnswer(box.style);
    }

    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    // Cleared after the settings are back and before the earlier handlers return.
    terminalSaved = 0;
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    std::signal(SIGHUP, oldHup);
    const char* said = answer == MBID_OK || answer == MBID_ENTER || answer == MBID_YES ? "> OK\n\n" : "> Cancel\n\n";
    if (write(outFd, said, std::strlen(said)) < 0) {
    }
    return answer;
}

} // namespace

ULONG unattendedAnswer(ULONG style)
{
    switch (buttonsOf(style)) {
    case Buttons::Ok: return MBID_OK;
    case Buttons::Enter: return MBID_ENTER;
    case Buttons::AbortRetryIgnore: return MBID_ABORT;
    case Buttons::YesNo: return MBID_NO;
    default: return MBID_CANCEL;
    }
}

ULONG writeUnattendedBox(std::FILE* out, const MessageBoxRequest& box)
{
    std::fwrite(box.caption.data(), 1, box.caption.size(), out);
    std::fputc('\n', out);
    std::fwrite(box.text.data(), 1, box.text.size(), out);
    std::fputs("\n\n", out);
    // Flushed at once, so the text is out before the caller acts on the answer.
    std::fflush(out);
    return unattendedAnswer(box.style);
}

ULONG consoleMessageBox(const MessageBoxRequest& box)
{
    if (!isatty(STDIN_FILENO))
        return writeUnattendedBox(stdout, box);
    int outFd = -1;
    bool ownFd = false;
    // Output may be redirected while the keyboard is still a terminal, so standard error and then
    // /dev/tty are tried. Only the descriptor opened here is closed again.
    if (isatty(STDOUT_FILENO))
        outFd = STDOUT_FILENO;
    else if (isatty(STDERR_FILENO))
        outFd = STDERR_FILENO;
    else if ((outFd = open("/dev/tty", O_WRONLY | O_CLOEXEC)) >= 0)
        ownFd = true;
    if (outFd < 0)
        return writeUnattendedBox(stdout, box);
    // The box bypasses stdio with write(), so buffered output must go out first to keep its place
    // before the box.
    std::fflush(stdout);
    ULONG answer = askOnTerminal(box, outFd);
    if (ownFd)
        close(outFd);
    return answer;
}

} // namespace platform
