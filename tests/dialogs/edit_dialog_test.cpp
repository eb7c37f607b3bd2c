// SPDX-License-Identifier: MIT
// The event edit dialog on a fake dialog of core windows: what it tells its
// controls when it opens, what it writes back on Change, and the day list.
#include "fake_dialog.h"

#include "dialogs/dialogs.h"
#include "events/event.h"
#include "platform/pm_ctl.h"
#include "platform/pm_win.h"
#include "resources/dialog_ids.h"
#include "support/recorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace {

using twtest::FakeDialog;
using tw::DateTime;
using tw::Event;

// Drives the edit dialog's procedure through a FakeDialog and compares the messages it sends, the
// texts it shows and the Event it writes. A typical test fills an Event, passes its address to
// init, picks entries or types a message, sends Change or Cancel, and then looks at the Event, the
// log and the dismissals. The deadline lists hold "*" at index 0, so indexes and values differ by
// an offset: year 91 is index 1 and hour 0 is index 1. The advance and song lists have no wildcard
// and start at their zero entry.
constexpr std::int32_t W = tw::kWildcard;

using namespace tw::resources::edit;

// The spin buttons in the order the tables below list them.
constexpr ULONG kSpins[] = {kDay, kMonth, kYear, kHour, kMinute, kSecond,
                            kAdvanceDays, kAdvanceHours, kAdvanceMinutes, kAdvanceSeconds, kSong};

// The fixture holds no data of its own. Dialogs are built inside the tests, because several tests
// need a fresh one for each table row.
class EditDialogTest : public ::testing::Test {
protected:
    // GoogleTest runs this before each test body, so a clock set by one test does not carry over
    // into the next.
    void SetUp() override { twtest::setClock(1996, 3, 7, 12, 0, 0); }
};

// The defaults give an event with no song and an empty message, so a test names only the fields it
// is about. Callers pass the deadline as second, minute, hour, day, month, year, with months
// counted from 0 and years from 1900: DateTime(0, 30, 9, 25, 11, 94) is 25 December 1994, 9:30:00.
Event makeEvent(DateTime deadline, std::uint32_t delay, std::int32_t song = 0, std::string message = "")
{
    Event e;
    e.deadline = deadline;
    e.delay = delay;
    e.song = song;
    e.message = std::move(message);
    return e;
}

// Both ends are included when the step lands on them: numbers(0, 55, 5) gives the 12 entries "0",
// "5" to "55". A step of 0 would never end the loop.
std::vector<std::string> numbers(int from, int to, int step = 1)
{
    std::vector<std::string> out;
    for (int n = from; n <= to; n += step)
        out.push_back(std::to_string(n));
    return out;
}

// Takes the list by value, so a list used for several controls, such as the five-step one, keeps
// its own entries without the "*".
std::vector<std::string> withWildcard(std::vector<std::string> list)
{
    list.insert(list.begin(), "*");
    return list;
}

