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
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

void forgetDisplay()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
}

TEST(ConsoleBox, WithoutATerminalEachBoxIsWrittenAsGiven)
{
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
        twtest::ChildResult r = twtest::runInChild([&] {
            forgetDisplay();
            return static_cast<int>(WinMessageBox(HWND_DESKTOP, NULLHANDLE, c.text.c_str(), c.caption.c_str(), 0,
                                                  c.style));
        });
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
        return static_cast<int>(first * 100 + second * 10 + third);
    });
    EXPECT_EQ(r.out, "TickWise\nfirst\n\nTickWise\nsecond?\n\nTickWise\nthird\n\n");
    EXPECT_EQ(r.exitCode, 121);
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
        return write(1, after, sizeof after - 1) < 0 ? 1 : 0;
    });
    EXPECT_EQ(r.out, "TickWise\nbox\n\nafter\n");
}

struct TerminalRun {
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
    std::fflush(nullptr);
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return run;
    if (pid == 0) {
        forgetDisplay();
        termios before{}, after{};
        tcgetattr(0, &before);
        ULONG answer = WinMessageBox(HWND_DESKTOP, NULLHANDLE, text.c_str(), "TickWise", 0, style);
        tcgetattr(0, &after);
        const bool restored = before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag;
        _exit(static_cast<int>(answer) + (restored ? 0 : 100));
    }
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
    for (int i = 0; i < 1000 && !ended; ++i) {
        drain(10);
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
        ADD_FAILURE() << "the box did not close";
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the box was ended by signal " << WTERMSIG(status);
    }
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
        EXPECT_NE(run.screen.find("TickWise"), std::string::npos) << c.why << ": " << run.screen;
        EXPECT_NE(run.screen.find("Exit without saving?"), std::string::npos) << c.why << ": " << run.screen;
    }
}

TEST(ConsoleBox, UnattendedAnswers)
{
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
