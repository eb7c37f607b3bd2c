// SPDX-License-Identifier: MIT
// Message boxes on the console path: with no display and no terminal on
// standard input, each box goes to standard output and is answered without
// asking.
#include "support/in_child.h"

#include "platform/console_box.h"
#include "platform/pm_win.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Each use calls this inside the child process, before the box is shown, so the test program's own
// environment keeps its variables. Called after WinMessageBox it would have no effect on that box.
void forgetDisplay()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
}

TEST(ConsoleBox, WithoutATerminalEachBoxIsWrittenAsGiven)
{
    // The answer travels back as the child's exit code, which holds only 0 to 255, so a row's
    // answer must fit in that range.
    struct Case {
        const char* why;
        std::string caption;
        std::string text;
        ULONG style;
        ULONG answer;
    } cases[] = {
        {"an alert", "TickWise", "25 Dec 1994 09:30:00 \nChristmas", MB_OK | MB_ICONASTERISK, MBID_OK},
        {"a warning", "TickWise", "Error: unable to open tickwise.dat", MB_OK | MB_ICONEXCLAMATION, MBID_OK},
        {"a question is refused", "TickWise", "Exit without saving?", MB_OKCANCEL | MB_ICONQUESTION, MBID_CANCEL},
        {"a help error", "Help Creation Error", "Help Not Available", MB_OK | MB_MOVEABLE, MBID_OK},
        {"an empty message after the line feed", "TickWise", "ANY month of ANY year \n", 0x0030, MBID_OK},
        {"an empty text", "TickWise", "", 0x0020, MBID_OK},
        {"format characters are not formatted", "100% %s", "%d%% done %n", 0x0020, MBID_OK},
        {"spaces are kept, lines are not wrapped",
         "  TickWise  ", "  lead " + std::string(200, 'x') + "  \n\n  trail  ", 0x0030, MBID_OK},
        {"UTF-8 and a backslash pass unchanged", "TickWise", "Caf\xc3\xa9 .\\tickwise.ini \xe2\x82\xac", 0x0020,
         MBID_OK},
        {"a CR in the text is not eaten", "TickWise", "one\r\ntwo", 0x0030, MBID_OK},
    };
    for (const auto& c : cases) {
        // The child runs the call because standard output and the exit code belong to a whole
        // process. The lambda captures the row by reference, which holds because the result is
        // returned before the loop moves on.
        twtest::ChildResult r = twtest::runInChild([&] {
            forgetDisplay();
            return static_cast<int>(WinMessageBox(HWND_DESKTOP, NULLHANDLE, c.text.c_str(), c.caption.c_str(), 0,
                                                  c.style));
        });
        // The first line feed ends the caption, the second ends the text and the third leaves a
        // blank line after the box. An empty text still gets its line, so that row expects
        // "TickWise" followed by three line feeds.
        EXPECT_EQ(r.out, c.caption + "\n" + c.text + "\n\n") << c.why;
        EXPECT_EQ(r.exitCode, static_cast<int>(c.answer)) << c.why;
    }
}

TEST(ConsoleBox, BoxesFollowOneAnotherWithNothingBetween)
{
    twtest::ChildResult r = twtest::runInChild([] {
        forgetDisplay();
        ULONG first = WinMessageBox(HWND_DESKTOP, NULLHANDLE, "first", "TickWise", 0, 0x0020);
        ULONG second = WinMessageBox(HWND_DESKTOP, NULLHANDLE, "second?", "TickWise", 0, 0x0011);
        ULONG third = WinMessageBox(HWND_DESKTOP, NULLHANDLE, "third", "TickWise", 0, 0x0030);
        // Three answers are packed as decimal digits into one exit code: OK is 1 and Cancel is 2,
        // so 1 * 100 + 2 * 10 + 1 gives the 121 expected below. A larger leading digit than 2
        // would not fit in an exit code.
        return static_cast<int>(first * 100 + second * 10 + third);
    });
    EXPECT_EQ(r.out, "TickWise\nfirst\n\nTickWise\nsecond?\n\nTickWise\nthird\n\n");
    EXPECT_EQ(r.exitCode, 121);
    // Answering without asking is no error, so nothing may be said about it on standard error.
    EXPECT_EQ(r.err, "");
}

