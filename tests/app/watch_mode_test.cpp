// SPDX-License-Identifier: MIT
// tickwise --watch as a user starts it, on the real clock and the terminal
// path (no display, standard output a pipe): each line of its output is
// stamped with the time it arrived. Every wait is a bounded wait for
// output or for the program to end.
#include "program_run.h"

#include "events/event_list.h"
#include "files/data_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

double wallClock()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Line {
    double arrived;
    std::string text;
};

// The built program, running with its output on pipes (or a terminal).
class Watcher {
public:
    // `mode` is the argument; `withoutIni` leaves TICKWISE_INI out.
    Watcher(const std::string& dir, bool onTerminal = false, const char* mode = "--watch", bool withoutIni = false,
            const std::string& dataFile = "w.dat")
    {
        std::map<std::string, std::string> env = twtest::childEnvironment({{"TICKWISE_DAT", dir + "/" + dataFile},
                                                                          {"TICKWISE_INI", dir + "/w.ini"},
                                                                          {"TICKWISE_SOUND", "none"},
                                                                          {"XDG_RUNTIME_DIR", dir + "/runtime"}});
        if (withoutIni)
            env.erase("TICKWISE_INI");
        twtest::ExecEnvironment envp(env);
        char program[] = TICKWISE_BINARY;
        std::string argument = mode;
        char* argv[] = {program, argument.data(), nullptr};

        int err[2];
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
        if (onTerminal) {
            pid_ = forkpty(&out_, nullptr, nullptr, nullptr);
        } else {
            int out[2];
            EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
            pid_ = fork();
            if (pid_ == 0) {
                const int null = open("/dev/null", O_RDONLY);
                dup2(null, 0);
                dup2(out[1], 1);
            }
            close(out[1]);
            out_ = out[0];
        }
        if (pid_ == 0) {
            dup2(err[1], 2);
            if (chdir(dir.c_str()) != 0)
                _exit(125);
            execve(program, argv, envp.data());
            _exit(126);
        }
        close(err[1]);
        err_ = err[0];
    }

    ~Watcher()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }

    pid_t pid() const { return pid_; }
    int terminal() const { return out_; }

    // Reads output until a line holds `text` or `seconds` have passed;
    // the line, or nothing.
    const Line* waitForLine(const std::string& text, double seconds)
    {
        const double until = wallClock() + seconds;
        while (true) {
            for (std::size_t i = looked_; i < lines_.size(); ++i)
                if (lines_[i].text.find(text) != std::string::npos) {
                    looked_ = i + 1;
                    return &lines_[i];
                }
            const double left = until - wallClock();
            if (left <= 0 || !readSome(left))
                return nullptr;
        }
    }

    const std::vector<Line>& lines() const { return lines_; }

    // Every line read so far, each ending in a newline.
    std::string text() const
    {
        std::string out;
        for (const Line& l : lines_)
            out += l.text + "\n";
        return out;
    }

    // Every line read so far, for a failure's message.
    std::string allOutput() const
    {
        std::string out = "\noutput so far:";
        for (const Line& l : lines_)
            out += "\n  " + l.text;
        return out;
    }

    // The exit status after waiting up to `seconds` for the program to end
    // (-1 when it did not; 128 + the signal when one ended it).
    int waitForEnd(double seconds)
    {
        const double until = wallClock() + seconds;
        while (wallClock() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            pollfd p{err_, POLLIN, 0};
            poll(&p, 1, 20);
            drain(err_, errText_);
        }
        return -1;
    }

    std::string errors()
    {
        drain(err_, errText_);
        return errText_;
    }

private:
    bool readSome(double seconds)
    {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(seconds * 1000) + 1) <= 0)
            return true;
        char buffer[4096];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        const double now = wallClock();
        partial_.append(buffer, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = partial_.find('\n')) != std::string::npos) {
            lines_.push_back({now, partial_.substr(0, nl)});
            partial_.erase(0, nl + 1);
        }
        if (!partial_.empty() && partial_.find("OK") != std::string::npos) {
            lines_.push_back({now, partial_}); // a box drawn on the terminal, waiting for its key
            partial_.clear();
        }
        return true;
    }

    static void drain(int fd, std::string& into)
    {
        char buffer[1024];
        int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            into.append(buffer, static_cast<std::size_t>(n));
        fcntl(fd, F_SETFL, flags);
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool ended_ = false;
    std::vector<Line> lines_;
    std::size_t looked_ = 0;
    std::string partial_;
    std::string errText_;
};

// "sec min hour * * * delay 0 message" for the UTC time `t`.
std::string dailyAt(std::time_t t, const std::string& message)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    return std::to_string(tm.tm_sec) + " " + std::to_string(tm.tm_min) + " " + std::to_string(tm.tm_hour) +
           " * * * 0 0 " + message + "\n";
}

class WatchMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir(dir.file("runtime").c_str(), 0700), 0);
        setenv("TZ", "UTC", 1);
        tzset();
    }
    twtest::TempDir dir;
};

