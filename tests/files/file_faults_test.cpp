// SPDX-License-Identifier: MIT
// Whatever single file call fails, a save leaves either the new file and
// says nothing, or the old file byte for byte and says so, and never a
// temporary file; a read says so. The calls are made to fail one after the
// other, each in a run of its own.

#include "files/data_file.h"
#include "files/file_calls.h"
#include "files/options_file.h"

#include "files_test_support.h"
#include "support/in_child.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using filestest::someEvents;

using twtest::namesIn;

using filestest::kCaption;
using filestest::kOwner;
using tw::fsys::Call;

struct stat statusOf(const std::string& path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

// While alive, counts the file calls that `counted` picks and makes the
// `failAt`-th of them (from 1; 0: none) fail with EIO. A call that `setting`
// fails (the conditions the save runs in) is neither counted nor failed
// again.
class Faults {
public:
    explicit Faults(int failAt, std::function<bool(Call)> counted = [](Call) { return true; },
                    std::function<int(Call)> setting = [](Call) { return 0; })
    {
        tw::fsys::setFaultHook([this, failAt, counted, setting](Call call) {
            if (const int error = setting(call); error != 0)
                return error;
            if (!counted(call))
                return 0;
            calls_.push_back(call);
            if (++count_ != failAt)
                return 0;
            failed_ = call;
            return EIO;
        });
    }
    ~Faults() { tw::fsys::setFaultHook({}); }
    Faults(const Faults&) = delete;
    Faults& operator=(const Faults&) = delete;

    int count() const { return count_; }
    const std::vector<Call>& calls() const { return calls_; }
    std::optional<Call> failed() const { return failed_; }

private:
    int count_ = 0;
    std::vector<Call> calls_;
    std::optional<Call> failed_;
};

struct SaveCase {
    const char* why;
    const char* name;     // the file saved
    const char* kind;     // as the messages call it
    bool backup = false;
    bool hardLink = false; // a second name, other.dat, so the save copies in place
    bool closedFolder = false; // no file can be made beside it: the copy goes to the state folder
};

void PrintTo(const SaveCase& c, std::ostream* out)
{
    *out << c.why;
}

class SaveFaults : public ::testing::TestWithParam<SaveCase> {
protected:
    static constexpr mode_t kMode = 0640;

    void SetUp() override { twtest::setClock(1994, 12, 20, 8, 30, 0); }
    void TearDown() override { unsetenv("XDG_STATE_HOME"); }

    // What the save runs in: with a closed folder, the first temporary file,
    // the one beside the data file, cannot be made.
    std::function<int(Call)> setting()
    {
        auto first = std::make_shared<bool>(GetParam().closedFolder);
        return [first](Call call) {
            if (call == Call::MakeTemp && *first) {
                *first = false;
                return EACCES;
            }
            return 0;
        };
    }
    // The copies and temporary files left in the state folder of the save
    // in `dir`.
    static std::vector<std::string> leftInState(const twtest::TempDir& dir)
    {
        return namesIn(dir.file("state/tickwise"));
    }

    // Sets the old files up in `dir` and saves.
    int save(const twtest::TempDir& dir)
    {
        const SaveCase& c = GetParam();
        const std::string path = dir.file(c.name);
        // The user's state folder, there from the start.
        std::filesystem::create_directories(dir.file("state/tickwise"));
        setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
        twtest::writeFile(path, old());
        chmod(path.c_str(), kMode);
        if (c.backup)
            twtest::writeFile(path + ".bak", "an older backup\n");
        if (c.hardLink)
            link(path.c_str(), dir.file("other.dat").c_str());
        if (isInitializationFile()) {
            tw::Options options;
            options.enableSound = 1;
            return tw::writeOptionsFile(kOwner, kCaption, path, options);
        }
        tw::Options options;
        options.backupDataFile = c.backup;
        return tw::writeDataFile(kOwner, kCaption, path, list, options);
    }

    bool isInitializationFile() const { return std::string_view(GetParam().name).ends_with(".ini"); }
    std::string old() const
    {
        return isInitializationFile() ? std::string("\1\0\0\0\0\0\0", 7)
                                      : "   0   0   9   1   1  94      3600   0  old contents\n";
    }

    const tw::EventList list = someEvents(3, "new");
};

TEST_P(SaveFaults, EveryFailingCallLeavesTheOldFileOrTheNewAndSaysWhich)
{
    const SaveCase& c = GetParam();
    std::string fresh;
    std::vector<std::string> names;
    std::vector<Call> sequence;
    int calls = 0;
    {
        twtest::TempDir dir;
        twtest::Recorder recorder;
        Faults count(0, [](Call) { return true; }, setting());
        ASSERT_EQ(save(dir), 0);
        calls = count.count();
        sequence = count.calls();
        fresh = twtest::readFile(dir.file(c.name));
        names = namesIn(dir.path());
        ASSERT_TRUE(recorder.texts().empty());
    }
    ASSERT_GT(calls, 3);

    for (int k = 1; k <= calls; ++k) {
        twtest::TempDir dir;
        twtest::Recorder recorder;
        const std::string path = dir.file(c.name);
        int status;
        std::optional<Call> failed;
        {
            Faults fault(k, [](Call) { return true; }, setting());
            status = save(dir);
            failed = fault.failed();
        }
        ASSERT_TRUE(failed.has_value()) << "call " << k;
        const std::string at = "call " + std::to_string(k) + " of " + std::to_string(calls) + " (kind " +
                               std::to_string(static_cast<int>(*failed)) + ")";

        // A flush of the folder after a rename fails: the new file has taken
        // the name already, and only a power cut could still undo that.
        const bool folderSync = failed == Call::Fsync && k >= 3 && sequence[k - 2] == Call::Open &&
                                sequence[k - 3] == Call::Rename;
        std::vector<std::string> texts = recorder.texts();
        const std::string backupError = "Error:  Unable to create backup file " + path + ".bak";
        const bool backupFailed = !texts.empty() && texts.front() == backupError;
        if (backupFailed)
            texts.erase(texts.begin());
        if (status == 0) {
            EXPECT_TRUE(texts.empty()) << at;
            EXPECT_EQ(twtest::readFile(path), fresh) << at;
        } else {
            EXPECT_EQ(status, 1) << at;
            const std::string openError = "Error: unable to open " + path + " to write " + c.kind;
            const std::string writeError = "Error: unable to write " + std::string(c.kind) + " " + path;
            EXPECT_TRUE(texts == std::vector<std::string>{openError} || texts == std::vector<std::string>{writeError})
                << at << ": " << (texts.empty() ? "no message" : texts.front());
            // A copy in place renames only the copy, before it writes.
            const bool newInPlace = folderSync && !c.hardLink && !c.closedFolder && !backupFailed;
            EXPECT_EQ(twtest::readFile(path), newInPlace ? fresh : old()) << at;
        }
        filestest::expectErrorFrame(recorder.boxes());
        if (failed == Call::Write || failed == Call::Fsync || failed == Call::Truncate) {
            EXPECT_TRUE(backupFailed || status != 0) << at << ": a failed write passed over in silence";
        }
        EXPECT_EQ(statusOf(path).st_mode & 07777, kMode) << at;
        if (c.backup) {
            // Memory for the new contents runs out before the backup is made.
            const bool beforeBackup = failed == Call::Allocate;
            EXPECT_EQ(twtest::readFile(path + ".bak"),
                      (backupFailed || beforeBackup) && !folderSync ? "an older backup\n" : old())
                << at;
        }
        if (c.hardLink) {
            EXPECT_EQ(statusOf(path).st_nlink, 2u) << at;
            EXPECT_EQ(twtest::readFile(dir.file("other.dat")), twtest::readFile(path)) << at;
        }

        std::vector<std::string> left = namesIn(dir.path());
        std::vector<std::string> inState = leftInState(dir);
        // When only the removal of the copy an in-place save made fails,
        // that copy of the new contents stays.
        const std::string saved = std::string(c.name) + ".saved-";
        if (failed == Call::Unlink && status == 0 && c.hardLink) {
            auto copy = std::find_if(left.begin(), left.end(), [&](const std::string& n) { return n.starts_with(saved); });
            ASSERT_NE(copy, left.end()) << at;
            EXPECT_EQ(twtest::readFile(dir.file(*copy)), fresh) << at;
            left.erase(copy);
        }
        if (failed == Call::Unlink && status == 0 && c.closedFolder) {
            ASSERT_EQ(inState.size(), 1u) << at;
            EXPECT_NE(inState[0].find(".saved-"), std::string::npos) << at << ": " << inState[0];
            EXPECT_EQ(twtest::readFile(dir.file("state/tickwise/" + inState[0])), fresh) << at;
            inState.clear();
        }
        EXPECT_EQ(left, names) << at << ": no temporary file is left";
        EXPECT_EQ(inState, std::vector<std::string>{}) << at << ": nothing is left in the state folder";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveFaults,
    ::testing::Values(
        SaveCase{"DataFile", "tickwise.dat", "data file"},
        SaveCase{"DataFileWithBackup", "tickwise.dat", "data file", true},
        SaveCase{"HardLinkedDataFile", "tickwise.dat", "data file", false, true},
        SaveCase{"DataFileInAClosedFolder", "tickwise.dat", "data file", false, false, true},
        SaveCase{"InitializationFile", "tickwise.ini", "initialization file"}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return info.param.why; });

TEST(ReadFaults, EveryFailingOpenOrReadIsReported)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    twtest::TempDir dir;
    const std::string path = dir.file("tickwise.dat");
    {
        // Long enough to take several reads.
        twtest::Recorder recorder;
        ASSERT_EQ(tw::writeDataFile(kOwner, kCaption, path, someEvents(4000, "event"), tw::Options{}), 0);
    }
    const std::string contents = twtest::readFile(path);
    auto openOrRead = [](Call call) { return call == Call::Open || call == Call::Read; };
    std::vector<std::string> all;
    int calls = 0;
    {
        twtest::Recorder recorder;
        Faults count(0, openOrRead);
        tw::Options options;
        all = filestest::describe(tw::readDataFile(kOwner, kCaption, path, options));
        calls = count.count();
        ASSERT_TRUE(recorder.texts().empty());
    }
    ASSERT_EQ(all.size(), 4000u);
    ASSERT_GT(calls, 3);

    for (int k = 1; k <= calls; ++k) {
        twtest::Recorder recorder;
        tw::Options options;
        std::vector<std::string> read;
        {
            Faults fault(k, openOrRead);
            read = filestest::describe(tw::readDataFile(kOwner, kCaption, path, options));
        }
        EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error: unable to open " + path}) << "call " << k;
        filestest::expectErrorFrame(recorder.boxes());
        EXPECT_LT(read.size(), all.size() + (k == calls ? 1 : 0)) << "call " << k;
        EXPECT_TRUE(std::equal(read.begin(), read.end(), all.begin())) << "call " << k << ": the events read come first";
        EXPECT_EQ(twtest::readFile(path), contents);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tickwise.dat"});
    }
}

TEST(InPlaceCopy, ThatCannotBeUndoneKeepsTheNewContentsBeside)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    twtest::TempDir dir;
    const std::string path = dir.file("tickwise.dat");
    const tw::EventList list = someEvents(3, "new");
    twtest::writeFile(path, "old contents\n");
    ASSERT_EQ(link(path.c_str(), dir.file("other.dat").c_str()), 0);
    twtest::Recorder recorder;
    std::string fresh;
    {
        twtest::TempDir scratch;
        tw::writeDataFile(kOwner, kCaption, scratch.file("new.dat"), list, tw::Options{});
        fresh = twtest::readFile(scratch.file("new.dat"));
    }

    // Neither the copy nor the putting back of the old contents can end.
    tw::fsys::setFaultHook([](Call call) { return call == Call::Truncate ? EIO : 0; });
    const int status = tw::writeDataFile(kOwner, kCaption, path, list, tw::Options{});
    tw::fsys::setFaultHook({});

    EXPECT_EQ(status, 1);
    const std::vector<std::string> names = namesIn(dir.path());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "other.dat");
    EXPECT_EQ(names[1], "tickwise.dat");
    ASSERT_TRUE(names[2].starts_with("tickwise.dat.saved-")) << names[2];
    EXPECT_EQ(twtest::readFile(dir.file(names[2])), fresh);
    EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error: unable to write data file " + path +
                                                         ".  Its new contents are kept in " + dir.file(names[2]) +
                                                         "."});
}