TEST(ConsoleBox, BoxAppearsBeforeLaterOutputOfTheProcess)
{
    // A box is complete on standard output when WinMessageBox returns, even
    // if the process then writes to the same file by another route.
    twtest::ChildResult r = twtest::runInChild([] {
        forgetDisplay();
        WinMessageBox(HWND_DESKTOP, NULLHANDLE, "box", "TickWise", 0, 0x0020);
        const char after[] = "after\n";
        // A direct write goes past the stdio buffers. If the box were still held in one, "after"
        // would come out first and the comparison of the whole output would fail. The size less
        // one leaves out the terminating NUL.
        return write(1, after, sizeof after - 1) < 0 ? 1 : 0;
    });
    EXPECT_EQ(r.out, "TickWise\nbox\n\nafter\n");
}

TEST(ConsoleBox, ABoxThatCannotBeWrittenIsPassedOverAndSaidOnce)
{
    // A full disk takes no box; the boxes still get their answers, and the
    // user learns it once, not once a box.
    twtest::ChildResult r = twtest::runInChild([] {
        forgetDisplay();
        // Opening /dev/full succeeds, but each write to it fails with ENOSPC, which gives a full
        // disk without filling one. Exit code 125 marks a failed setup and cannot be mistaken for
        // the packed answers, which come to 12.
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0 || dup2(full, 1) < 0)
            return 125;
        ULONG first = WinMessageBox(HWND_DESKTOP, NULLHANDLE, "first", "TickWise", 0, 0x0030);
        ULONG second = WinMessageBox(HWND_DESKTOP, NULLHANDLE, "second?", "TickWise", 0, 0x0011);
        return static_cast<int>(first * 10 + second);
    });
    EXPECT_EQ(r.exitCode, static_cast<int>(MBID_OK * 10 + MBID_CANCEL));
    // The comparison is with the whole of standard error, so a second notice for the second box
    // would fail it as surely as a missing one.
    EXPECT_EQ(r.err, "tickwise: cannot write a message box: No space left on device\n");
}

struct TerminalRun {
    // Stays at -1 when the fork fails, the box does not close or a signal ends the child, so it
    // matches none of the answers the tests expect.
    int exitCode = -1;
    std::string screen; // everything the box wrote to the terminal
};

// Shows one box with a pseudo-terminal as standard input and output, and
// types `keys` once the box waits for a key. The child's exit code is the
// answer, plus 100 when it found its terminal settings changed afterwards.
TerminalRun answerOnTerminal(const std::string& text, ULONG style, const std::string& keys)
{
    TerminalRun run;
    int master = -1;
    // A fork copies unwritten stdio buffers. Emptying them first keeps the test program's own
    // pending output from being written again by the child and turning up on the captured screen.
    std::fflush(nullptr);
    // The child starts in a session of its own with the new terminal as its controlling terminal
    // and as standard input, output and error. The parent holds the master side, where it reads
    // the screen and types.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return run;
    if (pid == 0) {
        forgetDisplay();
        termios before{}, after{};
        tcgetattr(0, &before);
        ULONG answer = WinMessageBox(HWND_DESKTOP, NULLHANDLE, text.c_str(), "TickWise", 0, style);
        tcgetattr(0, &after);
        // Only the local and input flags are compared. Those hold line editing, echo and the
        // translation of typed characters, so a box that left them changed turns an OK of 1 into
        // 101.
        const bool restored = before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag;
        // _exit ends the child at once, without running the exit handlers and stdio flushes it
        // inherited from the test program.
        _exit(static_cast<int>(answer) + (restored ? 0 : 100));
    }
    // Reads until the terminal has been quiet for the given time. It is called again and again
    // while the child runs, because a terminal's buffer is limited and a child writing to an
    // unread one would block.
    auto drain = [&](int timeoutMs) {
        pollfd pfd{master, POLLIN, 0};
        char buffer[4096];
        while (poll(&pfd, 1, timeoutMs) > 0) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            run.screen.append(buffer, static_cast<std::size_t>(n));
        }
    };
    // The box waits for a key once it has turned off line editing, which
    // shows on the terminal's own side.
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    // Keys sent while line editing is still on would be treated as a line of input, with "\r"
    // normally turned into a newline, rather than as single keys. With nothing to read, a thousand
    // waits of 10 ms give the box about ten seconds; after that the keys are typed anyway.
    for (int i = 0; i < 1000 && terminal >= 0; ++i) {
        termios mode{};
        if (tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ICANON) == 0)
            break;
        drain(10);
    }
    if (write(master, keys.data(), keys.size()) < 0)
        ADD_FAILURE() << "cannot type on the terminal";
    int status = 0;
    bool ended = false;
    // The exit is polled for and not waited for, so that the screen is still being read while the
    // box draws its last output. A blocking waitpid here could leave parent and child waiting for
    // each other.
    for (int i = 0; i < 1000 && !ended; ++i) {
        drain(10);
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
        ADD_FAILURE() << "the box did not close";
        // SIGKILL cannot be ignored, so the waitpid that follows is sure to return and no child is
        // left behind for the next case.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the box was ended by signal " << WTERMSIG(status);
    }
    // Collects what the child wrote between the last read and its exit. The zero timeout takes
    // only what is already there.
    drain(0);
    if (terminal >= 0)
        close(terminal);
    close(master);
    return run;
}