TEST_F(EditDialogTest, OpeningGivesListsTextThenSelectionsInOrder)
{
    // The procedure runs on the dialog's window, but the constructor does not open it: the
    // controls have no entries until init sends WM_INITDLG.
    FakeDialog dialog(tw::kEditDialog, tw::EDITDLGPROC);
    Event event = makeEvent(DateTime(0, 30, 9, 25, 11, 94), 3 * 86400 + 2 * 3600 + 10 * 60 + 25, 5, "Dentist");

    // FALSE from WM_INITDLG tells Presentation Manager that the procedure has not moved the focus
    // itself.
    EXPECT_EQ(LONGFROMMR(dialog.init(&event)), FALSE);

    // Lists must come before selections, since an index means nothing until its entries exist. The
    // selections follow from the Event: minute 30 is entry 30 / 5 + 1 = 7 behind the "*", hour 9
    // is 10 and year 94 is 94 - 90 = 4. The advance parts have no "*", so 10 minutes is entry 10 /
    // 5 = 2 and 25 seconds is entry 5.
    const std::vector<std::string> expected = {
        "513 SPBM_SETARRAY 32", "514 SPBM_SETARRAY 13", "515 SPBM_SETARRAY 110", "516 SPBM_SETARRAY 25",
        "517 SPBM_SETARRAY 13", "518 SPBM_SETARRAY 13", "529 SPBM_SETARRAY 32", "532 SPBM_SETARRAY 24",
        "533 SPBM_SETARRAY 12", "534 SPBM_SETARRAY 12",
        "544 EM_SETTEXTLIMIT 99", "544 text Dentist", // the limit comes before the text
        "560 SPBM_SETARRAY 12",
        "513 SPBM_SETCURRENTVALUE 25", "514 SPBM_SETCURRENTVALUE 12", "515 SPBM_SETCURRENTVALUE 4",
        "516 SPBM_SETCURRENTVALUE 10", "517 SPBM_SETCURRENTVALUE 7", "518 SPBM_SETCURRENTVALUE 1",
        "529 SPBM_SETCURRENTVALUE 3", "532 SPBM_SETCURRENTVALUE 2", "533 SPBM_SETCURRENTVALUE 2",
        "534 SPBM_SETCURRENTVALUE 5", "560 SPBM_SETCURRENTVALUE 5",
    };
    // The whole log is compared, so an extra message, a missing one or a changed order fails the
    // test, not only a wrong value.
    EXPECT_EQ(dialog.log(), expected);
    EXPECT_TRUE(dialog.dismissals().empty());
}

TEST_F(EditDialogTest, SpinButtonsGetTheFixedLists)
{
    FakeDialog dialog(tw::kEditDialog, tw::EDITDLGPROC);
    Event event;
    dialog.init(&event);

    // Shared by four controls: the deadline's minute and second put a "*" before it, while the
    // advance minute and second use it as it stands.
    const std::vector<std::string> fives = numbers(0, 55, 5);
    const struct {
        ULONG id;
        std::vector<std::string> entries;
    } cases[] = {
        {kDay, withWildcard(numbers(1, 31))},
        {kMonth, {"*", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}},
        {kYear, withWildcard(numbers(1991, 2099))},
        {kHour, withWildcard(numbers(0, 23))},
        {kMinute, withWildcard(fives)},
        {kSecond, withWildcard(fives)},
        {kAdvanceDays, numbers(0, 31)},
        {kAdvanceHours, numbers(0, 23)},
        {kAdvanceMinutes, fives},
        {kAdvanceSeconds, fives},
        {kSong, {"None", "Alarm", "Birthday", "DaTaDa", "Death", "Dixie", "FurElise", "JingleBells", "March",
                 "Morning", "Taps", "Wedding"}},
    };
    // The number streamed after the check names the failing control, as the comparison alone would
    // show only two lists.
    for (const auto& c : cases)
        EXPECT_EQ(dialog.item(c.id).entries, c.entries) << "control " << c.id;
}

