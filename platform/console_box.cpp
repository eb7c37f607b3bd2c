// SPDX-License-Identifier: MIT
#include "console_box.h"

#include "utf8.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <wchar.h>

namespace platform {
namespace {

enum class Buttons { Ok, OkCancel, RetryCancel, AbortRetryIgnore, YesNo, YesNoCancel, Cancel, Enter, EnterCancel };

Buttons buttonsOf(ULONG style)
{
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
    switch (style & 0x00F0) {
    case MB_ICONQUESTION: return "(?)";
    case MB_ICONEXCLAMATION: return "(!)";
    case MB_ICONASTERISK: return "(i)";
    case MB_ICONHAND: return "(X)";
    default: return nullptr;
    }
}

// The columns a system without a UTF-8 locale is taken to give a character:
// none for a combining mark or a zero-width character, two for a wide East
// Asian character or an emoji, one for the rest. The common ranges only.
int fallbackColumnsOf(char32_t ch)
{
    struct Range {
        char32_t first, last;
    };
    static constexpr Range zeroWidth[] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
        {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
        {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
        {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
    };
    static constexpr Range wide[] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    auto within = [ch](const auto& ranges) {
        return std::any_of(std::begin(ranges), std::end(ranges),
                           [ch](const Range& r) { return ch >= r.first && ch <= r.last; });
    };
    if (within(zeroWidth))
        return 0;
    return within(wide) ? 2 : 1;
}

// The columns a terminal gives a character: as the C library's UTF-8 tables
// count them (the terminals and ls count the same way), or -1 for one they
// hold unprintable (unassigned, a line or paragraph separator), which is
// then escaped like a control.
int columnsOf(char32_t ch)
{
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F))
        return -1; // C0, DEL and C1: controls whatever the locale
    if (ch < 0x7F)
        return 1;
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 == locale_t{})
        return fallbackColumnsOf(ch);
    const locale_t before = uselocale(utf8);
    const int columns = wcwidth(static_cast<wchar_t>(ch));
    uselocale(before);
    return columns;
}

// Cuts a text into the pieces a terminal is shown, in order, and hands
// each to `piece(shown, columns, lineBreak)`: a line break (LF or CR LF,
// when `lineBreaks`; a caption has none), a character as it is, or the
// escape of one byte. Every C0 control but those line breaks, DEL, every C1
// control, every other character the terminal would not print and every
// byte that is not part of valid UTF-8 is escaped, so that a message cannot
// retitle the window, clear the screen, write the clipboard or move the
// cursor, and what is shown is valid UTF-8.
//
// The escapes are those of `ls -b` and of git's quoted file names: \a \b \t
// \n \v \f \r for the controls that have a C name, three octal digits for
// any other byte (ESC is \033, DEL \177, the C1 control CSI in UTF-8
// \302\233, an 8-bit byte \202). Users of those tools know them, and the
// octal form always has three digits, so a digit the message goes on with
// cannot be taken as part of it. A backslash itself is not doubled: the
// program's own texts hold paths such as ".\tickwise.ini", which must read
// as they are, and the escapes only keep the terminal safe; nobody reads
// them back.
template <class Piece>
void forEachShown(std::string_view text, bool lineBreaks, Piece&& piece)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        const bool crlf = byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (lineBreaks && (byte == '\n' || crlf)) {
            const std::size_t length = crlf ? 2 : 1;
            piece(text.substr(i, length), 0, true);
            i += length;
            continue;
        }
        const std::size_t length = utf8::sequenceLength(text, i);
        const char32_t ch = length == 0 ? 0 : utf8::decode(text, i, length);
        const int columns = length == 0 ? -1 : columnsOf(ch);
        if (columns >= 0) {
            piece(text.substr(i, length), static_cast<std::size_t>(columns), false);
            i += length;
            continue;
        }
        for (std::size_t k = 0; k < std::max<std::size_t>(length, 1); ++k, ++i) {
            static constexpr char named[] = "abtnvfr"; // 7 to 13
            const unsigned char b = static_cast<unsigned char>(text[i]);
            char shown[4] = {'\\', 0, 0, 0};
            if (b >= 7 && b <= 13) {
                shown[1] = named[b - 7];
                piece(std::string_view(shown, 2), 2, false);
            } else {
                shown[1] = static_cast<char>('0' + (b >> 6));
                shown[2] = static_cast<char>('0' + ((b >> 3) & 7));
                shown[3] = static_cast<char>('0' + (b & 7));
                piece(std::string_view(shown, 4), 4, false);
            }
        }
    }
}