TEST(ConsoleBox, OnATerminalTheBoxIsAnsweredByKey)
{
    struct Case {
        const char* why;
        ULONG style;
        std::string keys;
        int answer;
    } cases[] = {
        {"Enter confirms a question", 0x0011, "\r", MBID_OK},
        {"Esc refuses a question", 0x0011, "\x1b", MBID_CANCEL},
        {"Enter closes an alert", 0x0030, "\r", MBID_OK},
        {"Esc closes a box with only OK as OK", 0x0020, "\x1b", MBID_OK},
        {"other keys are passed over until Enter", 0x0011, "zq \r", MBID_OK},
    };
    for (const auto& c : cases) {
        TerminalRun run = answerOnTerminal("Exit without saving?", c.style, c.keys);
        EXPECT_EQ(run.exitCode, c.answer) << c.why << " (100 more: the terminal was left in raw mode)";
        // The screen is searched and not compared whole, since the drawn box puts borders, padding
        // and buttons around the caption and text.
        EXPECT_NE(run.screen.find("TickWise"), std::string::npos) << c.why << ": " << run.screen;
        EXPECT_NE(run.screen.find("Exit without saving?"), std::string::npos) << c.why << ": " << run.screen;
    }
}

// What one box writes to standard output when standard input is not a
// terminal and standard output is a pipe, or a terminal that passes bytes
// through unchanged.
std::string plainOutputTo(bool terminal, const std::string& caption, const std::string& text)
{
    int reader = -1, writer = -1;
    if (terminal) {
        // The texts returned when setup fails resemble no box, so the caller's comparison fails
        // and shows the reason.
        if (openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0)
            return "no terminal";
        termios mode{};
        tcgetattr(writer, &mode);
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST); // LF stays LF
        // The mode belongs to the terminal and not to the handle, so setting it before the fork
        // means it already holds when the child writes its first byte. With output processing on,
        // "\n" would arrive as "\r\n" and could not be told from a line break the box wrote
        // itself.
        tcsetattr(writer, TCSANOW, &mode);
    } else {
        int ends[2];
        if (pipe(ends) != 0)
            return "no pipe";
        reader = ends[0];
        writer = ends[1];
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        forgetDisplay();
        int in = open("/dev/null", O_RDONLY);
        // Standard input is /dev/null in both variants, so the box does not wait for a key and
        // only the kind of standard output differs between them.
        if (in < 0 || dup2(in, 0) < 0 || dup2(writer, 1) < 0)
            _exit(125);
        WinMessageBox(HWND_DESKTOP, NULLHANDLE, text.c_str(), caption.c_str(), 0, MB_OK | MB_ICONASTERISK);
        _exit(0);
    }
    // The parent must give up its copy of the writing end. While any copy is open the read loop
    // gets no end of file on a pipe and no EIO on a terminal, and would wait for ever.
    close(writer);
    std::string out;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(reader, buffer, sizeof buffer)) > 0) // a terminal ends in EIO
        out.append(buffer, static_cast<std::size_t>(n));
    close(reader);
    int status = 0;
    // The child is reaped only after its output has been read to the end; waiting first could
    // block both sides once the pipe or terminal was full.
    waitpid(pid, &status, 0);
    return out;
}

