// SPDX-License-Identifier: MIT
// The four dialogs as the user meets them: the real Qt dialogs built from
// the program's templates, driven by a scripted user. With
// TICKWISE_SCREENSHOT_DIR set, each dialog is also saved there as a picture.
#include "platform_qt/scripted_user.h"

#include "dialogs/dialogs.h"
#include "events/event.h"
#include "events/options.h"
#include "platform/pm_win.h"
#include "support/recorder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using twtest::OpenWindow;
using twtest::ScriptedUser;
using tw::DateTime;

constexpr std::int32_t W = tw::kWildcard;

class QtDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { twtest::setClock(1996, 3, 7, 12, 0, 0); }
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

ULONG open(PFNWP procedure, ULONG templateId, void* data = nullptr)
{
    return WinDlgBox(HWND_DESKTOP, NULLHANDLE, procedure, NULLHANDLE, templateId, data);
}

void screenshot(OpenWindow& w, const char* name)
{
    const char* dir = std::getenv("TICKWISE_SCREENSHOT_DIR");
    if (dir == nullptr || *dir == '\0')
        return;
    EXPECT_TRUE(w.widget()->grab().save(QString::fromUtf8(dir) + "/" + name + ".png")) << name;
}

TEST_F(QtDialogsTest, EditOpensOnTheEventAndEnterIsChange)
{
    tw::Event event;
    event.deadline = DateTime(0, 30, 9, 25, 11, 96);
    event.delay = 90;
    event.song = 5;
    event.message = "Dentist";
    ScriptedUser user;
    user.then([](OpenWindow& w) {
        EXPECT_EQ(w.shownText(516).toStdString(), "9");
        EXPECT_EQ(w.shownText(517).toStdString(), "30");
        EXPECT_EQ(w.shownText(513).toStdString(), "25");
        EXPECT_EQ(w.shownText(514).toStdString(), "Dec");
        EXPECT_EQ(w.shownText(515).toStdString(), "1996");
        EXPECT_EQ(w.shownText(534).toStdString(), "30");
        EXPECT_EQ(w.shownText(560).toStdString(), "Dixie");
        EXPECT_EQ(w.itemText(544), "Dentist");
        EXPECT_EQ(w.focusedId(), 516) << "the first tab stop is the deadline hour";
        screenshot(w, "edit");
        w.spinUp(516);
        w.replaceText(544, "Call the dentist");
        w.pressEnter();
    });
    EXPECT_EQ(open(tw::EDITDLGPROC, tw::kEditDialog, &event), tw::kEditChanged);
    EXPECT_EQ(event.deadline, DateTime(0, 30, 10, 25, 11, 96));
    EXPECT_EQ(event.delay, 30u);
    EXPECT_EQ(event.song, 5);
    EXPECT_EQ(event.message, "Call the dentist");
}

TEST_F(QtDialogsTest, EditMonthLosingTheFocusCutsTheDayList)
{
    tw::Event event;
    event.deadline = DateTime(W, W, W, 1, 1, 97); // 1 February 1997
    ScriptedUser user;
    user.then([](OpenWindow& w) {
        // Down from "*" wraps round to the list's last day.
        w.spinDown(513, 2); // "1", "*", then the last
        EXPECT_EQ(w.shownText(513).toStdString(), "31") << "the list opens whole, whatever the month";
        w.spinUp(513); // back to "*"
        w.spinUp(514, 0); // the month takes the focus...
        w.pressTab();     // ...and loses it
        w.spinDown(513);
        EXPECT_EQ(w.shownText(513).toStdString(), "28") << "February 1997";
        w.pressEsc();
    });
    EXPECT_EQ(open(tw::EDITDLGPROC, tw::kEditDialog, &event), 0u);
}

TEST_F(QtDialogsTest, EscEndsEditAndOptionsWithZeroAndWritesNothing)
{
    tw::Event event;
    event.message = "unchanged";
    ScriptedUser user;
    user.then([](OpenWindow& w) {
        w.spinUp(516, 3);
        w.replaceText(544, "typed");
        w.pressEsc();
    });
    EXPECT_EQ(open(tw::EDITDLGPROC, tw::kEditDialog, &event), 0u);
    EXPECT_EQ(event.message, "unchanged");
    EXPECT_EQ(event.deadline.hour, W);

    tw::Options options;
    options.reserved = 9;
    options.enableSound = 1;
    user.then([](OpenWindow& w) {
        w.click(773);
        w.pressEsc();
    });
    EXPECT_EQ(open(tw::OPTIONSDLGPROC, tw::kOptionsDialog, &options), 0u);
    EXPECT_EQ(options.enableSound, 1);
}

TEST_F(QtDialogsTest, OptionsShowsTheFlagsAndSaveStoresTheBoxes)
{
    tw::Options options;
    options.reserved = 9;
    options.dosCompatibility = 1;
    options.backupDataFile = 1;
    ScriptedUser user;
    user.then([](OpenWindow& w) {
        EXPECT_EQ(w.checkState(775), 1);
        EXPECT_EQ(w.checkState(774), 1);
        EXPECT_EQ(w.checkState(773), 0);
        EXPECT_EQ(w.focusedId(), 775) << "the first tab stop";
        screenshot(w, "options");
        w.click(773); // Enable Sound on
        w.click(775); // DOS compatibility off
        w.pressEnter();
    });
    EXPECT_EQ(open(tw::OPTIONSDLGPROC, tw::kOptionsDialog, &options), 1u);
    EXPECT_EQ(options.enableSound, 1);
    EXPECT_EQ(options.dosCompatibility, 0);
    EXPECT_EQ(options.backupDataFile, 1);
    EXPECT_EQ(options.reserved, 9) << "the reserved byte is never touched";
}

TEST_F(QtDialogsTest, SaveConfirmationStaysOpenOnEsc)
{
    ScriptedUser user;
    user.then([](OpenWindow& w) {
        EXPECT_EQ(w.itemText(1025), "Save data file?");
        screenshot(w, "save");
        w.pressEsc();
        EXPECT_TRUE(w.isOpen()) << "Esc's DID_CANCEL is ignored";
        w.closeWindow();
        EXPECT_TRUE(w.isOpen()) << "so is the close box's";
        w.click(1056);
    });
    EXPECT_EQ(open(tw::FILEDLGPROC, tw::kSaveDialog), 0u);

    user.then([](OpenWindow& w) { w.pressEnter(); });
    EXPECT_EQ(open(tw::FILEDLGPROC, tw::kSaveDialog), 1u) << "Enter is Save";
}

TEST_F(QtDialogsTest, AboutClosesWithOneHoweverItIsLeft)
{
    ScriptedUser user;
    user.then([](OpenWindow& w) {
        screenshot(w, "about");
        w.pressEsc();
    });
    user.then([](OpenWindow& w) { w.pressEnter(); });
    user.then([](OpenWindow& w) { w.click(1); });
    for (const char* how : {"Esc", "Enter", "OK"})
        EXPECT_EQ(open(tw::ABOUTDLGPROC, tw::kAboutDialog), 1u) << how;
}

} // namespace
