// SPDX-License-Identifier: MIT
// The recovery file of unsaved edits: one per data file in the state
// folder, found again by the same file under another name, never taken
// for another data file's, and never half written.

#include "files/file_calls.h"
#include "files/recovery_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

// Exercises keeping, finding and forgetting unsaved edits, with the state folder inside a
// temporary one. Each test starts with a data file on disk and a list holding one different event.
// keepUnsavedEdits writes the list and hands back the path, keptEditsOf must then return that path
// or an empty string, and forgetKeptEdits removes the file only when it belongs to the data file
// named.
class RecoveryFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the first call, so that recovery files land in state/tickwise below the
        // temporary folder and not in the user's own.
        setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
        dataPath_ = dir_.file("tickwise.dat");
        twtest::writeFile(dataPath_, "   0   0   9   1   1  99    259200   0  On disk\n");
        tw::Event* e = list_.insertAfter(-1);
        // Months count from 0 here and from 1 in the file: the 11 comes out as 12 in the line the
        // first test looks for.
        e->deadline = tw::DateTime{0, 30, 8, 24, 11, 126};
        e->song = 7;
        e->message = "Unsaved, with its song";
    }
    void TearDown() override
    {
        // Clears the hook even after a test that ended early, so its faults cannot reach the next
        // one.
        tw::fsys::setFaultHook({});
        unsetenv("XDG_STATE_HOME");
    }

    twtest::TempDir dir_;
    std::string dataPath_;
    tw::EventList list_;
};

TEST_F(RecoveryFile, KeptEditsAreFoundForTheSameFileUnderAnyNameAndForNoOther)
{
    std::string keptAt;
    ASSERT_TRUE(tw::keepUnsavedEdits(dataPath_, list_, keptAt));
    EXPECT_EQ(std::filesystem::path(keptAt).parent_path(), std::filesystem::path(dir_.file("state/tickwise")));
    const std::string kept = twtest::readFile(keptAt);
    // rfind from position 0 matches only at the very start, so this asks whether the file begins
    // with the line naming its data file.
    EXPECT_EQ(kept.rfind("# Unsaved edits of " + dataPath_ + ", kept when TickWise was told to end\n", 0), 0u);
    EXPECT_NE(kept.find("   0  30   8  24  12  126    259200   7  Unsaved, with its song\n"), std::string::npos)
        << "every field, the song too:\n" << kept;
    EXPECT_EQ(twtest::readFile(dataPath_), "   0   0   9   1   1  99    259200   0  On disk\n");

    EXPECT_EQ(tw::keptEditsOf(dataPath_), keptAt);
    // The same file by a relative name and through a link.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    EXPECT_EQ(tw::keptEditsOf("tickwise.dat"), keptAt);
    // The current folder belongs to the whole process, so it goes back before the later steps.
    std::filesystem::current_path(before);
    std::filesystem::create_symlink(dataPath_, dir_.file("link.dat"));
    EXPECT_EQ(tw::keptEditsOf(dir_.file("link.dat")), keptAt);

    twtest::writeFile(dir_.file("other.dat"), "");
    EXPECT_EQ(tw::keptEditsOf(dir_.file("other.dat")), "");
    tw::forgetKeptEdits(dir_.file("other.dat"));
    EXPECT_TRUE(twtest::fileExists(keptAt)) << "forgetting another file's edits leaves these";

    tw::forgetKeptEdits(dataPath_);
    EXPECT_FALSE(twtest::fileExists(keptAt));
    EXPECT_EQ(tw::keptEditsOf(dataPath_), "");
}

TEST_F(RecoveryFile, AFileAtTheNameThatNamesAnotherDataFileIsNotOffered)
{
    const std::string path = tw::recoveryPathFor(dataPath_);
    ASSERT_FALSE(path.empty());
    // The file name is right but the first line names another data file, and that line decides,
    // for finding and for forgetting.
    twtest::writeFile(path, "# Unsaved edits of /somewhere/else.dat, kept when TickWise was told to end\n");
    EXPECT_EQ(tw::keptEditsOf(dataPath_), "");
    tw::forgetKeptEdits(dataPath_);
    EXPECT_TRUE(twtest::fileExists(path));
}

TEST_F(RecoveryFile, AFailedKeepLeavesTheEarlierEditsAsTheyWere)
{
    std::string keptAt;
    ASSERT_TRUE(tw::keepUnsavedEdits(dataPath_, list_, keptAt));
    const std::string earlier = twtest::readFile(keptAt);
    // Differs from what was kept, so a write that got through would show.
    list_.at(0).message = "Newer";
    struct Case {
        const char* why;
        tw::fsys::Call call;
        int error;
    } cases[] = {
        {"the disk is full", tw::fsys::Call::Write, ENOSPC},
        {"the flush fails", tw::fsys::Call::Fsync, EIO},
        {"no temporary file", tw::fsys::Call::Open, EACCES},
        {"memory runs out", tw::fsys::Call::Allocate, ENOMEM},
    };
    for (const Case& c : cases) {
        // Only the call under test fails. The hook refers to the loop's own case, so it is cleared
        // before the next round.
        tw::fsys::setFaultHook([&c](tw::fsys::Call call) { return call == c.call ? c.error : 0; });
        std::string where;
        EXPECT_FALSE(tw::keepUnsavedEdits(dataPath_, list_, where)) << c.why;
        tw::fsys::setFaultHook({});
        EXPECT_EQ(twtest::readFile(keptAt), earlier) << c.why;
        EXPECT_EQ(twtest::namesIn(dir_.file("state/tickwise")).size(), 1u) << c.why << ": nothing left beside it";
    }
}

TEST_F(RecoveryFile, NoStateFolderKeepsNothingAndSaysSo)
{
    // A regular file here keeps the folder below it from being created, for root as well.
    twtest::writeFile(dir_.file("state"), "a file where the folder would be");
    std::string keptAt;
    EXPECT_FALSE(tw::keepUnsavedEdits(dataPath_, list_, keptAt));
    EXPECT_EQ(tw::keptEditsOf(dataPath_), "");
    EXPECT_EQ(twtest::readFile(dir_.file("state")), "a file where the folder would be");
}

} // namespace