std::string escapedForTerminal(std::string_view text, bool lineBreaks)
{
    std::string out;
    out.reserve(text.size());
    forEachShown(text, lineBreaks, [&](std::string_view shown, std::size_t, bool) { out += shown; });
    return out;
}

// Columns a text shown by forEachShown takes.
std::size_t columns(std::string_view shown)
{
    std::size_t n = 0;
    forEachShown(shown, false, [&](std::string_view, std::size_t columns, bool) { n += columns; });
    return n;
}

// The text as shown, split at its line breaks and wrapped at `width`
// columns (at least 4, the widest piece): never inside a character or an
// escape, and a zero-width character stays with the one before it.
std::vector<std::string> wrapLines(std::string_view text, bool lineBreaks, std::size_t width)
{
    std::vector<std::string> lines(1);
    std::size_t used = 0;
    forEachShown(text, lineBreaks, [&](std::string_view shown, std::size_t columns, bool lineBreak) {
        if (lineBreak || (used + columns > width && used > 0)) {
            lines.emplace_back();
            used = 0;
        }
        if (!lineBreak) {
            lines.back() += shown;
            used += columns;
        }
    });
    return lines;
}

std::string repeat(const char* piece, std::size_t count)
{
    std::string s;
    for (std::size_t i = 0; i < count; ++i)
        s += piece;
    return s;
}

// Writes all of `data`, going on after a short write or a signal. Returns
// false, without retrying, when the file takes no more: the reader of a pipe
// has gone (EPIPE; SIGPIPE is ignored), the terminal has hung up (EIO), the
// disk is full, or a non-blocking file stays full for a second.
bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd{fd, POLLOUT, 0};
            if (poll(&pfd, 1, 1000) > 0 && (pfd.revents & POLLOUT) != 0)
                continue;
        }
        return false;
    }
    return true;
}

struct termios savedTerminal;
volatile std::sig_atomic_t terminalSaved = 0;