TEST_F(WatchMode, AlertsAnEventWithinASecondOfItsTimeAndOnlyOnce)
{
    const std::time_t start = std::time(nullptr);
    const std::time_t first = start + 2;
    const std::time_t second = start + 3;
    twtest::writeFile(dir.file("w.dat"), "* * * * * * 0 0 due at the start\n" + dailyAt(first, "two seconds on") +
                                             dailyAt(second, "three seconds on"));
    Watcher w(dir.path());
    ASSERT_TRUE(w.waitForLine("due at the start", 10)) << w.errors();
    const Line* two = w.waitForLine("two seconds on", 10);
    ASSERT_TRUE(two) << w.errors();
    EXPECT_GE(two->arrived, static_cast<double>(first)) << "shown before its second";
    EXPECT_LT(two->arrived, static_cast<double>(first) + 1.0) << "not within a second of its time";
    ASSERT_TRUE(w.waitForLine("three seconds on", 10)) << w.errors();
    int starts = 0, twos = 0;
    for (const Line& l : w.lines()) {
        starts += l.text == "due at the start";
        twos += l.text == "two seconds on";
    }
    EXPECT_EQ(starts, 1) << "an event that stays due is shown once";
    EXPECT_EQ(twos, 1);
}

TEST_F(WatchMode, StartsAsCheckModeDoes)
{
    // The warning for the variable that is not set, the due events in list
    // order, the bad line's box: check mode's output, box for box.
    twtest::writeFile(dir.file("w.dat"), "# a comment\n"
                                         "* * * * * * 0 0 first due\n"
                                         "0 0 0 1 0 100 0 0 long past\n"
                                         "* * * * * * 60 0 second due\n"
                                         "not a line\n"
                                         "* * * * * * 0 0 after the bad line\n");
    Watcher check(dir.path(), false, "-c", true);
    ASSERT_EQ(check.waitForEnd(20), 0) << check.errors();
    while (check.waitForLine("\x01", 0.1)) {
    }
    const std::string expected = check.text();
    ASSERT_NE(expected.find("second due"), std::string::npos) << expected;
    ASSERT_NE(expected.find("Error in line 4"), std::string::npos) << expected;

    Watcher w(dir.path(), false, "--watch", true);
    ASSERT_TRUE(w.waitForLine("Error in line 4", 10)) << w.errors() << w.allOutput();
    w.waitForLine("\x01", 0.5); // the empty line after the box
    EXPECT_EQ(w.text().substr(0, expected.size()), expected);
}

