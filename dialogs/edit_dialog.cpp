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

#include <cstdint>
#include <ctime>

namespace tw {
namespace {

// Control ids of template 512.
constexpr ULONG kDay = 513;
constexpr ULONG kMonth = 514;
constexpr ULONG kYear = 515;
constexpr ULONG kHour = 516;
constexpr ULONG kMinute = 517;
constexpr ULONG kSecond = 518;
constexpr ULONG kAdvanceDays = 529;
constexpr ULONG kAdvanceHours = 532;
constexpr ULONG kAdvanceMinutes = 533;
constexpr ULONG kAdvanceSeconds = 534;
constexpr ULONG kMessage = 544;
constexpr ULONG kSong = 560;
constexpr USHORT kChange = 592;
constexpr USHORT kCancel = 608;
constexpr USHORT kHelp = 624;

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

void setArray(HWND dialog, ULONG id, ValueList list, std::size_t count)
{
    WinSendDlgItemMsg(dialog, id, SPBM_SETARRAY, MPFROMP(list.data()), MPFROMLONG(static_cast<ULONG>(count)));
}

void setArray(HWND dialog, ULONG id, ValueList list)
{
    setArray(dialog, id, list, list.size());
}

void select(HWND dialog, ULONG id, std::int32_t index)
{
    WinSendDlgItemMsg(dialog, id, SPBM_SETCURRENTVALUE, MPFROMLONG(static_cast<ULONG>(index)), MPVOID);
}

// The index of the spin button's current entry; typed text counts only
// when it matches an entry.
std::int32_t queryIndex(HWND dialog, ULONG id)
{
    LONG index = 0;
    WinSendDlgItemMsg(dialog, id, SPBM_QUERYVALUE, MPFROMP(&index), MPFROM2SHORT(0, SPBQ_UPDATEIFVALID));
    return index;
}

// Field value to list index. A value without an entry still gets its
// computed index; the spin button decides what to show for it.
std::int32_t dayIndex(std::int32_t day) { return day == kWildcard ? 0 : day; }
std::int32_t monthIndex(std::int32_t month) { return month == kWildcard ? 0 : month + 1; }
std::int32_t yearIndex(std::int32_t year) { return year == kWildcard ? 0 : year - kYearBase; }
std::int32_t hourIndex(std::int32_t hour) { return hour == kWildcard ? 0 : hour + 1; }
std::int32_t fiveStepIndex(std::int32_t value) { return value == kWildcard ? 0 : value / 5 + 1; }

// List index to field value; index 0 is always the wildcard.
std::int32_t dayValue(std::int32_t i) { return i == 0 ? kWildcard : i; }
std::int32_t monthValue(std::int32_t i) { return i == 0 ? kWildcard : i - 1; }
std::int32_t yearValue(std::int32_t i) { return i == 0 ? kWildcard : i + kYearBase; }
std::int32_t hourValue(std::int32_t i) { return i == 0 ? kWildcard : i - 1; }
std::int32_t fiveStepValue(std::int32_t i) { return i == 0 ? kWildcard : (i - 1) * 5; }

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

    WinSendDlgItemMsg(dialog, kMessage, EM_SETTEXTLIMIT, MPFROMSHORT(kMessageBuffer), MPVOID);
    WinSetDlgItemText(dialog, kMessage, copy.message.c_str());
    setArray(dialog, kSong, songList());

    const DateTime& deadline = target() != nullptr ? copy.deadline : now;
    select(dialog, kDay, dayIndex(deadline.day));
    select(dialog, kMonth, monthIndex(deadline.month));
    select(dialog, kYear, yearIndex(deadline.year));
    select(dialog, kHour, hourIndex(deadline.hour));
    select(dialog, kMinute, fiveStepIndex(deadline.min));
    select(dialog, kSecond, fiveStepIndex(deadline.sec));

    // A delay at or above 2^31 splits as a negative count, so the all-ones
    // delay opens as 0 throughout.
    const DateTime advance = splitDelay(static_cast<std::int32_t>(copy.delay));
    select(dialog, kAdvanceDays, advance.day);
    select(dialog, kAdvanceHours, advance.hour);
    select(dialog, kAdvanceMinutes, advance.min / 5);
    select(dialog, kAdvanceSeconds, advance.sec / 5);

    select(dialog, kSong, copy.song);
    return MRFROMLONG(FALSE); // the focus goes to the first tab stop
}

// When the month or the year loses the focus, the day list is cut to the
// month's length. The current day index is left as it is.
void fitDayList(HWND dialog)
{
    const std::int32_t month = queryIndex(dialog, kMonth);
    // A month list has 13 entries; an index outside it is taken as "*".
    if (month <= 0 || month > 12) {
        setArray(dialog, kDay, dayList());
        return;
    }
    // The working copy's year holds the year index here; the copy is
    // overwritten at the next opening and never read back.
    std::int32_t& year = workingCopy().deadline.year;
    year = queryIndex(dialog, kYear);
    std::size_t count = static_cast<std::size_t>(daysInMonth[month - 1]) + 1; // + the "*"
    // Index i is the year 1990 + i: a leap year when (i + 2) % 4 == 0.
    if (month == 2 && (year == 0 || (year + 2) % 4 == 0))
        ++count;
    setArray(dialog, kDay, dayList(), count);
}

// Writes every control back into the caller's Event.
void writeBack(HWND dialog, Event& event)
{
    char text[kMessageBuffer];
    WinQueryDlgItemText(dialog, kMessage, kMessageBuffer, text);
    event.message = cutToLimit(text);

    DateTime& d = event.deadline;
    d.hour = hourValue(queryIndex(dialog, kHour));
    d.min = fiveStepValue(queryIndex(dialog, kMinute));
    d.sec = fiveStepValue(queryIndex(dialog, kSecond));
    d.day = dayValue(queryIndex(dialog, kDay));
    d.month = monthValue(queryIndex(dialog, kMonth));
    d.year = yearValue(queryIndex(dialog, kYear));

    std::uint32_t delay = static_cast<std::uint32_t>(queryIndex(dialog, kAdvanceDays)) * 86400u;
    delay += static_cast<std::uint32_t>(queryIndex(dialog, kAdvanceHours)) * 3600u;
    delay += static_cast<std::uint32_t>(queryIndex(dialog, kAdvanceMinutes)) * 300u;
    delay += static_cast<std::uint32_t>(queryIndex(dialog, kAdvanceSeconds)) * 5u;
    event.delay = delay;

    event.song = queryIndex(dialog, kSong);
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