// True when the terminal would get something to act on: a C0 control but
// the newline, DEL, a C1 control in UTF-8, or a byte outside valid UTF-8
// (an 8-bit C1 control among them).
bool holdsRawControls(const std::string& shown)
{
    for (std::size_t i = 0; i < shown.size();) {
        const auto lead = static_cast<unsigned char>(shown[i]);
        // The lead byte gives the length of the sequence, and 0 marks a byte that cannot start
        // one: a stray continuation byte, 0xc0 or 0xc1, which could only begin an overlong form,
        // or anything above 0xf4.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                                   : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
        if (length == 0 || i + length > shown.size())
            return true;
        // The shift leaves the payload bits of the lead byte. For E2 82 AC the length is 3 and the
        // mask 0x0f, so ch starts at 2, becomes 0x82 and ends as 0x20AC, which is no control.
        char32_t ch = length == 1 ? lead : lead & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(shown[i + k]);
            if ((next & 0xc0) != 0x80)
                return true;
            ch = ch << 6 | (next & 0x3f);
        }
        // The sequence C2 9B decodes to 0x9B and is caught by the second range. U+2028 passes
        // here, so for that row it is the search for the escaped text that proves the escape.
        if ((ch < 0x20 && ch != '\n') || (ch >= 0x7f && ch <= 0x9f))
            return true;
        i += length;
    }
    return false;
}

// Escapes are the short C forms where one exists, such as \a and \r, and otherwise three octal
// digits for each byte: 0x1b is \033 and 0x9b is \233. Some literals are split in two because a
// hex escape takes in every hex digit after it, and the C of "Christmas" is one.
const struct Hostile {
    const char* why;
    std::string text;
    std::string shown; // as a terminal shows it
} kHostile[] = {
    {"a title change", "\x1b]0;owned\x07" "Christmas", "\\033]0;owned\\aChristmas"},
    {"clear screen and cursor home", "\x1b[2J\x1b[HPay rent", "\\033[2J\\033[HPay rent"},
    {"a clipboard write (OSC 52)", "\x1b]52;c;cm0gLXJmIH4K\x1b\\", "\\033]52;c;cm0gLXJmIH4K\\033\\"},
    {"a bell", "Wake up\x07\x07", "Wake up\\a\\a"},
    {"a bare CR overwrites the line; CR LF is a line break", "paid\rUNPAID\r\nnext", "paid\\rUNPAID\r\nnext"},
    {"a tab, a backspace, DEL and a NUL-free C0 control", "a\tb\bc\x7f\x01", "a\\tb\\bc\\177\\001"},
    {"8-bit text: shading blocks and a code page's letters", "Termin \xb0\xb1\xb2 f\x81r \x82", "Termin \\260\\261\\262 f\\201r \\202"},
    {"a C1 control in UTF-8 (CSI)", "\xc2\x9b" "2J", "\\302\\2332J"},
    {"a line separator, which terminals do not print", "one\xe2\x80\xa8two", "one\\342\\200\\250two"},
    {"a sequence cut short and an overlong form", "\xe2\x82 \xc0\xaf", "\\342\\202 \\300\\257"},
    {"UTF-8 and a backslash stay as they are", "Caf\xc3\xa9 \xe6\x97\xa5 .\\tickwise.ini", "Caf\xc3\xa9 \xe6\x97\xa5 .\\tickwise.ini"},
};

