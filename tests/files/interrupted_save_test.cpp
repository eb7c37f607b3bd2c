// SPDX-License-Identifier: MIT
// A save killed during its in-place copy leaves a complete copy of the new
// contents; the next start or save finishes the data file from it, or,
// when the file has changed since, keeps it under a name of its own and
// says where. Copies never pile up. Where no file can be made beside the
// data file, its copy goes to the user's state folder.

#include "files/data_file.h"
#include "files/file_calls.h"
#include "files/safe_file.h"

#include "files_test_support.h"
#include "support/in_child.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using filestest::contentsOf;
using filestest::asOrdinaryUser;
using filestest::nobody;
using filestest::someEvents;
using filestest::kCaption;
using filestest::kOwner;
using twtest::namesIn;

std::int64_t changeTimeNs(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
}

// The names in `dir` that start with `prefix`.
std::vector<std::string> namesStarting(const std::string& dir, const std::string& prefix)
{
    std::vector<std::string> names = namesIn(dir);
    std::erase_if(names, [&](const std::string& n) { return !n.starts_with(prefix); });
    return names;
}

class InterruptedSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::setClock(1994, 12, 20, 8, 30, 0);
        setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    }
    void TearDown() override { unsetenv("XDG_STATE_HOME"); }

    // The data file torn by an in-place copy cut short, then the complete
    // copy beside it, as the save made it: in that order.
    void tornWithCopy(const std::string& copyName)
    {
        twtest::writeFile(path, fresh.substr(0, 900) + old.substr(std::min(old.size(), std::size_t{900})));
        twtest::writeFile(dir.file(copyName), fresh);
    }
    std::vector<std::string> finish()
    {
        recorder.clear();
        tw::finishInterruptedDataFileSave(kOwner, kCaption, path);
        filestest::expectErrorFrame(recorder.boxes());
        return recorder.texts();
    }

    twtest::TempDir dir;
    twtest::TempDir state;
    twtest::Recorder recorder;
    const std::string path = dir.file("tickwise.dat");
    const std::string other = dir.file("other.dat");
    const std::string old = contentsOf(someEvents(40, "old"));
    const std::string fresh = contentsOf(someEvents(50, "new"));
};

TEST_F(InterruptedSave, IsFinishedFromItsCopyWhenTheFileHasNotChangedSince)
{
    tornWithCopy("tickwise.dat.saved-Ab3dE9");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    EXPECT_EQ(finish(), std::vector<std::string>{"An interrupted save of " + path + " was finished."});
    EXPECT_EQ(twtest::readFile(path), fresh);
    EXPECT_EQ(twtest::readFile(other), fresh) << "finished in place: every name sees it";
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"other.dat", "tickwise.dat"}));
    EXPECT_TRUE(finish().empty()) << "and it is over";
}

TEST_F(InterruptedSave, IsKeptAndNamedOnceWhenTheFileHasChangedSince)
{
    twtest::writeFile(dir.file("tickwise.dat.saved-Ab3dE9"), fresh);
    // Somebody writes the file well after that save ended.
    const std::string edited = old + "   0   0   9   1   1  95      3600   0  edited later\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        twtest::writeFile(path, edited);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (changeTimeNs(path) <= changeTimeNs(dir.file("tickwise.dat.saved-Ab3dE9")) + 1100000000 &&
             std::chrono::steady_clock::now() < deadline);

    const std::string kept = path + ".saved";
    EXPECT_EQ(finish(), std::vector<std::string>{"An interrupted save of " + path +
                                                 " was not finished, because the file has changed since.  The "
                                                 "contents that save was writing are kept in " +
                                                 kept + "."});
    EXPECT_EQ(twtest::readFile(path), edited) << "the later change is not overwritten";
    EXPECT_EQ(twtest::readFile(kept), fresh);
    EXPECT_TRUE(finish().empty()) << "told of once";
    EXPECT_EQ(twtest::readFile(kept), fresh);
}

