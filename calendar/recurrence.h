// SPDX-License-Identifier: MIT
// A deadline's wildcards as a calendar's recurrence, and back. Plain
// arithmetic on the Gregorian calendar: the iCalendar text itself is
// ics_export's and ics_import's.
#pragma once

#include "events/date_time.h"

#include <optional>
#include <string>

namespace tw::ics {

// A wall-clock date and time: the calendar year (2026), month 1-12, day
// 1-31. Floating: no time zone.
struct CivilTime {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    friend auto operator<=>(const CivilTime&, const CivilTime&) = default;
};

bool isLeapYear(int year);
int daysIn(int year, int month);

// Coarsest first: the field a frequency lets run through its values.
enum class Frequency { None, Yearly, Monthly, Daily, Hourly, Minutely, Secondly };

// What a calendar says of an event's times, in the terms of RFC 5545:
// DTSTART, and an RRULE with at most one value in each BYxxx part.
struct Recurrence {
    bool allDay = false; // DTSTART is a date, its time of day unused
    CivilTime start;
    Frequency frequency = Frequency::None; // None: no RRULE, one occurrence
    // The one value of BYMONTH (1-12), BYMONTHDAY, BYHOUR, BYMINUTE and
    // BYSECOND, or -1 where the part is absent.
    int byMonth = -1, byMonthDay = -1, byHour = -1, byMinute = -1, bySecond = -1;
    std::optional<CivilTime> until; // UNTIL, inclusive
};

// Why `deadline` names no instant a calendar can hold (a month 13, a day
// 32, a negative field, a 31 April), or empty when it names some.
std::string inexpressibleReason(const DateTime& deadline);

// The recurrence that covers exactly the instants of `deadline`, which
// inexpressibleReason accepted, seen at `now`:
// - with the hour, minute and second all wildcards, a day-long event on a
//   date, its time of day being any;
// - the finest wildcard field gives the frequency, and each fixed field
//   coarser than it (but the year) a BYxxx part; the finer ones come from
//   DTSTART;
// - DTSTART is the first instant at or after `now`, or the deadline itself
//   when it has no wildcard; a fixed year under a frequency bounds the rule
//   with UNTIL its last instant in that year (DTSTART is then the year's
//   first instant when all of them are past).
Recurrence recurrenceOf(const DateTime& deadline, const CivilTime& now);

// The deadline whose instants are those of `rule`, as RFC 5545 expands it
// (a BYxxx part coarser than the frequency limits, a finer one sets the
// field, one not given comes from DTSTART; a yearly rule with BYMONTHDAY
// and no BYMONTH runs through every month). The data file's events have no
// start, so DTSTART may lie in the past but not after the next occurrence
// at or after `now`; an UNTIL must take in the whole of DTSTART's year,
// which becomes the deadline's year. Empty, with `why` set, when no
// deadline has exactly those instants.
std::optional<DateTime> deadlineOf(const Recurrence& rule, const CivilTime& now, std::string& why);

} // namespace tw::ics
