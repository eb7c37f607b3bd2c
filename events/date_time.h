// SPDX-License-Identifier: MIT
// A point in time whose fields may each be the wildcard "*".
#pragma once

#include <cstdint>
#include <ctime>

namespace tw {

inline constexpr std::int32_t kWildcard = -1;

// Days of each month in a year that is not a leap year, January first.
inline constexpr int daysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Six fields in the order of the C library's broken-down time; -1 in any
// field is the wildcard. Months are 0-11, years count from 1900.
struct DateTime {
    std::int32_t sec;
    std::int32_t min;
    std::int32_t hour;
    std::int32_t day;
    std::int32_t month;
    std::int32_t year;

    // Today's day and month; every other field a wildcard.
    DateTime();
    constexpr DateTime(std::int32_t sec_, std::int32_t min_, std::int32_t hour_, std::int32_t day_,
                       std::int32_t month_, std::int32_t year_)
        : sec(sec_), min(min_), hour(hour_), day(day_), month(month_), year(year_)
    {
    }

    // The exact seconds value: day count × 86400 plus the time of day, where
    // the day count is 365 × year plus the leap days before the year, the
    // days before the month and the day. A wildcard enters as the number -1.
    // A month above 11 counts on into the following years; one below -1
    // contributes no days, like the wildcard.
    std::int64_t seconds() const;

    // True when 1900 + year is divisible by 4.
    bool isLeapYear() const;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// The current date-time: the one clock reading of this run, broken down to
// local time. The first call takes the reading; it is never refreshed.
DateTime currentTime();

// A watcher's snapshot is per pass, not per run: each of its check passes
// starts here with a reading of its own, which currentTime() and the due
// and expired tests use until the next pass starts. Check mode and edit
// mode never call this: their snapshot is the run's first reading.
void startPassSnapshot(std::time_t reading);

// currentTime().seconds(), kept with the snapshot.
std::int64_t currentSeconds();

// A copy of `d` with each wildcard field replaced by that of currentTime().
DateTime resolve(const DateTime& d);

// resolve(d).seconds() - currentSeconds(), with no copy of `d` made: the
// due test of every line a check reads.
std::int64_t secondsFromNow(const DateTime& d);

// True when `d` lies before the start of the current year for certain: a
// year from 0 on before the current one, and every other field fixed and
// inside its range, so that none carries it into a later year. False says
// nothing.
bool endsBeforeThisYear(const DateTime& d);

// a.seconds() - b.seconds().
std::int64_t difference(const DateTime& a, const DateTime& b);
bool isAfter(const DateTime& a, const DateTime& b);
bool isBefore(const DateTime& a, const DateTime& b);

// Splits a count of seconds, taken as signed, into days, hours, minutes and
// seconds (truncating toward zero); month and year are 0.
DateTime splitDelay(std::int32_t count);

// Test seam: makes `reading` the run's clock reading, as if the first use
// had read it. Breakdown still follows the process's time zone.
void setClockReadingForTesting(std::time_t reading);

} // namespace tw
