// SPDX-License-Identifier: MIT
// The event edit dialog, template 512: the deadline, the advance warning,
// the message and the song of one Event, every value but the message picked
// from a fixed list.
#include "dialog_help.h"
#include "dialogs.h"
#include "value_lists.h"

#include "events/date_time.h"
#include "events/event.h"
#include "platform/pm_ctl.h"
#include "platform/pm_win.h"
#include "resources/dialog_ids.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace tw {
namespace {

using namespace resources::edit;

constexpr ULONG kEditHelpPanel = 3200;
constexpr USHORT kMessageBuffer = 100; // bytes, the terminating NUL included

// The year list starts at index 1 = 1991, that is 91 years since 1900.
constexpr std::int32_t kYearBase = 90;

// The dialog's own Event, made with a new Event's defaults the first time
// the procedure runs and overwritten at every opening.
Event& workingCopy()
{
    static Event copy;
    return copy;
}

// The caller's Event of the open dialog, which Change writes into.
Event*& target()
{
    static Event* event = nullptr;
    return event;
}

// What the open dialog showed when it opened: the values, and the text each
// control showed for them as the control itself reads it back. A control
// that still shows that text at Change was not changed by the user, and
// gives back its value exactly, whether its list holds the value or not.
struct Opening {
    DateTime deadline{kWildcard, kWildcard, kWildcard, kWildcard, kWildcard, kWildcard};
    std::uint32_t delay = 0;
    std::int32_t song = 0;
    std::string message;
    std::map<ULONG, std::string> texts; // by control id
};

Opening& opening()
{
    static Opening opened;
    return opened;
}

void setArray(HWND dialog, ULONG id, ValueList list, std::size_t count)
{
    WinSendDlgItemMsg(dialog, id, SPBM_SETARRAY, MPFROMP(list.data()), MPFROMLONG(static_cast<ULONG>(count)));
}

void setArray(HWND dialog, ULONG id, ValueList list)
{
    setArray(dialog, id, list, list.size());
}

// Selects entry `index`; the spin button shows its nearest entry for an
// index outside its list.
void select(HWND dialog, ULONG id, std::int64_t index)
{
    const auto clamped = static_cast<std::int32_t>(std::clamp<std::int64_t>(index, INT32_MIN, INT32_MAX));
    WinSendDlgItemMsg(dialog, id, SPBM_SETCURRENTVALUE, MPFROMLONG(static_cast<ULONG>(clamped)), MPVOID);
}

// The index of the spin button's current entry; typed text counts only
// when it matches an entry.
std::int32_t queryIndex(HWND dialog, ULONG id)
{
    LONG index = 0;
    WinSendDlgItemMsg(dialog, id, SPBM_QUERYVALUE, MPFROMP(&index), MPFROM2SHORT(0, SPBQ_UPDATEIFVALID));
    return index;
}

// The text a control shows, as WinQueryDlgItemText reads it.
std::string shownText(HWND dialog, ULONG id)
{
    char text[kMessageBuffer];
    WinQueryDlgItemText(dialog, id, kMessageBuffer, text);
    return text;
}

void rememberShown(HWND dialog, ULONG id)
{
    opening().texts[id] = shownText(dialog, id);
}

bool untouched(HWND dialog, ULONG id)
{
    const auto it = opening().texts.find(id);
    return it != opening().texts.end() && shownText(dialog, id) == it->second;
}

// One spin button's value: its index in the list, whether the list holds
// it (the index maps back to the value), and the plain text shown for a
// value the list lacks.
struct Display {
    std::int64_t index;
    bool inList;
    std::string text;
};

void show(HWND dialog, ULONG id, const Display& value)
{
    select(dialog, id, value.index);
    if (!value.inList)
        WinSetDlgItemText(dialog, id, value.text.c_str());
}

std::string number(std::int64_t n) { return std::to_string(n); }

// Field value to list index, and back; index 0 of a deadline list is
// always the wildcard. Indexes are computed wide: a stored field may hold
// any 32-bit number.
std::int64_t dayIndex(std::int32_t day) { return day == kWildcard ? 0 : day; }
std::int64_t monthIndex(std::int32_t month) { return month == kWildcard ? 0 : std::int64_t{month} + 1; }
std::int64_t yearIndex(std::int32_t year) { return year == kWildcard ? 0 : std::int64_t{year} - kYearBase; }
std::int64_t hourIndex(std::int32_t hour) { return hour == kWildcard ? 0 : std::int64_t{hour} + 1; }
std::int64_t fiveStepIndex(std::int32_t value) { return value == kWildcard ? 0 : value / 5 + 1; }

std::int32_t dayValue(std::int32_t i) { return i == 0 ? kWildcard : i; }
std::int32_t monthValue(std::int32_t i) { return i == 0 ? kWildcard : i - 1; }
std::int32_t yearValue(std::int32_t i) { return i == 0 ? kWildcard : i + kYearBase; }
std::int32_t hourValue(std::int32_t i) { return i == 0 ? kWildcard : i - 1; }
std::int32_t fiveStepValue(std::int32_t i) { return i == 0 ? kWildcard : (i - 1) * 5; }

// A deadline field on its control. The plain text of a value the list
// lacks is what the user knows from the data file: the month counted from
// 1, the year as 1900 + year.
struct DeadlineField {
    ULONG id;
    std::int32_t DateTime::*field;
    std::int64_t (*index)(std::int32_t);
    std::int32_t (*value)(std::int32_t);
    std::int64_t textOffset; // added to the value in its plain text
};

// In the order Change reads them.
constexpr DeadlineField kDeadlineFields[] = {
    {kHour, &DateTime::hour, hourIndex, hourValue, 0},
    {kMinute, &DateTime::min, fiveStepIndex, fiveStepValue, 0},
    {kSecond, &DateTime::sec, fiveStepIndex, fiveStepValue, 0},
    {kDay, &DateTime::day, dayIndex, dayValue, 0},
    {kMonth, &DateTime::month, monthIndex, monthValue, 1},
    {kYear, &DateTime::year, yearIndex, yearValue, 1900},
};

const DeadlineField& deadlineField(ULONG id)
{
    return *std::find_if(std::begin(kDeadlineFields), std::end(kDeadlineFields),
                         [id](const DeadlineField& f) { return f.id == id; });
}

Display deadlineShown(const DeadlineField& f, std::int32_t value, std::size_t count)
{
    const std::int64_t i = f.index(value);
    const bool inList =
        i >= 0 && i < static_cast<std::int64_t>(count) && f.value(static_cast<std::int32_t>(i)) == value;
    return {i, inList, number(std::int64_t{value} + f.textOffset)};
}

// The four advance-warning controls: the delay's parts, each in its own
// unit, and the step of one list entry.
struct AdvanceField {
    ULONG id;
    std::int32_t DateTime::*part; // of splitDelay
    std::uint32_t unit;           // seconds of one unit of the part
    std::int32_t step;            // units of one list entry
    std::int32_t lastEntry;       // the list's last value, in units
};

constexpr AdvanceField kAdvanceFields[] = {
    {kAdvanceDays, &DateTime::day, 86400, 1, 31},
    {kAdvanceHours, &DateTime::hour, 3600, 1, 23},
    {kAdvanceMinutes, &DateTime::min, 60, 5, 55},
    {kAdvanceSeconds, &DateTime::sec, 1, 5, 55},
};

// The delay "*" of the data file: no count of days or hours at all.
constexpr std::uint32_t kWildcardDelay = 0xFFFFFFFFu;

// A delay at or above 2^31 splits as a negative count, as the data file
// writes it; the wildcard delay has no parts.
DateTime delayParts(std::uint32_t delay)
{
    return delay == kWildcardDelay ? DateTime(0, 0, 0, 0, 0, 0) : splitDelay(static_cast<std::int32_t>(delay));
}

Display advanceShown(const AdvanceField& f, std::uint32_t delay)
{
    if (delay == kWildcardDelay)
        return {0, false, "*"};
    const std::int32_t part = delayParts(delay).*f.part;
    const bool inList = part >= 0 && part <= f.lastEntry && part % f.step == 0;
    return {part / f.step, inList, number(part)};
}

// The deadline of an opening without an Event: the clock's own reading in
// local time, not the run's snapshot.
DateTime localNow()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DateTime(local.tm_sec, local.tm_min, local.tm_hour, local.tm_mday, local.tm_mon, local.tm_year);
}