TEST(ConsoleBox, ControlCharactersAreEscapedOnlyForATerminal)
{
    for (const auto& h : kHostile) {
        // A pipe must carry the bytes unchanged, controls included; the same text is then sent to
        // a terminal, where only the escaped form may appear.
        EXPECT_EQ(plainOutputTo(false, "TickWise", h.text), "TickWise\n" + h.text + "\n\n") << h.why;
        const std::string onTerminal = plainOutputTo(true, "TickWise", h.text);
        EXPECT_EQ(onTerminal, "TickWise\n" + h.shown + "\n\n") << h.why;
        platform::MessageBoxRequest box;
        box.caption = "TickWise";
        box.text = h.text;
        box.style = MB_OK | MB_ICONASTERISK;
        const std::string drawn = platform::drawnBox(box, 80);
        // A CR LF in the text puts the rest on another row of the box, so only the part before it
        // can be found in one piece. For "paid\\rUNPAID\r\nnext" that is "paid\\rUNPAID". Without
        // a real CR, find gives npos and substr takes the whole text. The width of 80 must stay
        // large enough that no row wraps.
        EXPECT_NE(drawn.find(h.shown.substr(0, h.shown.find('\r'))), std::string::npos) << h.why << "\n" << drawn;
        EXPECT_FALSE(holdsRawControls(drawn)) << h.why << "\n" << drawn;
    }
    // A caption has no line breaks.
    EXPECT_EQ(plainOutputTo(true, "Tick\nWise\x1b", "x"), "Tick\\nWise\\033\nx\n\n");
}

TEST(ConsoleBox, TheDrawnBoxStaysAlignedWithEscapesAndWideCharacters)
{
    platform::MessageBoxRequest box;
    box.caption = "TickWise";
    box.text = "25 Dec 1994 \n\x1b]0;owned\x07\x1b[2J paid\rgone\r\nTermin \xb0\xb1\xb2 f\x81r "
               "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac a\xcc\x88";
    box.style = MB_OK | MB_ICONASTERISK;
    // The combining mark after "a" takes no column, the two ideographs two
    // each.
    EXPECT_EQ(platform::drawnBox(box, 80),
              "┌─ TickWise ──────────────────────────────────┐\n"
              "│                                             │\n"
              "│ (i)  25 Dec 1994                            │\n"
              "│      \\033]0;owned\\a\\033[2J paid\\rgone       │\n"
              "│      Termin \\260\\261\\262 f\\201r Café 日本 a\xcc\x88" " │\n"
              "│                                             │\n"
              "│                   [ OK ]                    │\n"
              "└─────────────────────────────────────────────┘\n");
    // Narrow: escapes are wrapped whole, never cut after their backslash.
    EXPECT_EQ(platform::drawnBox(box, 30),
              "┌─ TickWise ───────────────┐\n"
              "│                          │\n"
              "│ (i)  25 Dec 1994         │\n"
              "│      \\033]0;owned\\a\\033[ │\n"
              "│      2J paid\\rgone       │\n"
              "│      Termin \\260\\261\\262 │\n"
              "│       f\\201r Café 日本 a\xcc\x88" " │\n"
              "│                          │\n"
              "│          [ OK ]          │\n"
              "└──────────────────────────┘\n");
}

TEST(ConsoleBox, OnATerminalTheDrawnBoxShowsControlsEscaped)
{
    TerminalRun run = answerOnTerminal("\x1b]0;owned\x07\x1b[2J\x1b]52;c;cm0K\x07 ring\x07 \x9b" "1m", 0x0030, "\r");
    EXPECT_EQ(run.exitCode, MBID_OK);
    // The escaped text is 51 columns long and must stand on a single row to be found, so a longer
    // text here could fail through wrapping alone.
    EXPECT_NE(run.screen.find("\\033]0;owned\\a\\033[2J\\033]52;c;cm0K\\a ring\\a \\2331m"), std::string::npos)
        << run.screen;
    // The terminal turns each newline into CR LF; nothing else is raw.
    std::string screen = run.screen;
    // Only the CR of each pair is erased, so the loop ends when no pair is left. A CR standing
    // alone survives and is reported by holdsRawControls. The check also means that the drawing
    // itself may use no escape sequences.
    for (std::size_t at; (at = screen.find("\r\n")) != std::string::npos;)
        screen.erase(at, 1);
    EXPECT_FALSE(holdsRawControls(screen)) << run.screen;
}

