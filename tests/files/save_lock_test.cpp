// SPDX-License-Identifier: MIT
// Two saves of one data file never lose an update or tear the file: the
// later one sees what the earlier one wrote and asks. A lock held too long
// fails the save instead of hanging it. What the file is now is told by
// its change time too, and a status that cannot be taken asks.

#include "files/data_file.h"
#include "files/file_calls.h"
#include "files/save_lock.h"

#include "files_test_support.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using filestest::someEvents;
using filestest::kCaption;
using filestest::kOwner;

void addEvent(tw::EventList& list, const std::string& message)
{
    auto event = std::make_unique<tw::Event>();
    event->deadline = tw::DateTime(0, 0, 9, 1, 0, 95);
    event->message = message;
    list.append(std::move(event));
}

// Starts `body` in a child process, which exits with its result.
pid_t spawn(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    return pid;
}

int exitCodeOf(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// As edit mode saves: the list read from `path` with one event more,
// saved against the file as read, declining to replace a changed file.
// 0 saved, 2 declined, 1 failed.
int readAndSaveOneMore(const std::string& path, const std::string& message, const std::function<void()>& wait)
{
    tw::Options options;
    tw::DataFileRead read;
    tw::EventList list = tw::readDataFile(kOwner, kCaption, path, options, &read);
    addEvent(list, message);
    wait();
    tw::DataFileSave save;
    save.expected = read.identity;
    save.mayReplace = [] { return false; };
    return tw::saveDataFile(kOwner, kCaption, path, list, options, &save);
}

struct RaceFigures {
    int runs = 0;
    int lostUpdates = 0; // a save said it saved, and its event is not in the file
    int tornFiles = 0;   // the file did not read back whole
    int bothSaved = 0;
};

// Two processes read the file, meet at a barrier and save at once, `runs`
// times over; with `noFileYet`, there is no file when they read.
RaceFigures race(const std::string& path, int runs, bool noFileYet)
{
    RaceFigures figures;
    for (int run = 0; run < runs; ++run) {
        if (noFileYet)
            unlink(path.c_str());
        int ready[2];
        int go[2];
        if (pipe(ready) != 0 || pipe(go) != 0)
            return figures;
        // Each says it is ready, then waits until the other is too.
        auto barrier = [&] {
            char c = 'r';
            if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1)
                _exit(97);
        };
        const pid_t a = spawn([&] { return readAndSaveOneMore(path, "saved by A", barrier); });
        const pid_t b = spawn([&] { return readAndSaveOneMore(path, "saved by B", barrier); });
        char both[2];
        const bool met = read(ready[0], both, 1) == 1 && read(ready[0], both + 1, 1) == 1;
        const char goes[2] = {'g', 'g'};
        const bool released = met && write(go[1], goes, 2) == 2;
        for (int fd : {ready[0], ready[1], go[0], go[1]})
            close(fd);
        const int statusA = exitCodeOf(a);
        const int statusB = exitCodeOf(b);
        if (!released)
            return figures;
        ++figures.runs;

        twtest::Recorder recorder;
        tw::Options options;
        const std::vector<std::string> events = filestest::describe(tw::readDataFile(kOwner, kCaption, path, options));
        if (!recorder.texts().empty() || events.size() != (noFileYet ? 1u : 21u))
            ++figures.tornFiles;
        auto holds = [&](const std::string& message) {
            for (const std::string& e : events)
                if (e.ends_with("|" + message + "|"))
                    return true;
            return false;
        };
        if ((statusA == 0 && !holds("saved by A")) || (statusB == 0 && !holds("saved by B")))
            ++figures.lostUpdates;
        if (statusA == 0 && statusB == 0)
            ++figures.bothSaved;
        // The next run starts from twenty events again.
        tw::writeDataFile(kOwner, kCaption, path, someEvents(20, "event"), options);
    }
    return figures;
}

class SaveRace : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::setClock(1994, 12, 20, 8, 30, 0);
        tw::writeDataFile(kOwner, kCaption, path, someEvents(20, "event"), tw::Options{});
    }

    twtest::TempDir dir;
    twtest::Recorder recorder; // the children's boxes, and nothing shown
    const std::string path = dir.file("tickwise.dat");
};

TEST_F(SaveRace, TwoSavesAtOnceLoseNoUpdateAndTearNoFile)
{
    struct Case {
        const char* why;
        bool hardLink; // the file has a second name, so saves copy into it in place
        int runs;
        bool noFileYet = false; // both read no file, and the first to save makes it
    } cases[] = {
        {"a save that makes the file", false, 100, true},
        {"a save that replaces the file", false, 200},
        {"a save that copies into the file in place", true, 60},
    };
    for (const Case& c : cases) {
        if (c.hardLink) {
            ASSERT_EQ(link(path.c_str(), dir.file("other.dat").c_str()), 0);
        }
        const RaceFigures figures = race(path, c.runs, c.noFileYet);
        ASSERT_EQ(figures.runs, c.runs) << c.why;
        EXPECT_EQ(figures.lostUpdates, 0) << c.why;
        EXPECT_EQ(figures.tornFiles, 0) << c.why;
        EXPECT_EQ(figures.bothSaved, 0) << c.why << ": the later save asks";
        std::fprintf(stderr, "%s: %d runs, %d lost updates, %d torn files\n", c.why, figures.runs,
                     figures.lostUpdates, figures.tornFiles);
        if (c.hardLink) {
            struct stat st {};
            stat(path.c_str(), &st);
            EXPECT_EQ(st.st_nlink, 2u) << c.why;
        }
    }
}