MRESULT initDialog(HWND dialog, MPARAM mp2)
{
    const DateTime now = localNow();
    Event& copy = workingCopy();
    target() = static_cast<Event*>(PVOIDFROMMP(mp2));
    if (target() != nullptr)
        copy = *target();

    setArray(dialog, kDay, dayList());
    setArray(dialog, kMonth, monthList());
    setArray(dialog, kYear, yearList());
    setArray(dialog, kHour, hourList());
    setArray(dialog, kMinute, minuteList());
    setArray(dialog, kSecond, minuteList());
    setArray(dialog, kAdvanceDays, advanceDayList());
    setArray(dialog, kAdvanceHours, advanceHourList());
    setArray(dialog, kAdvanceMinutes, advanceMinuteList());
    setArray(dialog, kAdvanceSeconds, advanceMinuteList());

    Opening& opened = opening();
    opened = Opening{};
    // The field holds no more than the message keeps, so that what it shows
    // is what Change stores.
    WinSendDlgItemMsg(dialog, kMessage, EM_SETTEXTLIMIT, MPFROMSHORT(kMessageLimit), MPVOID);
    WinSetDlgItemText(dialog, kMessage, copy.message.c_str());
    // The field may not show every byte of the message as it is (bytes of
    // an 8-bit code page): what it reads back untouched stands for the
    // message as stored.
    opened.message = std::string(copy.message.view());
    rememberShown(dialog, kMessage);
    setArray(dialog, kSong, songList());

    opened.deadline = target() != nullptr ? copy.deadline : now;
    const std::pair<ULONG, ValueList> deadlineLists[] = {
        {kDay, dayList()}, {kMonth, monthList()}, {kYear, yearList()},
        {kHour, hourList()}, {kMinute, minuteList()}, {kSecond, minuteList()},
    };
    for (const auto& [id, list] : deadlineLists) {
        const DeadlineField& f = deadlineField(id);
        show(dialog, id, deadlineShown(f, opened.deadline.*f.field, list.size()));
        rememberShown(dialog, id);
    }

    opened.delay = copy.delay;
    for (const AdvanceField& f : kAdvanceFields) {
        show(dialog, f.id, advanceShown(f, copy.delay));
        rememberShown(dialog, f.id);
    }

    opened.song = copy.song;
    const bool songInList = copy.song >= 0 && copy.song < static_cast<std::int32_t>(songList().size());
    show(dialog, kSong, {copy.song, songInList, number(copy.song)});
    rememberShown(dialog, kSong);
    return MRFROMLONG(FALSE); // the focus goes to the first tab stop
}