TEST(ConsoleBox, ATerminalThatHangsUpWhileABoxWaitsNeitherHangsNorSpins)
{
    // With the hang-up signal ignored (nohup), the waiting box and the next
    // one are passed over as unanswered; otherwise the signal ends the
    // program as it ends any other.
    for (const bool ignoreHangUp : {true, false}) {
        SCOPED_TRACE(ignoreHangUp ? "SIGHUP ignored" : "SIGHUP as default");
        int master = -1;
        std::fflush(nullptr);
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            forgetDisplay();
            // The signal has to be ignored before the box opens, since the parent may hang up as
            // soon as it sees line editing turned off.
            if (ignoreHangUp)
                std::signal(SIGHUP, SIG_IGN);
            ULONG first = WinMessageBox(HWND_DESKTOP, NULLHANDLE, "first", "TickWise", 0, 0x0030);
            ULONG second = WinMessageBox(HWND_DESKTOP, NULLHANDLE, "second?", "TickWise", 0, 0x0011);
            _exit(static_cast<int>(first * 10 + second));
        }
        int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        pollfd pfd{master, POLLIN, 0};
        char buffer[4096];
        for (int i = 0; i < 1000 && terminal >= 0; ++i) {
            termios mode{};
            if (tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ICANON) == 0)
                break;
            // The output is read only to keep the child from blocking on a full terminal; its
            // content is thrown away.
            if (poll(&pfd, 1, 10) > 0 && read(master, buffer, sizeof buffer) < 0)
                break;
        }
        if (terminal >= 0)
            close(terminal);
        // Closing the master hangs up the terminal. The child leads the terminal's session, so it
        // is sent SIGHUP, and its later reads find no terminal to wait for.
        close(master); // the terminal's window is gone

        int status = 0;
        rusage usage{};
        bool ended = false;
        for (int i = 0; i < 500 && !ended; ++i) {
            // wait4 is used in place of waitpid because it also reports the processor time of this
            // one child. Five hundred rounds of 10 ms allow it about five seconds to end.
            ended = wait4(pid, &status, WNOHANG, &usage) == pid;
            if (!ended)
                usleep(10000);
        }
        if (!ended) {
            // FAIL returns from the test at once, so the child has to be killed and reaped before
            // it.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the box still waits after the hang-up";
        }
        if (ignoreHangUp) {
            ASSERT_TRUE(WIFEXITED(status));
            // OK for the first box and Cancel for the second give 1 * 10 + 2 = 12, the same
            // answers as when nobody is there to ask.
            EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(MBID_OK * 10 + MBID_CANCEL));
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGHUP);
        }
        // Only whole seconds of user and system time are added up, so fractions are dropped. A
        // waiting child uses next to none, while one that kept retrying a dead terminal would run
        // up seconds before the limit.
        EXPECT_LT(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec, 1) << "the box spun";
    }
}

TEST(ConsoleBox, UnattendedAnswers)
{
    // These rows call the choice of answer directly, with no child process or output. The buttons
    // decide it, not the icon or the default button: OK when it is the only one, otherwise the
    // refusing one, Cancel or No.
    struct Case {
        const char* why;
        ULONG style;
        ULONG answer;
    } cases[] = {
        {"a question goes on only when confirmed", 0x0011, MBID_CANCEL},
        {"a warning has only OK", 0x0020, MBID_OK},
        {"an alert has only OK", 0x0030, MBID_OK},
        {"a moveable help error has only OK", 0x4000, MBID_OK},
        {"OK and Cancel without an icon", MB_OKCANCEL, MBID_CANCEL},
        {"Cancel as the default button still refuses", MB_OKCANCEL | MB_DEFBUTTON2, MBID_CANCEL},
        {"Yes/No refuses with No", MB_YESNO | MB_ICONQUESTION, MBID_NO},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::unattendedAnswer(c.style), c.answer) << c.why;
}

} // namespace