TEST_F(InterruptedSave, ThatCannotBeFinishedIsNamedAndTriedAgainLater)
{
    tornWithCopy("tickwise.dat.saved-Ab3dE9");
    const std::string torn = twtest::readFile(path);
    tw::fsys::setFaultHook([](tw::fsys::Call call) { return call == tw::fsys::Call::Write ? ENOSPC : 0; });
    const std::vector<std::string> texts = finish();
    tw::fsys::setFaultHook({});
    const std::string copy = dir.file("tickwise.dat.saved-Ab3dE9");
    EXPECT_EQ(texts, std::vector<std::string>{"An interrupted save of " + path +
                                              " could not be finished.  The contents that save was writing are "
                                              "kept in " +
                                              copy + "."});
    EXPECT_EQ(twtest::readFile(copy), fresh);
    EXPECT_EQ(finish(), std::vector<std::string>{"An interrupted save of " + path + " was finished."});
    EXPECT_EQ(twtest::readFile(path), fresh);
    EXPECT_FALSE(twtest::fileExists(copy));
}

TEST_F(InterruptedSave, OnlyTheNewestOfSeveralIsUsedAndOneStillBeingWrittenIsLeftAlone)
{
    twtest::writeFile(path, old);
    twtest::writeFile(dir.file("tickwise.dat.saved-Older1"), contentsOf(someEvents(3, "older")));
    twtest::writeFile(dir.file("tickwise.dat.saved-Older2"), contentsOf(someEvents(4, "older")));
    twtest::writeFile(dir.file("tickwise.dat.saved-Newest"), fresh);
    // A save that still runs holds its copy locked.
    const std::string running = dir.file("tickwise.dat.saved-Runnin");
    twtest::writeFile(running, "a save still running\n");
    const int lock = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    twtest::writeFile(dir.file("other.dat.saved-Ab3dE9"), "another file's\n");

    EXPECT_EQ(finish(), std::vector<std::string>{"An interrupted save of " + path + " was finished."});
    close(lock);
    EXPECT_EQ(twtest::readFile(path), fresh);
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"other.dat.saved-Ab3dE9", "tickwise.dat", "tickwise.dat.saved-Runnin"}));
}

TEST_F(InterruptedSave, ASaveFinishesItFirstAndThenSavesWithoutAsking)
{
    // The copy is of an earlier save of this very instance, which failed.
    tornWithCopy("tickwise.dat.saved-Ab3dE9");
    tw::DataFileSave save;
    save.expected = tw::identityOf(path);
    int asked = 0;
    save.mayReplace = [&] { return ++asked, false; };
    const tw::EventList list = someEvents(60, "newest");
    EXPECT_EQ(tw::saveDataFile(kOwner, kCaption, path, list, tw::Options{}, &save), 0);
    EXPECT_EQ(recorder.texts(), std::vector<std::string>{"An interrupted save of " + path + " was finished."});
    EXPECT_EQ(asked, 0) << "what it was writing is no change by somebody else";
    EXPECT_EQ(twtest::readFile(path), contentsOf(list));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tickwise.dat"});
}