TEST_F(SaveRace, ALockHeldTooLongFailsTheSaveAndNeverHangsIt)
{
    const std::string before = twtest::readFile(path);
    // Another save that never ends holds the lock.
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    tw::setSaveLockTimeout(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    const int status = tw::writeDataFile(kOwner, kCaption, path, someEvents(2, "mine"), tw::Options{});
    const auto waited = std::chrono::steady_clock::now() - start;
    close(other);

    EXPECT_EQ(status, 1);
    EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error: unable to open " + path + " to write data file"});
    filestest::expectErrorFrame(recorder.boxes());
    EXPECT_EQ(twtest::readFile(path), before);
    EXPECT_LT(waited, std::chrono::seconds(3)) << "it gave up on the lock at its timeout";
    EXPECT_GE(waited, std::chrono::milliseconds(300)) << "it waited for the other save first";

    // Once the other save is over, saving works.
    recorder.clear();
    EXPECT_EQ(tw::writeDataFile(kOwner, kCaption, path, someEvents(2, "mine"), tw::Options{}), 0);
    EXPECT_TRUE(recorder.texts().empty());
    tw::setSaveLockTimeout(std::chrono::milliseconds(5000));
}

// A save against the file as read, counting the questions it asks.
struct CountedSave {
    int status = -1;
    int asked = 0;
};

CountedSave saveAgainst(const std::string& path, tw::DataFileSave& save, bool answer, const tw::EventList& list)
{
    CountedSave result;
    save.mayReplace = [&] {
        ++result.asked;
        return answer;
    };
    result.status = tw::saveDataFile(kOwner, kCaption, path, list, tw::Options{}, &save);
    return result;
}

TEST_F(SaveRace, AChangeWithItsModificationTimePutBackIsSeen)
{
    tw::Options options;
    tw::DataFileRead read;
    tw::readDataFile(kOwner, kCaption, path, options, &read);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    // As rsync --inplace -t does: the same size, the old modification time.
    std::string contents = twtest::readFile(path);
    contents.replace(contents.find("event 3"), 7, "EVENT 3");
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, contents.data(), contents.size(), 0), static_cast<ssize_t>(contents.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
    struct stat after {};
    stat(path.c_str(), &after);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    tw::DataFileSave save;
    save.expected = read.identity;
    const CountedSave declined = saveAgainst(path, save, false, someEvents(1, "mine"));
    EXPECT_EQ(declined.asked, 1);
    EXPECT_EQ(declined.status, 2);
    EXPECT_EQ(twtest::readFile(path), contents) << "declined: nothing written";
}

TEST_F(SaveRace, AStatusThatCannotBeTakenAsksAndAMissingFileDoesNot)
{
    const std::string before = twtest::readFile(path);
    tw::DataFileSave save;
    save.expected = tw::identityOf(path);
    tw::fsys::setFaultHook([](tw::fsys::Call call) { return call == tw::fsys::Call::Stat ? EACCES : 0; });
    const CountedSave declined = saveAgainst(path, save, false, someEvents(1, "mine"));
    tw::fsys::setFaultHook({});
    EXPECT_EQ(declined.asked, 1);
    EXPECT_EQ(declined.status, 2);
    EXPECT_EQ(twtest::readFile(path), before);

    unlink(path.c_str());
    const CountedSave gone = saveAgainst(path, save, false, someEvents(1, "mine"));
    EXPECT_EQ(gone.asked, 0) << "a file that is gone loses nothing";
    EXPECT_EQ(gone.status, 0);
    EXPECT_TRUE(recorder.texts().empty());
}

TEST_F(SaveRace, AFailedSaveThatPutTheOldContentsBackAsksNothingNext)
{
    ASSERT_EQ(link(path.c_str(), dir.file("other.dat").c_str()), 0);
    const std::string before = twtest::readFile(path);
    tw::DataFileSave save;
    save.expected = tw::identityOf(path);
    // The copy into the file fails at its end; putting the old contents
    // back works.
    int truncates = 0;
    tw::fsys::setFaultHook([&](tw::fsys::Call call) {
        return call == tw::fsys::Call::Truncate && ++truncates == 1 ? ENOSPC : 0;
    });
    const CountedSave failed = saveAgainst(path, save, false, someEvents(30, "mine"));
    tw::fsys::setFaultHook({});
    ASSERT_EQ(failed.status, 1);
    ASSERT_EQ(twtest::readFile(path), before);
    EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error: unable to write data file " + path});

    recorder.clear();
    const CountedSave next = saveAgainst(path, save, false, someEvents(30, "mine"));
    EXPECT_EQ(next.asked, 0) << "the file is as this program left it";
    EXPECT_EQ(next.status, 0);
    EXPECT_TRUE(recorder.texts().empty());
}

} // namespace