TEST_F(WatchMode, AnEventSavedWhileItRunsIsAlertedAndASecondWatcherStepsAside)
{
    twtest::writeFile(dir.file("w.dat"), "* * * * * * 0 0 running\n");
    Watcher w(dir.path());
    ASSERT_TRUE(w.waitForLine("running", 10)) << w.errors();

    // The same data file in the same session: one line on standard error,
    // status 0, nothing shown.
    {
        Watcher second(dir.path());
        EXPECT_EQ(second.waitForEnd(10), 0);
        const std::string err = second.errors();
        EXPECT_NE(err.find("runs already"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(second.lines().empty());
    }

    // Edit mode's save: the whole list written anew and renamed over the file.
    tw::EventList list;
    list.insertAfter(-1);
    list.at(0).deadline = tw::DateTime(-1, -1, -1, -1, -1, -1);
    list.at(0).delay = 0;
    list.at(0).message = "running";
    list.insertAfter(0);
    list.at(1).deadline = tw::DateTime(-1, -1, -1, -1, -1, -1); // due at once, whatever this process's clock
    list.at(1).message = "saved while it ran";
    tw::Options options;
    ASSERT_EQ(tw::writeDataFile(HWND_DESKTOP, "TickWise", dir.file("w.dat"), list, options), 0);
    ASSERT_TRUE(w.waitForLine("saved while it ran", 10)) << w.errors() << w.allOutput();

    // SIGTERM ends it at once, with status 0.
    kill(w.pid(), SIGTERM);
    EXPECT_EQ(w.waitForEnd(10), 0);
    int running = 0;
    for (const Line& l : w.lines())
        running += l.text == "running";
    EXPECT_EQ(running, 1) << "the unchanged event is not shown again";

    // A killed watcher leaves nothing that stops the next one.
    Watcher next(dir.path());
    ASSERT_TRUE(next.waitForLine("running", 10)) << next.errors();
    kill(next.pid(), SIGKILL);
    EXPECT_EQ(next.waitForEnd(10), 128 + SIGKILL);
    Watcher after(dir.path());
    EXPECT_TRUE(after.waitForLine("running", 10)) << after.errors();
    // SIGHUP, as a closing terminal sends it, the same way.
    kill(after.pid(), SIGHUP);
    EXPECT_EQ(after.waitForEnd(10), 0);
}

TEST_F(WatchMode, AFileThatGoesAwayIsWaitedForAndABadLineToldOnce)
{
    const std::string path = dir.file("w.dat");
    twtest::writeFile(path, "* * * * * * 0 0 here at the start\n");
    Watcher w(dir.path());
    ASSERT_TRUE(w.waitForLine("here at the start", 10)) << w.errors();
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(w.waitForLine("Error: unable to open " + path, 10)) << w.errors() << w.allOutput();
    // An editor's save: a new file renamed into place, with a bad line.
    twtest::writeFile(dir.file("w.dat.new"), "* * * * * * 0 0 here at the start\n"
                                             "* * * * * * 0 0 back again\n"
                                             "bad\n");
    ASSERT_EQ(std::rename(dir.file("w.dat.new").c_str(), path.c_str()), 0);
    ASSERT_TRUE(w.waitForLine("Error in line 3 of " + path, 10)) << w.errors() << w.allOutput();
    ASSERT_TRUE(w.waitForLine("back again", 10)) << w.errors() << w.allOutput();
    // Another file of the folder changes, then the data file, now without
    // its bad line, twice in a row: the bad line was told once, and the
    // events that stayed due are not shown again.
    twtest::writeFile(dir.file("other.txt"), "x");
    twtest::writeFile(path, "* * * * * * 0 0 here at the start\n* * * * * * 0 0 back again\n");
    twtest::writeFile(dir.file("w.dat.new"), "* * * * * * 0 0 last\n");
    ASSERT_EQ(std::rename(dir.file("w.dat.new").c_str(), path.c_str()), 0);
    ASSERT_TRUE(w.waitForLine("last", 10)) << w.errors() << w.allOutput();
    int missing = 0, bad = 0, starts = 0;
    for (const Line& l : w.lines()) {
        missing += l.text.find("unable to open") != std::string::npos;
        bad += l.text.find("Error in line") != std::string::npos;
        starts += l.text == "here at the start";
    }
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(starts, 1) << "an unchanged event that stayed due, the file gone meanwhile, is not shown again";
}

TEST_F(WatchMode, ADataFileThatIsALinkIsWatchedWhereItPoints)
{
    // The data file a link into a synced folder, whose sync tool replaces
    // the file there.
    ASSERT_EQ(mkdir(dir.file("synced").c_str(), 0700), 0);
    const std::string target = dir.file("synced/reminders.dat");
    twtest::writeFile(target, "* * * * * * 0 0 through the link\n");
    ASSERT_EQ(symlink("synced/reminders.dat", dir.file("w.dat").c_str()), 0);
    Watcher w(dir.path());
    ASSERT_TRUE(w.waitForLine("through the link", 10)) << w.errors();
    twtest::writeFile(target + ".part", "* * * * * * 0 0 through the link\n* * * * * * 0 0 synced in\n");
    ASSERT_EQ(std::rename((target + ".part").c_str(), target.c_str()), 0);
    EXPECT_TRUE(w.waitForLine("synced in", 10)) << w.errors() << w.allOutput();
}

TEST_F(WatchMode, ADataFileWhoseFolderIsYetToBeMadeIsWaitedFor)
{
    // Started with the session before the user made the folders.
    Watcher w(dir.path(), false, "--watch", false, "not/yet/w.dat");
    ASSERT_TRUE(w.waitForLine("Error: unable to open", 10)) << w.errors();
    ASSERT_EQ(mkdir(dir.file("not").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("not/yet").c_str(), 0700), 0);
    twtest::writeFile(dir.file("not/yet/w.dat"), "* * * * * * 0 0 the first reminder\n");
    ASSERT_TRUE(w.waitForLine("the first reminder", 10)) << w.errors() << w.allOutput();
    int missing = 0;
    for (const Line& l : w.lines())
        missing += l.text.find("unable to open") != std::string::npos;
    EXPECT_EQ(missing, 1) << w.allOutput();
}

TEST_F(WatchMode, SigtermWhileABoxWaitsOnTheTerminalEndsItAndRestoresTheTerminal)
{
    twtest::writeFile(dir.file("w.dat"), "* * * * * * 0 0 answer me\n");
    Watcher w(dir.path(), true);
    ASSERT_TRUE(w.waitForLine("OK", 10)) << w.errors();
    // The box is drawn, then the terminal put in raw mode for its key.
    termios raw{};
    const double until = wallClock() + 10;
    do {
        ASSERT_EQ(tcgetattr(w.terminal(), &raw), 0);
    } while ((raw.c_lflag & ICANON) != 0 && wallClock() < until && usleep(10000) == 0);
    ASSERT_EQ(raw.c_lflag & ICANON, 0u) << "the box did not put the terminal in raw mode to read its key";
    kill(w.pid(), SIGTERM);
    const int status = w.waitForEnd(10);
    // The terminal's box puts the terminal back and ends the program by
    // the signal; elsewhere the watcher's own handler ends it with 0.
    EXPECT_TRUE(status == 0 || status == 128 + SIGTERM) << status;
    termios after{};
    ASSERT_EQ(tcgetattr(w.terminal(), &after), 0);
    EXPECT_NE(after.c_lflag & ICANON, 0u) << "the terminal was left in raw mode";
}

} // namespace