// Opening shows each field's entry, or the field's own value as plain text
// when its list lacks it; Change with nothing touched gives back the Event
// exactly.
TEST_F(EditDialogTest, OpenThenChangeUntouched)
{
    // One row is a full round trip: the Event to open with and the eleven texts it must show. The
    // stored result needs no column because it must equal the input.
    struct Case {
        const char* why;
        DateTime deadline;
        std::uint32_t delay;
        std::int32_t song;
        // Shown by day, month, year, hour, minute, second, the four
        // advance spin buttons and the song.
        std::vector<std::string> shown;
    };
    // The rows cover listed values, wildcards and values with no entry. Unlisted values are still
    // shown in the user's terms, month + 1 and year + 1900, so month 12 reads "13" and year 90
    // reads "1990". The extreme row needs more than 32 bits for this: INT32_MAX + 1 must read
    // "2147483648". A delay of 0x80000000 is split as a signed number: -2147483648 seconds is
    // -24855 days, -3 hours, -14 minutes and -8 seconds.
    const Case cases[] = {
        {"all six wildcards open as \"*\"", DateTime(W, W, W, W, W, W), 259200, 0,
         {"*", "*", "*", "*", "*", "*", "3", "0", "0", "0", "None"}},
        {"the default delay is 3 days and nothing else", DateTime(0, 0, 0, 7, 2, 96), tw::kDefaultDelay, 1,
         {"7", "Mar", "1996", "0", "0", "0", "3", "0", "0", "0", "Alarm"}},
        {"3 days 2 hours 10 minutes 25 seconds", DateTime(W, W, W, 31, 11, 110), 267025, 11,
         {"31", "Dec", "2010", "*", "*", "*", "3", "2", "10", "25", "Wedding"}},
        {"the lists' last entries", DateTime(55, 55, 23, 31, 11, 199), 31 * 86400 + 23 * 3600 + 55 * 60 + 55, 11,
         {"31", "Dec", "2099", "23", "55", "55", "31", "23", "55", "55", "Wedding"}},
        {"hour 19 shows \"19\", not a neighbour", DateTime(W, W, 19, W, W, W), 259200, 0,
         {"*", "*", "*", "19", "*", "*", "3", "0", "0", "0", "None"}},
        {"31 February opens with the whole day list", DateTime(0, 0, 0, 31, 1, 97), 0, 0,
         {"31", "Feb", "1997", "0", "0", "0", "0", "0", "0", "0", "None"}},
        {"minute 37 and second 59 are off the five-step lists", DateTime(59, 37, 8, 1, 0, 100), 0, 0,
         {"1", "Jan", "2000", "8", "37", "59", "0", "0", "0", "0", "None"}},
        {"1990 would be index 0, the wildcard", DateTime(0, 0, 23, 25, 11, 90), 259200, 0,
         {"25", "Dec", "1990", "23", "0", "0", "3", "0", "0", "0", "None"}},
        {"1985, before the list, as the file header allows", DateTime(0, 0, 12, 4, 6, 85), 259200, 0,
         {"4", "Jul", "1985", "12", "0", "0", "3", "0", "0", "0", "None"}},
        {"2100, after the list", DateTime(W, W, W, 1, 0, 200), 259200, 0,
         {"1", "Jan", "2100", "*", "*", "*", "3", "0", "0", "0", "None"}},
        {"day 0, month 13, hour 24, minute 60 and second -5", DateTime(-5, 60, 24, 0, 12, 96), 259200, 0,
         {"0", "13", "1996", "24", "60", "-5", "3", "0", "0", "0", "None"}},
        {"extreme fields", DateTime(W, W, INT32_MAX, W, INT32_MAX, INT32_MIN), 259200, 0,
         {"*", "2147483648", "-2147481748", "2147483647", "*", "*", "3", "0", "0", "0", "None"}},
        {"90 seconds: 1 minute is off the five-step list", DateTime(W, W, W, W, W, 91), 90, 3,
         {"*", "*", "1991", "*", "*", "*", "0", "0", "1", "30", "DaTaDa"}},
        {"a 60-day warning", DateTime(W, W, W, W, W, W), 60 * 86400, 0,
         {"*", "*", "*", "*", "*", "*", "60", "0", "0", "0", "None"}},
        {"the data file's \"*\" warning", DateTime(W, W, W, W, W, W), 0xFFFFFFFFu, 0,
         {"*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "None"}},
        {"a warning of 2^31 seconds, written negative in the file", DateTime(W, W, W, W, W, W), 0x80000000u, 0,
         {"*", "*", "*", "*", "*", "*", "-24855", "-3", "-14", "-8", "None"}},
        {"song 14, past the song table", DateTime(W, W, W, W, W, W), 259200, 14,
         {"*", "*", "*", "*", "*", "*", "3", "0", "0", "0", "14"}},
        {"a negative song", DateTime(W, W, W, W, W, W), 259200, -1,
         {"*", "*", "*", "*", "*", "*", "3", "0", "0", "0", "-1"}},
    };
    // Each row gets its own dialog, whose constructor clears the recorded controls, log and
    // dismissals, so a row cannot see the messages of the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FakeDialog dialog(tw::kEditDialog, tw::EDITDLGPROC);
        Event event = makeEvent(c.deadline, c.delay, c.song, "keep me");
        dialog.init(&event);
        std::vector<std::string> shown;
        // Reads the window text, not the selected index, because a value such as minute 37 has no
        // index in its list and exists only as text.
        for (ULONG id : kSpins)
            shown.push_back(dialog.text(id));
        EXPECT_EQ(shown, c.shown);

        // Nothing was picked, so the spin buttons report the index the dialog last set. An index
        // alone could not bring back minute 37 or year 85, and the checks below demand those exact
        // values.
        EXPECT_EQ(LONGFROMMR(dialog.command(kChange)), 0u);
        EXPECT_EQ(event.deadline, c.deadline);
        EXPECT_EQ(event.delay, c.delay);
        EXPECT_EQ(event.song, c.song);
        EXPECT_EQ(event.message, "keep me");
        // The list has one element, so this also checks that Change ends the dialog once and not
        // twice.
        EXPECT_EQ(dialog.dismissals(), std::vector<ULONG>{tw::kEditChanged});
    }
}

TEST_F(EditDialogTest, ChangeReadsTheControlsInOrderAndEndsWith592)
{
    // The Change button and DID_OK, the id Presentation Manager sends for Enter, must behave
    // alike, so both run against the same expected log.
    for (USHORT id : {kChange, USHORT{DID_OK}}) {
        SCOPED_TRACE(id);
        FakeDialog dialog(tw::kEditDialog, tw::EDITDLGPROC);
        Event event;
        dialog.init(&event);
        // Drops the messages of the opening, leaving only what Change itself causes.
        dialog.clearLog();
        dialog.command(id);
        // The reading order differs from the opening order: hour, minute and second come first,
        // then day, month and year, then the advance parts and the song. The dismissal is last
        // because the values have to be read while the dialog is still up.
        const std::vector<std::string> expected = {
            "516 SPBM_QUERYVALUE 0", "517 SPBM_QUERYVALUE 0", "518 SPBM_QUERYVALUE 0", "513 SPBM_QUERYVALUE 0",
            "514 SPBM_QUERYVALUE 0", "515 SPBM_QUERYVALUE 0", "529 SPBM_QUERYVALUE 0", "532 SPBM_QUERYVALUE 0",
            "533 SPBM_QUERYVALUE 0", "534 SPBM_QUERYVALUE 0", "560 SPBM_QUERYVALUE 0", "dismiss 592",
        };
        EXPECT_EQ(dialog.log(), expected);
    }
}

// The user picks entries; Change maps each index to its value.
TEST_F(EditDialogTest, ChangeStoresThePickedEntries)
{
    FakeDialog dialog(tw::kEditDialog, tw::EDITDLGPROC);
    // The starting values differ from the picks in every deadline field, so a field that Change
    // failed to store would show up as a leftover 10 or 100.
    Event event = makeEvent(DateTime(10, 10, 10, 10, 10, 100), 0, 0);
    dialog.init(&event);
    const struct {
        ULONG id;
        LONG index;
    } picks[] = {
        {kDay, 0},          // "*"
        {kMonth, 12},       // "Dec"
        {kYear, 1},         // "1991"
        {kHour, 1},         // "0", not the wildcard
        {kMinute, 12},      // "55"
        {kSecond, 0},       // "*"
        {kAdvanceDays, 31},     // 31 days
        {kAdvanceHours, 23},    // 23 hours
        {kAdvanceMinutes, 11},  // 55 minutes
        {kAdvanceSeconds, 1},   // 5 seconds
        {kSong, 10},        // "Taps"
    };
    // Picking goes through the entries, so it must follow init. An index without an entry is
    // reported as a test failure.
    for (const auto& p : picks)
        dialog.pick(p.id, p.index);
    dialog.command(kChange);
    // Traced back from the picks: minute index 12 is (12 - 1) * 5 = 55, hour index 1 is 0, month
    // index 12 is 11 and year index 1 is 91. Day and second at index 0 become the wildcard.
    EXPECT_EQ(event.deadline, DateTime(W, 55, 0, W, 11, 91));
    EXPECT_EQ(event.delay, 31u * 86400 + 23 * 3600 + 55 * 60 + 5);
    EXPECT_EQ(event.song, 10);

    // The year's last entry, and an hour in the evening.
    dialog.pick(kYear, 20);
    // The same dialog can take a second Change because the fake desktop only records a dismissal
    // and leaves the windows in place. Year index 20 is 90 + 20 = 110, and hour index 20 is 19.
    dialog.pick(kHour, 20);
    dialog.command(kChange);
    EXPECT_EQ(event.deadline.year, 110);
    EXPECT_EQ(event.deadline.hour, 19);
}

// A picked entry replaces a value its list lacks; the advance parts the user
// left alone keep their share of the delay.
TEST_F(EditDialogTest, ChangeMixesPickedEntriesWithUntouchedValues)
{
    // Each row opens an Event, picks one entry in one control and states the whole deadline and
    // delay expected afterwards, so a change to a neighbouring field is caught too.
    struct Case {
        const char* why;
        DateTime deadline;
        std::uint32_t delay;
        ULONG picked;
        LONG index;
        DateTime storedDeadline;
        std::uint32_t storedDelay;
    };
    // Minute index 9 is (9 - 1) * 5 = 40. For 90 seconds the dialog holds 1 minute and 30 seconds,
    // so picking 35 gives 60 + 35 = 95. In the last row the parts left are -3 hours, -14 minutes
    // and -8 seconds, together -11648, which wraps to 4294955648 in the unsigned delay.
    const Case cases[] = {
        {"1985 picked to 1991", DateTime(0, 37, 9, 4, 6, 85), 90, kYear, 1, DateTime(0, 37, 9, 4, 6, 91), 90},
        {"minute 37 picked to 40", DateTime(0, 37, 9, 4, 6, 85), 90, kMinute, 9, DateTime(0, 40, 9, 4, 6, 85), 90},
        {"month 13 picked to \"*\"", DateTime(0, 0, 0, 1, 12, 96), 0, kMonth, 0, DateTime(0, 0, 0, 1, W, 96), 0},
        {"90 seconds: the seconds picked to 35 keep the minute", DateTime(W, W, W, W, W, W), 90, kAdvanceSeconds, 7,
         DateTime(W, W, W, W, W, W), 60 + 35},
        {"60 days: an hour added keeps the 60 days", DateTime(W, W, W, W, W, W), 60 * 86400, kAdvanceHours, 1,
         DateTime(W, W, W, W, W, W), 60 * 86400 + 3600},
        {"\"*\": picking 2 days leaves the other parts at 0", DateTime(W, W, W, W, W, W), 0xFFFFFFFFu, kAdvanceDays, 2,
         DateTime(W, W, W, W, W, W), 2 * 86400},
        {"2^31 seconds: days picked to 0 keep the negative rest", DateTime(W, W, W, W, W, W), 0x80000000u, kAdvanceDays,
         0, DateTime(W, W, W, W, W, W), static_cast<std::uint32_t>(-(3 * 3600 + 14 * 60 + 8))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FakeDialog dialog(tw::kEditDialog, tw::EDITDLGPROC);
        // Song 14 has no entry in the list, so each row also checks that picking something else
        // leaves an unlisted song as it was.
        Event event = makeEvent(c.deadline, c.delay, 14);
        dialog.init(&event);
        dialog.pick(c.picked, c.index);
        dialog.command(kChange);
        EXPECT_EQ(event.deadline, c.storedDeadline);
        EXPECT_EQ(event.delay, c.storedDelay);
        EXPECT_EQ(event.song, 14);
    }
}

TEST_F(EditDialogTest, ChangeStoresAtMost99BytesOfTheMessage)
{
    // The limit counts bytes, but a cut must not split a UTF-8 character. With 98 letters and a
    // two-byte character the text has 100 bytes; cutting at 99 would leave half a character, so 98
    // bytes are stored. With 97 letters the same character ends at byte 99 and stays.
    const struct {
        const char* why;
        std::string typed;
        std::string stored;
    } cases[] = {
        {"an empty message", "", ""},
        {"99 bytes fit", std::string(99, 'a'), std::string(99, 'a')},
        {"100 bytes lose the last", std::string(99, 'a') + "z", std::string(99, 'a')},
        {"a two-byte character across the limit goes whole", std::string(98, 'a') + "\xC3\xA9",
         std::string(98, 'a')},
        {"a three-byte character across the limit goes whole", std::string(97, 'a') + "\xE2\x82\xAC",
         std::string(97, 'a')},
        {"a character that ends at the limit stays", std::string(97, 'a') + "\xC3\xA9",
         std::string(97, 'a') + "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FakeDialog dialog(tw::kEditDialog, tw::EDITDLGPROC);
        Event event = makeEvent(DateTime(), 0, 0, "old");
        dialog.init(&event);
        EXPECT_EQ(dialog.item(kMessage).textLimit, 99u);
        EXPECT_EQ(dialog.text(kMessage), "old");
        // Writes the window text directly and so goes past the control's text limit. That is how
        // more than 99 bytes can reach the dialog's own cut.
        dialog.setText(kMessage, c.typed);
        dialog.command(kChange);
        EXPECT_EQ(event.message, c.stored);
    }
}

TEST_F(EditDialogTest, DayListFollowsMonthAndYearWhenTheyLoseTheFocus)
{
    // The two indexes are what the spin buttons will report, not calendar values: month 2 is
    // February, and year 6 is 90 + 6 = 96, so 1996. The size includes the "*", which makes a
    // 29-day February 30 entries.
    struct Case {
        const char* why;
        USHORT from;
        USHORT notification;
        LONG monthIndex;
        LONG yearIndex;
        std::size_t days; // entries in the day list afterwards, "*" included
    };
    // The last three rows keep all 32 entries for different reasons: month 13 lies outside the
    // list, SPBN_CHANGE is not a loss of focus, and the day's own loss of focus must not rebuild
    // its list.
    const Case cases[] = {
        {"February 1996, a leap year", kMonth, SPBN_KILLFOCUS, 2, 6, 30},
        {"February 2000, a leap year", kYear, SPBN_KILLFOCUS, 2, 10, 30},
        {"February of any year may have 29 days", kMonth, SPBN_KILLFOCUS, 2, 0, 30},
        {"February 1997", kYear, SPBN_KILLFOCUS, 2, 7, 29},
        {"February 1991, the first year", kMonth, SPBN_KILLFOCUS, 2, 1, 29},
        {"February 2028, a leap year", kYear, SPBN_KILLFOCUS, 2, 38, 30},
        {"February 2099, the last year", kYear, SPBN_KILLFOCUS, 2, 109, 29},
        {"April has 30 days", kMonth, SPBN_KILLFOCUS, 4, 7, 31},
        {"December has 31", kYear, SPBN_KILLFOCUS, 12, 3, 32},
        {"any month offers every day", kMonth, SPBN_KILLFOCUS, 0, 7, 32},
        {"an index past the month list counts as any month", kMonth, SPBN_KILLFOCUS, 13, 7, 32},
        {"a change of the month alone does nothing", kMonth, SPBN_CHANGE, 2, 7, 32},
        {"the day losing the focus does nothing", kDay, SPBN_KILLFOCUS, 2, 7, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FakeDialog dialog(tw::kEditDialog, tw::EDITDLGPROC);
        // Opening on 31 February shows that the list is not shortened at the start. Only the focus
        // change sent below may do that.
        Event event = makeEvent(DateTime(0, 0, 0, 31, 1, 97), 0); // opens on "31" "Feb" "1997"
        dialog.init(&event);
        EXPECT_EQ(dialog.item(kDay).entries.size(), 32u) << "the day list opens whole";
        // Sets the reported index directly instead of calling pick, which would fail the test for
        // index 13 because the month list has no such entry.
        dialog.item(kMonth).reportedIndex = c.monthIndex;
        dialog.item(kYear).reportedIndex = c.yearIndex;
        dialog.clearLog();

        EXPECT_EQ(LONGFROMMR(dialog.control(c.from, c.notification)), 0u);

        const auto& days = dialog.item(kDay).entries;
        // ASSERT leaves the test at once on a wrong size, so back() below is never called on an
        // empty list.
        ASSERT_EQ(days.size(), c.days);
        EXPECT_EQ(days.back(), std::to_string(c.days - 1));
        for (const std::string& line : dialog.log()) {
            // A shorter day list must arrive without a new selection, so the log may hold
            // SPBM_SETARRAY but not SPBM_SETCURRENTVALUE.
            EXPECT_EQ(line.find("SPBM_SETCURRENTVALUE"), std::string::npos) << "the day index is left alone";
            EXPECT_EQ(line.find("dismiss"), std::string::npos);
        }
    }
}

TEST_F(EditDialogTest, CancelWritesNothing)
{
    for (USHORT id : {kCancel, USHORT{DID_CANCEL}}) {
        SCOPED_TRACE(id);
        FakeDialog dialog(tw::kEditDialog, tw::EDITDLGPROC);
        Event event = makeEvent(DateTime(1, 2, 3, 4, 5, 96), 777, 4, "unchanged");
        // A full copy taken before the dialog sees the Event, to compare with after the cancel.
        const Event before = event;
        dialog.init(&event);
        // Gives each spin button an entry to report, so if Cancel did store the controls, the
        // Event would come out changed.
        for (ULONG spin : kSpins)
            dialog.item(spin).reportedIndex = 1;
        dialog.setText(kMessage, "typed but cancelled");
        dialog.clearLog();

        EXPECT_EQ(LONGFROMMR(dialog.command(id)), 0u);
        // Cancel ends the dialog with result 0, while Change ends it with kEditChanged. The caller
        // can tell them apart by that result.
        EXPECT_EQ(dialog.log(), std::vector<std::string>{"dismiss 0"}) << "nothing is even read";
        EXPECT_EQ(event.deadline, before.deadline);
        EXPECT_EQ(event.delay, before.delay);
        EXPECT_EQ(event.song, before.song);
        EXPECT_EQ(event.message, before.message);
    }
}

// The working copy outlives each opening: one without an Event shows the
// last Event's delay, song and message, and a deadline from the clock.
TEST_F(EditDialogTest, OpeningWithoutAnEventUsesTheWorkingCopyAndTheClock)
{
    {
        // The inner scope destroys both the dialog and the Event before the second opening, so
        // what is shown later has to come from the dialog code's own copy. Cancel does not undo
        // that copy.
        FakeDialog dialog(tw::kEditDialog, tw::EDITDLGPROC);
        Event event = makeEvent(DateTime(W, W, W, W, W, W), 90, 3, "first");
        dialog.init(&event);
        dialog.command(kCancel);
    }
    FakeDialog dialog(tw::kEditDialog, tw::EDITDLGPROC);
    // The time is taken on both sides of init because the hour or day may turn over in between.
    // The checks below accept either reading.
    std::time_t before = std::time(nullptr);
    dialog.init(nullptr);
    std::time_t after = std::time(nullptr);
    EXPECT_EQ(dialog.text(kMessage), "first");
    EXPECT_EQ(dialog.item(kSong).shown(), "DaTaDa");
    EXPECT_EQ(dialog.item(kAdvanceSeconds).shown(), "30");

    std::tm a{}, b{};
    localtime_r(&before, &a);
    localtime_r(&after, &b);
    const std::string day = dialog.item(kDay).shown();
    EXPECT_TRUE(day == std::to_string(a.tm_mday) || day == std::to_string(b.tm_mday)) << day;
    const std::string hour = dialog.item(kHour).shown();
    EXPECT_TRUE(hour == std::to_string(a.tm_hour) || hour == std::to_string(b.tm_hour)) << hour;

    // With no Event to write into, Change still ends the dialog.
    dialog.command(kChange);
    // The second FakeDialog cleared the record when it was built, so the cancel of the first
    // dialog is not in this list.
    EXPECT_EQ(dialog.dismissals(), std::vector<ULONG>{tw::kEditChanged});
}

} // namespace
