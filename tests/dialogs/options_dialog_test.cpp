// SPDX-License-Identifier: MIT
// The Options dialog on a fake dialog: the check boxes and the bytes of the
// record they stand for, and the working copy across openings.
#include "fake_dialog.h"

#include "dialogs/dialogs.h"
#include "events/options.h"
#include "platform/pm_ctl.h"
#include "platform/pm_win.h"
#include "resources/dialog_ids.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using twtest::FakeDialog;
using Bytes = std::array<std::uint8_t, 7>;

using namespace tw::resources::options;

// The boxes in the order the dialog sets and reads them.
constexpr ULONG kBoxes[] = {kAutosortOnLoad, kAutosortOnSave, kEliminateExpired,
                            kEnableSound,    kBackupDataFile, kDosCompatibility};

// The bytes are laid over the record as they are, so index i of the array is byte i of
// tw::Options: index 0 is the reserved byte and 1 to 6 are the flags. The copy takes sizeof o
// bytes from a seven-byte array, so the record must not grow past seven.
tw::Options fromBytes(const Bytes& b)
{
    tw::Options o;
    std::memcpy(&o, b.data(), sizeof o);
    return o;
}

Bytes toBytes(const tw::Options& o)
{
    // Starts uninitialised, so the copy has to fill it: comparing whole arrays relies on
    // tw::Options being seven bytes long.
    Bytes b;
    std::memcpy(b.data(), &o, sizeof o);
    return b;
}

// Reads `check`, the last state the dialog set, and not `reportedCheck`, so a steered answer does
// not show up here. The result follows kBoxes, not the record: a record of bytes 0 to 6 comes out
// as 1, 2, 4, 3, 5, 6.
std::vector<ULONG> checks(FakeDialog& dialog)
{
    std::vector<ULONG> out;
    for (ULONG id : kBoxes)
        out.push_back(dialog.item(id).check);
    return out;
}

TEST(OptionsDialogTest, OpenShowsTheBytesThenSaveStoresTheBoxes)
{
    struct Case {
        const char* why;
        Bytes record;
        std::vector<ULONG> shown;    // by the boxes of kBoxes, in order
        std::vector<ULONG> reported; // what the boxes answer on Save; empty: what they were given
        Bytes saved;
    };
    const Case cases[] = {
        {"all off: six empty boxes, Save stores the same bytes", {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {},
         {0, 0, 0, 0, 0, 0, 0}},
        {"each box shows its own byte", {0, 1, 2, 3, 4, 5, 6}, {1, 2, 4, 3, 5, 6}, {}, {0, 1, 2, 3, 4, 5, 6}},
        {"a byte of 5 goes to its box as it is", {0, 0, 0, 5, 0, 0, 0}, {0, 0, 0, 5, 0, 0}, {},
         {0, 0, 0, 5, 0, 0, 0}},
        {"each box lands in its own byte; the reserved byte stays", {0xAA, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
         {11, 12, 14, 13, 15, 16}, {0xAA, 11, 12, 13, 14, 15, 16}},
        {"the user clears every box", {9, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0},
         {9, 0, 0, 0, 0, 0, 0}},
        {"only the low byte of a box's state is stored", {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
         {0x1FF, 0x100, 1, 0, 0, 0}, {0, 0xFF, 0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FakeDialog dialog(tw::kOptionsDialog, tw::OPTIONSDLGPROC);
        tw::Options record = fromBytes(c.record);
        EXPECT_EQ(LONGFROMMR(dialog.init(&record)), FALSE);
        EXPECT_EQ(checks(dialog), c.shown);
        // With an empty `reported` the loop does nothing and each box answers with the state it
        // was given. Otherwise the answers change after the opening, as a user's clicks would:
        // 0x1FF from the first box is stored as 0xFF in byte 1.
        for (std::size_t i = 0; i < c.reported.size(); ++i)
            dialog.item(kBoxes[i]).reportedCheck = c.reported[i];

        EXPECT_EQ(LONGFROMMR(dialog.command(kSave)), 0u);
        EXPECT_EQ(toBytes(record), c.saved);
        EXPECT_EQ(dialog.dismissals(), std::vector<ULONG>{1});
    }
}

TEST(OptionsDialogTest, SetsAndReadsTheBoxesInOrder)
{
    FakeDialog dialog(tw::kOptionsDialog, tw::OPTIONSDLGPROC);
    // Bytes 3 and 4 differ on purpose: box 772 stands for byte 4 and must get 0, box 773 for byte
    // 3 and must get 1.
    tw::Options record = fromBytes({0, 1, 0, 1, 0, 1, 0});
    dialog.init(&record);
    dialog.command(DID_OK);
    // The log is not cleared after the opening, so it covers both halves. The dismissal comes
    // last, once all six states have been read.
    const std::vector<std::string> expected = {
        "769 BM_SETCHECK 1", "770 BM_SETCHECK 0", "772 BM_SETCHECK 0", "773 BM_SETCHECK 1",
        "774 BM_SETCHECK 1", "775 BM_SETCHECK 0",
        "769 BM_QUERYCHECK", "770 BM_QUERYCHECK", "772 BM_QUERYCHECK", "773 BM_QUERYCHECK",
        "774 BM_QUERYCHECK", "775 BM_QUERYCHECK", "dismiss 1",
    };
    EXPECT_EQ(dialog.log(), expected);
}

TEST(OptionsDialogTest, CancelLeavesTheRecordAlone)
{
    for (USHORT id : {kCancel, USHORT{DID_CANCEL}}) {
        SCOPED_TRACE(id);
        FakeDialog dialog(tw::kOptionsDialog, tw::OPTIONSDLGPROC);
        const Bytes original = {3, 1, 0, 1, 0, 1, 0};
        tw::Options record = fromBytes(original);
        dialog.init(&record);
        // 7 is not among the original bytes, so even one box stored on Cancel would show.
        for (ULONG box : kBoxes)
            dialog.item(box).reportedCheck = 7;
        dialog.clearLog();
        dialog.command(id);
        EXPECT_EQ(toBytes(record), original);
        EXPECT_EQ(dialog.log(), std::vector<std::string>{"dismiss 0"});
    }
}

// Each opening copies the caller's record; Save writes only the caller's.
// An opening without a record shows the copy of the last one.
TEST(OptionsDialogTest, WorkingCopyLastsAcrossOpenings)
{
    {
        FakeDialog dialog(tw::kOptionsDialog, tw::OPTIONSDLGPROC);
        tw::Options record = fromBytes({0, 1, 1, 0, 0, 1, 1});
        dialog.init(&record);
        for (ULONG box : kBoxes)
            dialog.item(box).reportedCheck = 0;
        dialog.command(kSave);
        EXPECT_EQ(toBytes(record), (Bytes{0, 0, 0, 0, 0, 0, 0}));
    }
    // This is a second window, so the copy has to outlive the first. The bytes 0, 1, 1, 0, 0, 1, 1
    // show as 1, 1, 0, 0, 1, 1, although the first Save put zeros in its caller's record.
    FakeDialog dialog(tw::kOptionsDialog, tw::OPTIONSDLGPROC);
    dialog.init(nullptr);
    EXPECT_EQ(checks(dialog), (std::vector<ULONG>{1, 1, 0, 0, 1, 1})) << "the copy as opened, not as saved";
    // There is no caller's record to write to this time, and Save must still end the dialog with
    // 1.
    dialog.command(kSave);
    EXPECT_EQ(dialog.dismissals(), std::vector<ULONG>{1});
}

} // namespace