// A save that cannot make a file beside the data file, in a folder the user
// may not write, copies into the file in place with its copy in the state
// folder; when that copy is cut short, the next start finishes it.
TEST_F(InterruptedSave, AFileInAFolderTheUserMayNotWriteIsSavedInPlaceThroughTheStateFolder)
{
    twtest::writeFile(path, old);
    chmod(path.c_str(), 0666);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(state.path().c_str(), nobody().pw_uid, nobody().pw_gid), 0);
    }
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    struct stat before {};
    stat(path.c_str(), &before);
    const tw::EventList list = someEvents(50, "new");

    // As an ordinary user: root may write any folder.
    auto asUser = [&](const std::function<int()>& body) { return asOrdinaryUser(recorder, body); };
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    const auto saved = asUser([&] { return tw::writeDataFile(kOwner, kCaption, path, list, tw::Options{}); });
    EXPECT_EQ(saved.exitCode, 0) << saved.out;
    EXPECT_EQ(saved.out, "");
    EXPECT_EQ(twtest::readFile(path), fresh);
    struct stat after {};
    stat(path.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(namesIn(state.file("tickwise")), std::vector<std::string>{}) << "the copy is gone";

    // Neither the copy nor putting the old contents back can end.
    const auto failed = asUser([&] {
        tw::fsys::setFaultHook([](tw::fsys::Call call) { return call == tw::fsys::Call::Truncate ? EIO : 0; });
        return tw::writeDataFile(kOwner, kCaption, path, someEvents(70, "newer"), tw::Options{});
    });
    const std::vector<std::string> copies = namesIn(state.file("tickwise"));
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = state.file("tickwise/" + copies[0]);
    EXPECT_TRUE(copies[0].starts_with("tickwise.dat.")) << copies[0];
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, "Error: unable to write data file " + path + ".  Its new contents are kept in " + copy +
                              ".\n");
    EXPECT_EQ(twtest::readFile(copy), contentsOf(someEvents(70, "newer")));

    const auto started = asUser([&] {
        tw::finishInterruptedDataFileSave(kOwner, kCaption, path);
        return 0;
    });
    EXPECT_EQ(started.out, "An interrupted save of " + path + " was finished.\n");
    EXPECT_EQ(twtest::readFile(path), contentsOf(someEvents(70, "newer")));
    EXPECT_EQ(namesIn(state.file("tickwise")), std::vector<std::string>{});
    chmod(dir.path().c_str(), 0755);
}

// Saves copying into a large hard-linked file in place, killed at random
// moments, each followed by the next save: the file always reads back
// whole as one save's contents, and at most one copy is ever left.
TEST_F(InterruptedSave, KillsDuringInPlaceSavesLeaveAnIntactFileAndAtMostOneCopy)
{
    const char* runsVariable = std::getenv("TICKWISE_KILL_RUNS");
    const char* sizeVariable = std::getenv("TICKWISE_KILL_MB");
    const int runs = runsVariable != nullptr ? std::atoi(runsVariable) : 40;
    const int megabytes = sizeVariable != nullptr ? std::atoi(sizeVariable) : 1;
    const int events = megabytes * 1024 * 1024 / 60;
    const tw::EventList lists[2] = {someEvents(events, "first kind of save"), someEvents(events, "second kind")};
    const std::string contents[2] = {contentsOf(lists[0]), contentsOf(lists[1])};
    twtest::writeFile(path, contents[0]);
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);

    // How long one whole save takes, to kill within it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(tw::writeDataFile(kOwner, kCaption, path, lists[1], tw::Options{}), 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 random(1994);
    std::uniform_int_distribution<long> when(0, span.count() + 500);

    int copiesFound = 0; // runs after whose kill a copy was there
    int mostCopies = 0;
    for (int run = 0; run < runs; ++run) {
        const pid_t child = fork();
        if (child == 0) {
            // The save, preceded as at every save by finishing what the
            // last kill left.
            tw::writeDataFile(kOwner, kCaption, path, lists[run % 2], tw::Options{});
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::size_t copies = namesStarting(dir.path(), "tickwise.dat.saved").size();
        copiesFound += copies > 0 ? 1 : 0;
        mostCopies = std::max(mostCopies, static_cast<int>(copies));
    }
    // The next start.
    recorder.clear();
    tw::finishInterruptedDataFileSave(kOwner, kCaption, path);
    const std::string after = twtest::readFile(path);
    EXPECT_TRUE(after == contents[0] || after == contents[1]) << "the file is one save's contents, whole";
    EXPECT_EQ(twtest::readFile(other), after);
    EXPECT_LE(mostCopies, 1);
    EXPECT_TRUE(namesStarting(dir.path(), "tickwise.dat.saved").empty());
    std::fprintf(stderr, "%d kills of in-place saves of %d MB, %d left a copy, at most %d copy at a time, %zu left "
                         "at the end\n",
                 runs, megabytes, copiesFound, mostCopies, namesStarting(dir.path(), "tickwise.dat.saved").size());
}

} // namespace
