// SPDX-License-Identifier: MIT
// Message boxes on the terminal: the box drawn and answered by key in raw
// mode, or written unattended. How text looks on a terminal (its columns,
// its escapes, its wrapping) is terminal_text.cpp's.
#include "console_box.h"

#include "terminal_text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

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
    const std::size_t maxInner = std::max({terminalWidth > 12 ? terminalWidth - 6 : 0, shownColumns(buttons),
                                           iconColumns + 4});
    // Laid out as shown, escapes and all, so that the columns counted are
    // the ones on the screen.
    std::vector<std::string> lines = wrapShown(box.text, true, maxInner - iconColumns);

    std::string caption = escapedForTerminal(box.caption, false);
    std::size_t inner = std::max(shownColumns(buttons), shownColumns(caption) + 4);
    for (const auto& line : lines)
        inner = std::max(inner, shownColumns(line) + iconColumns);
    inner = std::min(std::max(inner, std::size_t{20}), maxInner);

    auto row = [&](const std::string& content) {
        std::size_t used = shownColumns(content);
        return "\u2502 " + content + std::string(used < inner ? inner - used : 0, ' ') + " \u2502\n";
    };

    if (shownColumns(caption) + 4 > inner)
        caption = wrapShown(box.caption, false, inner - 4).front();
    std::string out = "\u250c\u2500 " + caption + " " + repeat("\u2500", inner + 2 - shownColumns(caption) - 3) + "\u2510\n";
    out += row("");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string prefix;
        if (icon)
            prefix = i == 0 ? std::string(icon) + "  " : std::string(iconColumns, ' ');
        out += row(prefix + lines[i]);
    }
    out += row("");
    std::size_t pad = (inner - std::min(inner, shownColumns(buttons))) / 2;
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
