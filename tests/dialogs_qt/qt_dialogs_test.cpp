// SPDX-License-Identifier: MIT
// The four dialogs as the user meets them: the real Qt dialogs built from
// the program's templates, driven by a scripted user. With
// TICKWISE_SCREENSHOT_DIR set, each dialog is also saved there as a picture.
#include "platform_qt/scripted_user.h"

#include "dialogs/dialogs.h"
#include "events/event.h"
#include "events/options.h"
#include "platform/pm_win.h"
#include "resources/dialog_ids.h"
#include "support/recorder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScreen>
#include <QEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using twtest::OpenWindow;
using twtest::ScriptedUser;
namespace ids = tw::resources;
using tw::DateTime;

// Short for the table rows below; a date field holding it shows as "*".
constexpr std::int32_t W = tw::kWildcard;

class QtDialogsTest : public ::testing::Test {
protected:
    // Pins the time for each test, so that events made without explicit fields do not depend on
    // the day the tests run.
    void SetUp() override { twtest::setClock(1996, 3, 7, 12, 0, 0); }
    // Qt carries out deleteLater only from an event loop, and none is running once a test's
    // dialogs have closed. Sending the deferred deletions here keeps widgets of one test from
    // lingering into the next.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// Runs the dialog to its end and returns the value it was dismissed with. The call blocks while
// the dialog is open, so the ScriptedUser needs its script beforehand, and each script has to
// close the dialog or the call does not return.
ULONG open(PFNWP procedure, ULONG templateId, void* data = nullptr)
{
    return WinDlgBox(HWND_DESKTOP, NULLHANDLE, procedure, NULLHANDLE, templateId, data);
}

void screenshot(OpenWindow& w, const char* name)
{
    const char* dir = std::getenv("TICKWISE_SCREENSHOT_DIR");
    // An unset and an empty variable both mean no pictures, so an ordinary run writes no files.
    if (dir == nullptr || *dir == '\0')
        return;
    // The folder has to exist already, because saving a pixmap does not create it. A failed save
    // fails the test but lets the script go on and close the dialog.
    EXPECT_TRUE(w.widget()->grab().save(QString::fromUtf8(dir) + "/" + name + ".png")) << name;
}

TEST_F(QtDialogsTest, EditOpensOnTheEventAndEnterIsChange)
{
    tw::Event event;
    // The arguments run from the second up to the year, with the month counted from 0 and the year
    // from 1900: 0, 30, 9, 25, 11, 96 is 25 December 1996, 9:30:00.
    event.deadline = DateTime(0, 30, 9, 25, 11, 96);
    event.delay = 90;
    event.song = 5;
    event.message = "Dentist";
    ScriptedUser user;
    user.then([](OpenWindow& w) {
        EXPECT_EQ(w.shownText(ids::edit::kHour).toStdString(), "9");
        EXPECT_EQ(w.shownText(ids::edit::kMinute).toStdString(), "30");
        EXPECT_EQ(w.shownText(ids::edit::kDay).toStdString(), "25");
        EXPECT_EQ(w.shownText(ids::edit::kMonth).toStdString(), "Dec");
        EXPECT_EQ(w.shownText(ids::edit::kYear).toStdString(), "1996");
        EXPECT_EQ(w.shownText(ids::edit::kAdvanceMinutes).toStdString(), "1") << "1 minute, off the five-minute steps";
        EXPECT_EQ(w.shownText(ids::edit::kAdvanceSeconds).toStdString(), "30");
        EXPECT_EQ(w.shownText(ids::edit::kSong).toStdString(), "Dixie");
        EXPECT_EQ(w.itemText(ids::edit::kMessage), "Dentist");
        EXPECT_EQ(w.focusedId(), ids::edit::kHour) << "the first tab stop is the deadline hour";
        screenshot(w, "edit");
        // One step takes the hour from 9 to 10, the only part of the deadline that may differ
        // afterwards.
        w.spinUp(ids::edit::kHour);
        w.replaceText(ids::edit::kMessage, "Call the dentist");
        w.pressEnter();
    });
    EXPECT_EQ(open(tw::EDITDLGPROC, tw::kEditDialog, &event), tw::kEditChanged);
    EXPECT_EQ(event.deadline, DateTime(0, 30, 10, 25, 11, 96));
    EXPECT_EQ(event.delay, 90u) << "the advance warning was not touched";
    EXPECT_EQ(event.song, 5);
    EXPECT_EQ(event.message, "Call the dentist");
}

// Takes the delay in seconds and the song by its number, and sets every field that expectSameEvent
// compares.
tw::Event makeEvent(DateTime deadline, std::uint32_t delay, std::int32_t song, std::string_view message)
{
    tw::Event e;
    e.deadline = deadline;
    e.delay = delay;
    e.song = song;
    e.message = message;
    return e;
}

// Compares field by field, so that a failure names the field that changed. The checks do not stop
// at the first difference, so one run shows all of them.
void expectSameEvent(const tw::Event& actual, const tw::Event& expected)
{
    EXPECT_EQ(actual.deadline.day, expected.deadline.day);
    EXPECT_EQ(actual.deadline.month, expected.deadline.month);
    EXPECT_EQ(actual.deadline.year, expected.deadline.year);
    EXPECT_EQ(actual.deadline.hour, expected.deadline.hour);
    EXPECT_EQ(actual.deadline.min, expected.deadline.min);
    EXPECT_EQ(actual.deadline.sec, expected.deadline.sec);
    EXPECT_EQ(actual.delay, expected.delay);
    EXPECT_EQ(actual.song, expected.song);
    EXPECT_EQ(actual.message, expected.message);
}

// The spin buttons as the tables below list what they show: day, month,
// year, hour, minute, second, advance days, hours, minutes, seconds, song.
constexpr USHORT kSpins[] = {
    ids::edit::kDay,    ids::edit::kMonth,       ids::edit::kYear,          ids::edit::kHour,
    ids::edit::kMinute, ids::edit::kSecond,      ids::edit::kAdvanceDays,   ids::edit::kAdvanceHours,
    ids::edit::kAdvanceMinutes, ids::edit::kAdvanceSeconds, ids::edit::kSong,
};

// Change with nothing changed gives the Event back field by field, whether
// the user goes straight to Change or moves the focus through every control
// first; a value its list lacks shows as its own plain text.
TEST_F(QtDialogsTest, EditUntouchedChangeGivesBackEveryField)
{
    struct Case {
        const char* why;
        tw::Event event;
        std::vector<std::string> shown;
        const char* picture = nullptr; // saved as TICKWISE_SCREENSHOT_DIR/picture.png
    };
    // The expected texts follow kSpins, day first, while DateTime starts with the second. The
    // delay is split over four fields: 267025 seconds are 3 days (259200), 2 hours (7200), 10
    // minutes (600) and 25 seconds. The all-ones delay shows "*" in all four. The last two rows
    // are about the message, which must come back byte for byte, with its length, 8-bit characters
    // and outer blanks kept.
    const Case cases[] = {
        {"values the lists hold", makeEvent(DateTime(55, 5, 23, 31, 11, 199), 267025, 11, "Dentist"),
         {"31", "Dec", "2099", "23", "5", "55", "3", "2", "10", "25", "Wedding"}},
        {"wildcards throughout", makeEvent(DateTime(W, W, W, W, W, W), 259200, 0, ""),
         {"*", "*", "*", "*", "*", "*", "3", "0", "0", "0", "None"}},
        {"a one-off event of 1985", makeEvent(DateTime(0, 0, 12, 4, 6, 85), 259200, 2, "Party"),
         {"4", "Jul", "1985", "12", "0", "0", "3", "0", "0", "0", "Birthday"}},
        {"1990, whose index is the wildcard's", makeEvent(DateTime(0, 0, 23, 25, 11, 90), 259200, 0, "x"),
         {"25", "Dec", "1990", "23", "0", "0", "3", "0", "0", "0", "None"}},
        {"2100, past the list", makeEvent(DateTime(W, W, W, 1, 0, 200), 259200, 0, "x"),
         {"1", "Jan", "2100", "*", "*", "*", "3", "0", "0", "0", "None"}},
        {"minute 37, second 59, hour 24, day 0, month 13", makeEvent(DateTime(59, 37, 24, 0, 12, 96), 0, 0, "x"),
         {"0", "13", "1996", "24", "37", "59", "0", "0", "0", "0", "None"}},
        {"everything off the lists at once", makeEvent(DateTime(59, 37, 24, 0, 12, 85), 60 * 86400 + 90, 14, "Old"),
         {"0", "13", "1985", "24", "37", "59", "60", "0", "1", "30", "14"}, "edit-out-of-list"},
        {"a 60-day warning", makeEvent(DateTime(W, W, W, W, W, W), 60 * 86400, 0, "x"),
         {"*", "*", "*", "*", "*", "*", "60", "0", "0", "0", "None"}},
        {"90 seconds of warning", makeEvent(DateTime(W, W, W, W, W, W), 90, 0, "x"),
         {"*", "*", "*", "*", "*", "*", "0", "0", "1", "30", "None"}},
        {"the \"*\" warning", makeEvent(DateTime(W, W, W, W, W, W), 0xFFFFFFFFu, 0, "x"),
         {"*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "None"}},
        {"song 14", makeEvent(DateTime(W, W, W, W, W, W), 259200, 14, "x"),
         {"*", "*", "*", "*", "*", "*", "3", "0", "0", "0", "14"}},
        {"31 February, through the day-list rule", makeEvent(DateTime(0, 0, 0, 31, 1, 97), 259200, 0, "x"),
         {"31", "Feb", "1997", "0", "0", "0", "3", "0", "0", "0", "None"}},
        {"a message of 99 bytes", makeEvent(DateTime(W, W, W, W, W, W), 259200, 0, std::string(99, 'm')),
         {"*", "*", "*", "*", "*", "*", "3", "0", "0", "0", "None"}},
        {"a message in an 8-bit code page, blanks around it",
         makeEvent(DateTime(W, W, W, W, W, W), 259200, 0, "  Caf\x82 \xAB au lait\xBB  "),
         {"*", "*", "*", "*", "*", "*", "3", "0", "0", "0", "None"}},
    };
    for (const Case& c : cases) {
        for (bool tabThrough : {false, true}) {
            SCOPED_TRACE(std::string(c.why) + (tabThrough ? ", the focus through every control" : ", Enter"));
            // A fresh copy for each pass, because Change writes into the event it was given;
            // c.event stays as the yardstick.
            tw::Event event = c.event;
            ScriptedUser user;
            user.then([&](OpenWindow& w) {
                std::vector<std::string> shown;
                for (USHORT id : kSpins) {
                    shown.push_back(w.shownText(id).toStdString());
                    EXPECT_EQ(w.itemText(id), shown.back()) << id << ": what the dialog reads is what shows";
                }
                EXPECT_EQ(shown, c.shown);
                // Both passes would write the same file name, so only the first takes the picture.
                if (c.picture != nullptr && !tabThrough)
                    screenshot(w, c.picture);
                if (tabThrough) {
                    // The focus starts on the hour. The eleven spin buttons and the message make
                    // twelve stops, so the twelfth Tab lands on Change.
                    for (int i = 0; i < 12; ++i) // hour ... song, then Change
                        w.pressTab();
                    EXPECT_EQ(w.focusedId(), ids::edit::kChange);
                    // The fields are read a second time because leaving one can make the dialog
                    // act: the month and the year losing the focus rebuild the day list, which
                    // must not alter a value the user never changed.
                    shown.clear();
                    for (USHORT id : kSpins)
                        shown.push_back(w.shownText(id).toStdString());
                    EXPECT_EQ(shown, c.shown) << "the focus passing changes nothing shown";
                }
                w.pressEnter();
            });
            EXPECT_EQ(open(tw::EDITDLGPROC, tw::kEditDialog, &event), tw::kEditChanged);
            expectSameEvent(event, c.event);
        }
    }
}

// Typed text is taken only when it names an entry; refused, the field shows
// its value again when it loses the focus, and Change stores that value.
TEST_F(QtDialogsTest, EditTypedTextIsTakenOnlyWhenItNamesAnEntry)
{
    struct Case {
        const char* why;
        USHORT id;
        const char* typed;
        bool leave;        // Tab away before Enter
        const char* shown; // after leaving
        tw::Event stored;
    };
    // The year 1985, the 60 days and song 14 are all missing from their lists, so a refused text
    // has to fall back to the opened value itself and not to some entry of the list.
    const tw::Event opened = makeEvent(DateTime(0, 0, 9, 4, 6, 85), 60 * 86400, 14, "x");
    // Builds an expected event from the opened one with a single change, so each row also checks
    // that no other field moved.
    const auto with = [&](auto change) {
        tw::Event e = opened;
        change(e);
        return e;
    };
    // Minutes go in steps of five, so 7 is refused and the field returns to 0, while 15 is taken.
    // Case does not matter when matching: "wedding" finds song 11 and the field then shows the
    // list's own spelling. Days replace the old count whole: 7 gives 7 * 86400 seconds with
    // nothing left of the 60.
    const Case cases[] = {
        {"7 is no minute entry", ids::edit::kMinute, "7", true, "0", opened},
        {"nor when Change reads it", ids::edit::kMinute, "7", false, nullptr, opened},
        {"15 is one", ids::edit::kMinute, "15", true, "15", with([](tw::Event& e) { e.deadline.min = 15; })},
        {"and counts on Enter too", ids::edit::kMinute, "15", false, nullptr, with([](tw::Event& e) { e.deadline.min = 15; })},
        {"refused over a year the list lacks", ids::edit::kYear, "abc", true, "1985", opened},
        {"1985 typed is still no entry", ids::edit::kYear, "1985", true, "1985", opened},
        {"1991 is an entry", ids::edit::kYear, "1991", true, "1991", with([](tw::Event& e) { e.deadline.year = 91; })},
        {"an entry in other case", ids::edit::kSong, "wedding", true, "Wedding", with([](tw::Event& e) { e.song = 11; })},
        {"7 days replace the 60", ids::edit::kAdvanceDays, "7", true, "7", with([](tw::Event& e) { e.delay = 7 * 86400; })},
        {"32 days are no entry", ids::edit::kAdvanceDays, "32", false, nullptr, opened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        tw::Event event = opened;
        ScriptedUser user;
        user.then([&](OpenWindow& w) {
            w.replaceText(c.id, QString::fromUtf8(c.typed));
            // `shown` is null in the rows that do not leave the field, so it may be compared only
            // inside this branch. Those rows check that Change reads typed text by the same rule
            // as a field losing the focus.
            if (c.leave) {
                w.pressTab();
                EXPECT_EQ(w.shownText(c.id).toStdString(), c.shown);
            }
            w.click(ids::edit::kChange);
        });
        EXPECT_EQ(open(tw::EDITDLGPROC, tw::kEditDialog, &event), tw::kEditChanged);
        expectSameEvent(event, c.stored);
    }
}

TEST_F(QtDialogsTest, EditDayListLeavesADayNobodyTouched)
{
    // 31 February 1997: the month and the year losing the focus cut the day
    // list to 28 days, but the day nobody touched stays as it was.
    tw::Event event = makeEvent(DateTime(0, 0, 0, 31, 1, 97), 259200, 0, "x");
    ScriptedUser user;
    user.then([](OpenWindow& w) {
        w.click(ids::edit::kMonth);
        // The first Tab takes the focus from the month to the year, the second takes it from the
        // year, so both cut the day list before the day is checked.
        w.pressTab();
        w.pressTab();
        EXPECT_EQ(w.shownText(ids::edit::kDay).toStdString(), "31");
        w.pressEnter();
    });
    EXPECT_EQ(open(tw::EDITDLGPROC, tw::kEditDialog, &event), tw::kEditChanged);
    EXPECT_EQ(event.deadline.day, 31);

    // A day the user picked follows the list: 30 moves to its end, 28.
    user.then([](OpenWindow& w) {
        // The event still holds day 31, and this step down to 30 makes it a day the user picked.
        // February 1997 has 28 days, so the month losing the focus now pulls it to 28, and Change
        // stores that.
        w.spinDown(ids::edit::kDay);
        w.click(ids::edit::kMonth);
        w.pressTab();
        EXPECT_EQ(w.shownText(ids::edit::kDay).toStdString(), "28");
        w.pressEnter();
    });
    EXPECT_EQ(open(tw::EDITDLGPROC, tw::kEditDialog, &event), tw::kEditChanged);
    EXPECT_EQ(event.deadline.day, 28);
}

// The Sound field shows each song's name from its start, whole in its
// tooltip, whether the dialog opens on the song or the user spins to it.
TEST_F(QtDialogsTest, EditSoundFieldShowsTheStartOfEachName)
{
    // In the order of the song numbers, so names[2] is the song the event below opens on.
    const char* const names[] = {"None", "Alarm", "Birthday", "DaTaDa", "Death", "Dixie",
                                 "FurElise", "JingleBells", "March", "Morning", "Taps", "Wedding"};
    tw::Event event = makeEvent(DateTime(W, W, W, W, W, W), 259200, 2, "Happy birthday");
    ScriptedUser user;
    user.then([&](OpenWindow& w) {
        QLineEdit* sound = w.field(ids::edit::kSong);
        ASSERT_NE(sound, nullptr);
        screenshot(w, "edit-birthday");
        // Starts at the opening song and visits all twelve once. The modulo follows the spin
        // button round its end: n = 11 is "Wedding", n = 12 is "None" again and n = 13 is "Alarm".
        for (int n = 2; n < 2 + 12; ++n) {
            const char* name = names[n % 12];
            SCOPED_TRACE(name);
            EXPECT_EQ(sound->text().toStdString(), name);
            EXPECT_EQ(sound->cursorPosition(), 0) << "the field scrolls to its cursor";
            EXPECT_EQ(w.control(ids::edit::kSong)->toolTip().toStdString(), name);
            if (std::string_view(name) == "JingleBells")
                screenshot(w, "edit-jinglebells"); // the longest name, spun to
            // Steps after the checks, so the first pass sees the song as the dialog opened on it
            // and the later ones see it spun to.
            w.spinUp(ids::edit::kSong);
        }
        w.pressEsc();
    });
    EXPECT_EQ(open(tw::EDITDLGPROC, tw::kEditDialog, &event), 0u);
}

TEST_F(QtDialogsTest, EditMonthLosingTheFocusCutsTheDayList)
{
    tw::Event event;
    event.deadline = DateTime(W, W, W, 1, 1, 97); // 1 February 1997
    ScriptedUser user;
    user.then([](OpenWindow& w) {
        // Down from "*" wraps round to the list's last day.
        w.spinDown(ids::edit::kDay, 2); // "1", "*", then the last
        EXPECT_EQ(w.shownText(ids::edit::kDay).toStdString(), "31") << "the list opens whole, whatever the month";
        // Parks the day on "*", which no month can cut away, so the next step down lands on
        // whatever the list's last day is. The day goes from 1 to "*", 31, "*" and then 28.
        w.spinUp(ids::edit::kDay); // back to "*"
        // Zero steps move the focus without changing the month, so it stays February.
        w.spinUp(ids::edit::kMonth, 0); // the month takes the focus...
        w.pressTab();     // ...and loses it
        w.spinDown(ids::edit::kDay);
        EXPECT_EQ(w.shownText(ids::edit::kDay).toStdString(), "28") << "February 1997";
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
        // Both a spin button and the text are changed, so Esc has something to throw away in each
        // kind of field.
        w.spinUp(ids::edit::kHour, 3);
        w.replaceText(ids::edit::kMessage, "typed");
        w.pressEsc();
    });
    EXPECT_EQ(open(tw::EDITDLGPROC, tw::kEditDialog, &event), 0u);
    EXPECT_EQ(event.message, "unchanged");
    // The hour was never set here, so it still holds the wildcard a new event starts with.
    EXPECT_EQ(event.deadline.hour, W);

    tw::Options options;
    options.reserved = 9;
    options.enableSound = 1;
    user.then([](OpenWindow& w) {
        // The box opens checked, so this click clears it; the flag must still be 1 after Esc.
        w.click(ids::options::kEnableSound);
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
        EXPECT_EQ(w.checkState(ids::options::kDosCompatibility), 1);
        EXPECT_EQ(w.checkState(ids::options::kBackupDataFile), 1);
        EXPECT_EQ(w.checkState(ids::options::kEnableSound), 0);
        EXPECT_EQ(w.focusedId(), ids::options::kDosCompatibility) << "the first tab stop";
        screenshot(w, "options");
        // One box goes on and another off, while the backup box is left alone, so the checks below
        // cover a set, a cleared and an untouched flag. The focus is on a check box when Enter
        // comes, and Enter still means Save.
        w.click(ids::options::kEnableSound); // Enable Sound on
        w.click(ids::options::kDosCompatibility); // DOS compatibility off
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
        EXPECT_EQ(w.itemText(ids::save::kQuestion), "Save data file?");
        screenshot(w, "save");
        w.pressEsc();
        EXPECT_TRUE(w.isOpen()) << "Esc's DID_CANCEL is ignored";
        w.closeWindow();
        EXPECT_TRUE(w.isOpen()) << "so is the close box's";
        // Neither Esc nor the close box ends this dialog, so the script has to press its own
        // Cancel button for open to return 0.
        w.click(ids::save::kCancel);
    });
    EXPECT_EQ(open(tw::FILEDLGPROC, tw::kSaveDialog), 0u);

    // The same user takes a second script for the next opening.
    user.then([](OpenWindow& w) { w.pressEnter(); });
    EXPECT_EQ(open(tw::FILEDLGPROC, tw::kSaveDialog), 1u) << "Enter is Save";
}

TEST_F(QtDialogsTest, AboutClosesWithOneHoweverItIsLeft)
{
    ScriptedUser user;
    // Three scripts are queued before the first opening, and each opening uses up one, in order.
    // The labels in the loop below only name the way out in a failure, so they must stay in the
    // same order as the scripts.
    user.then([](OpenWindow& w) {
        screenshot(w, "about");
        w.pressEsc();
    });
    user.then([](OpenWindow& w) { w.pressEnter(); });
    user.then([](OpenWindow& w) { w.click(1); });
    for (const char* how : {"Esc", "Enter", "OK"})
        EXPECT_EQ(open(tw::ABOUTDLGPROC, tw::kAboutDialog), 1u) << how;
}

// With a large default font the Edit dialog would reach below the screen:
// it takes a smaller font instead, and every control lies inside it, on
// the screen.
TEST_F(QtDialogsTest, EditDialogInALargeFontStaysInsideTheScreen)
{
    const QFont before = QApplication::font();
    // The font belongs to the whole application, so it has to be put back for the tests that
    // follow. The destructor does this however the test is left.
    struct Restore {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{before};
    QFont large(QStringLiteral("DejaVu Sans"));
    large.setPointSize(26); // in it the dialog would reach below the screen (800 pixels high)
    // Set before the dialog is opened, since the dialog picks its size and font from the default
    // while it is being built.
    QApplication::setFont(large);
    tw::Event event;
    ScriptedUser user;
    user.then([&](OpenWindow& w) {
        const QRect screen = w.widget()->screen()->availableGeometry();
        // The frame geometry includes the title bar and the borders, so the whole window has to
        // fit and not just its contents.
        const QRect dialog = w.widget()->frameGeometry();
        EXPECT_TRUE(screen.contains(dialog)) << "the dialog at " << dialog.x() << "," << dialog.y() << " "
                                             << dialog.width() << "x" << dialog.height() << " on a screen of "
                                             << screen.width() << "x" << screen.height();
        EXPECT_LT(w.widget()->font().pointSizeF(), 26.0) << "a smaller font than the default";
        // The two bounds work together: below 26 shows that the font was reduced, at least 20 that
        // it was not cut further than the screen demands.
        EXPECT_GE(w.widget()->font().pointSizeF(), 20.0) << "not smaller than it needs to be";
        for (USHORT id : {ids::edit::kMessage, ids::edit::kSong, ids::edit::kChange, ids::edit::kCancel, ids::edit::kHelp}) {
            QWidget* control = w.control(id);
            ASSERT_NE(control, nullptr) << id;
            // A control's geometry is relative to its parent, so it is held against the dialog's
            // own rect, not against the screen coordinates used above.
            EXPECT_TRUE(w.widget()->rect().contains(control->geometry())) << "control " << id << " inside";
            // The controls must shrink together with the dialog; text left at 26 points would not
            // fit controls laid out for the smaller font.
            EXPECT_EQ(control->font().pointSizeF(), w.widget()->font().pointSizeF()) << "control " << id;
        }
        screenshot(w, "edit-large-font");
        w.pressEsc();
    });
    EXPECT_EQ(open(tw::EDITDLGPROC, tw::kEditDialog, &event), 0u);
}

} // namespace