// When the month or the year loses the focus, the day list is cut to the
// month's length. A day the user picked keeps its index; a day nobody
// touched goes on showing the day it opened with, in the list or not.
void fitDayList(HWND dialog)
{
    const bool dayUntouched = untouched(dialog, kDay);
    const std::int32_t month = queryIndex(dialog, kMonth);
    std::size_t count = dayList().size();
    // A month list has 13 entries; an index outside it is taken as "*".
    if (month > 0 && month <= 12) {
        // The working copy's year holds the year index here; the copy is
        // overwritten at the next opening and never read back.
        std::int32_t& year = workingCopy().deadline.year;
        year = queryIndex(dialog, kYear);
        count = static_cast<std::size_t>(daysInMonth[month - 1]) + 1; // + the "*"
        // Index i is the year 1990 + i: a leap year when (i + 2) % 4 == 0.
        if (month == 2 && (year == 0 || (year + 2) % 4 == 0))
            ++count;
    }
    setArray(dialog, kDay, dayList(), count);
    if (dayUntouched && !untouched(dialog, kDay))
        show(dialog, kDay, deadlineShown(deadlineField(kDay), opening().deadline.day, count));
}

// Writes every control back into the caller's Event: a control still
// showing what it opened with gives back the value it opened with, any
// other the value of its current entry.
void writeBack(HWND dialog, Event& event)
{
    const Opening& opened = opening();
    char text[kMessageBuffer];
    WinQueryDlgItemText(dialog, kMessage, kMessageBuffer, text);
    event.message = untouched(dialog, kMessage) ? std::string_view(opened.message) : cutToLimit(text);

    for (const DeadlineField& f : kDeadlineFields) {
        const std::int32_t index = queryIndex(dialog, f.id); // takes valid typing first
        event.deadline.*f.field = untouched(dialog, f.id) ? opened.deadline.*f.field : f.value(index);
    }

    // The delay is the sum of its four parts; with all four untouched it is
    // the delay as it opened, the wildcard delay included.
    const DateTime parts = delayParts(opened.delay);
    std::uint32_t delay = 0;
    bool allUntouched = true;
    for (const AdvanceField& f : kAdvanceFields) {
        const std::int32_t index = queryIndex(dialog, f.id);
        if (untouched(dialog, f.id)) {
            delay += static_cast<std::uint32_t>(parts.*f.part) * f.unit; // wraps as the split did
        } else {
            delay += static_cast<std::uint32_t>(index) * static_cast<std::uint32_t>(f.step) * f.unit;
            allUntouched = false;
        }
    }
    event.delay = allUntouched ? opened.delay : delay;

    const std::int32_t song = queryIndex(dialog, kSong);
    event.song = untouched(dialog, kSong) ? opened.song : song;
}

} // namespace

MRESULT EDITDLGPROC(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    workingCopy();
    switch (msg) {
    case WM_INITDLG:
        return initDialog(dialog, mp2);
    case WM_CONTROL: {
        const USHORT id = SHORT1FROMMP(mp1);
        if ((id == kMonth || id == kYear) && SHORT2FROMMP(mp1) == SPBN_KILLFOCUS)
            fitDayList(dialog);
        return MRVOID;
    }
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case kChange:
        case DID_OK:
            // Opened without an Event, Change has nothing to write into.
            if (target() != nullptr)
                writeBack(dialog, *target());
            WinDismissDlg(dialog, kEditChanged);
            break;
        case kCancel:
        case DID_CANCEL:
            WinDismissDlg(dialog, 0);
            break;
        case kHelp:
            requestHelpPanel(kEditHelpPanel);
            break;
        default:
            break;
        }
        return MRVOID;
    default:
        return WinDefDlgProc(dialog, msg, mp1, mp2);
    }
}

} // namespace tw