void restoreTerminalAndRaise(int sig)
{
    if (terminalSaved)
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Reads one key from the terminal in raw mode. Returns the byte, 27 for a
// lone Esc, -2 for a key sequence (arrows and the like), -1 at end of input
// or when the terminal has hung up.
int readKey()
{
    unsigned char ch = 0;
    ssize_t n = 0;
    do
        n = read(STDIN_FILENO, &ch, 1);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return -1;
    if (ch != 27)
        return ch;
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    if (poll(&pfd, 1, 50) <= 0)
        return 27;
    unsigned char rest[16];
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
    std::string drawn = drawnBox(box, width);
    const bool hasCancel = buttonsOf(box.style) != Buttons::Ok && buttonsOf(box.style) != Buttons::Enter;
    drawn += hasCancel ? "Enter = OK, Esc = Cancel\n" : "Press Enter\n";
    if (!writeAll(outFd, drawn))
        return unattendedAnswer(box.style);

    termios raw{};
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        return unattendedAnswer(box.style);
    terminalSaved = 1;
    // A signal the user has the program ignore (nohup, a shell's trap) is
    // left ignored; the others put the terminal back before they end it.
    auto restoreOn = [](int sig) {
        auto old = std::signal(sig, restoreTerminalAndRaise);
        if (old == SIG_IGN)
            std::signal(sig, SIG_IGN);
        return old;
    };
    auto oldInt = restoreOn(SIGINT);
    auto oldTerm = restoreOn(SIGTERM);
    auto oldHup = restoreOn(SIGHUP);
    raw = savedTerminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    ULONG answer = 0;
    while (answer == 0) {
        int key = readKey();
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
    terminalSaved = 0;
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    std::signal(SIGHUP, oldHup);
    const char* said = answer == MBID_OK || answer == MBID_ENTER || answer == MBID_YES ? "> OK\n\n" : "> Cancel\n\n";
    writeAll(outFd, said);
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

std::string drawnBox(const MessageBoxRequest& box, std::size_t terminalWidth)
{
    const char* icon = iconMark(box.style);
    const std::size_t iconColumns = icon ? 5 : 0; // "(i)  "
    const std::string buttons = buttonRow(box.style);
    // However narrow the terminal, the buttons fit and a text line has room
    // for the widest piece, an escape, beside the icon.
    const std::size_t maxInner = std::max({terminalWidth > 12 ? terminalWidth - 6 : 0, columns(buttons),
                                           iconColumns + 4});
    // Laid out as shown, escapes and all, so that the columns counted are
    // the ones on the screen.
    std::vector<std::string> lines = wrapLines(box.text, true, maxInner - iconColumns);

    std::string caption = escapedForTerminal(box.caption, false);
    std::size_t inner = std::max(columns(buttons), columns(caption) + 4);
    for (const auto& line : lines)
        inner = std::max(inner, columns(line) + iconColumns);
    inner = std::min(std::max(inner, std::size_t{20}), maxInner);

    auto row = [&](const std::string& content) {
        std::size_t used = columns(content);
        return "\u2502 " + content + std::string(used < inner ? inner - used : 0, ' ') + " \u2502\n";
    };

    if (columns(caption) + 4 > inner)
        caption = wrapLines(box.caption, false, inner - 4).front();
    std::string out = "\u250c\u2500 " + caption + " " + repeat("\u2500", inner + 2 - columns(caption) - 3) + "\u2510\n";
    out += row("");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string prefix;
        if (icon)
            prefix = i == 0 ? std::string(icon) + "  " : std::string(iconColumns, ' ');
        out += row(prefix + lines[i]);
    }
    out += row("");
    std::size_t pad = (inner - std::min(inner, columns(buttons))) / 2;
    out += row(std::string(pad, ' ') + buttons);
    out += "\u2514" + repeat("\u2500", inner + 2) + "\u2518\n";
    return out;
}

ULONG writeUnattendedBox(int fd, const MessageBoxRequest& box)
{
    std::string out;
    if (isatty(fd))
        out = escapedForTerminal(box.caption, false) + "\n" + escapedForTerminal(box.text, true) + "\n\n";
    else
        out = box.caption + "\n" + box.text + "\n\n";
    if (!writeAll(fd, out) && errno != EPIPE) {
        // A reader that has gone wants no more, but a full disk or a lost
        // terminal is worth saying, once.
        static bool told = false;
        if (!told)
            std::fprintf(stderr, "tickwise: cannot write a message box: %s\n", std::strerror(errno));
        told = true;
    }
    return unattendedAnswer(box.style);
}

ULONG consoleMessageBox(const MessageBoxRequest& box)
{
    std::fflush(stdout); // whatever went before the box comes before it
    if (!isatty(STDIN_FILENO))
        return writeUnattendedBox(STDOUT_FILENO, box);
    int outFd = -1;
    bool ownFd = false;
    if (isatty(STDOUT_FILENO))
        outFd = STDOUT_FILENO;
    else if (isatty(STDERR_FILENO))
        outFd = STDERR_FILENO;
    else if ((outFd = open("/dev/tty", O_WRONLY | O_CLOEXEC)) >= 0)
        ownFd = true;
    if (outFd < 0)
        return writeUnattendedBox(STDOUT_FILENO, box);
    ULONG answer = askOnTerminal(box, outFd);
    if (ownFd)
        close(outFd);
    return answer;
}

} // namespace platform