TEST(Leftovers, AFreshTemporaryFileRemovedBeforeItWasLockedIsMadeAgain)
{
    // Another instance saves the same file just after this one made its
    // temporary file and before it locked it, and takes it for a leftover.
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    twtest::TempDir dir;
    const std::string path = dir.file("tickwise.dat");
    twtest::writeFile(path, "old contents\n");
    twtest::Recorder recorder;
    bool raced = false;
    int otherStatus = -1;
    std::vector<std::string> namesAfterOther;
    tw::fsys::setFaultHook([&](Call call) {
        if (call == Call::Lock && !raced) {
            raced = true;
            otherStatus = twtest::runInChild([&] {
                tw::fsys::setFaultHook({});
                return tw::writeDataFile(kOwner, kCaption, path, someEvents(1, "theirs"), tw::Options{});
            }).exitCode;
            namesAfterOther = namesIn(dir.path());
        }
        return 0;
    });
    const int status = tw::writeDataFile(kOwner, kCaption, path, someEvents(1, "mine"), tw::Options{});
    tw::fsys::setFaultHook({});

    ASSERT_TRUE(raced);
    EXPECT_EQ(otherStatus, 0);
    EXPECT_EQ(namesAfterOther, std::vector<std::string>{"tickwise.dat"}) << "the other save removed our file";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(recorder.texts().empty());
    EXPECT_NE(twtest::readFile(path).find("  mine 0\n"), std::string::npos);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tickwise.dat"});
}

} // namespace
