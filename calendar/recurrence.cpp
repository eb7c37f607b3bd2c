// SPDX-License-Identifier: MIT
#include "recurrence.h"

#include <array>

namespace tw::ics {
namespace {

// A deadline's fields in calendar terms, coarsest first: year (2026),
// month (1-12), day, hour, minute, second; -1 for a wildcard.
using Pattern = std::array<int, 6>;
enum Field { Year, Month, Day, Hour, Minute, Second };

constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};

Pattern patternOf(const DateTime& d)
{
    return {d.year == kWildcard ? -1 : 1900 + d.year, d.month == kWildcard ? -1 : d.month + 1, d.day, d.hour,
            d.min, d.sec};
}

CivilTime civil(const Pattern& p)
{
    return {p[Year], p[Month], p[Day], p[Hour], p[Minute], p[Second]};
}

// The values a field runs through: its own when fixed, else low to high.
struct Range {
    int low, high;
};
Range rangeOf(int value, int low, int high)
{
    return value >= 0 ? Range{value, value} : Range{low, high};
}

// The first time of day at or after h0:m0:s0 that `p` allows.
bool firstTimeOfDay(const Pattern& p, int h0, int m0, int s0, CivilTime& out)
{
    const Range hours = rangeOf(p[Hour], 0, 23);
    for (int h = std::max(hours.low, h0); h <= hours.high; ++h) {
        const int mLow = h == h0 ? m0 : 0;
        const Range minutes = rangeOf(p[Minute], 0, 59);
        for (int m = std::max(minutes.low, mLow); m <= minutes.high; ++m) {
            const int sLow = h == h0 && m == m0 ? s0 : 0;
            const Range seconds = rangeOf(p[Second], 0, 59);
            if (seconds.low < sLow && p[Second] >= 0)
                continue;
            out.hour = h;
            out.minute = m;
            out.second = std::max(seconds.low, sLow);
            return true;
        }
    }
    return false;
}

// The first instant at or after `from` that `p` allows, in the years from
// from.year (or p's own year) to `lastYear`.
std::optional<CivilTime> firstAtOrAfter(const Pattern& p, const CivilTime& from, int lastYear)
{
    const CivilTime fromDate{from.year, from.month, from.day, 0, 0, 0};
    const Range years = p[Year] >= 0 ? Range{p[Year], p[Year]} : Range{from.year, lastYear};
    for (int y = std::max(years.low, from.year); y <= years.high; ++y) {
        const Range months = rangeOf(p[Month], 1, 12);
        for (int m = months.low; m <= months.high; ++m) {
            const Range days = rangeOf(p[Day], 1, daysIn(y, m));
            for (int d = days.low; d <= days.high && d <= daysIn(y, m); ++d) {
                CivilTime at{y, m, d, 0, 0, 0};
                if (at < fromDate)
                    continue;
                const bool today = at == fromDate;
                if (firstTimeOfDay(p, today ? from.hour : 0, today ? from.minute : 0, today ? from.second : 0, at))
                    return at;
            }
        }
    }
    return std::nullopt;
}

// The last instant of year `y` that `p` allows.
std::optional<CivilTime> lastInYear(const Pattern& p, int y)
{
    const Range months = rangeOf(p[Month], 1, 12);
    for (int m = months.high; m >= months.low; --m) {
        const Range days = rangeOf(p[Day], 1, daysIn(y, m));
        for (int d = std::min(days.high, daysIn(y, m)); d >= days.low; --d)
            return CivilTime{y, m, d, p[Hour] >= 0 ? p[Hour] : 23, p[Minute] >= 0 ? p[Minute] : 59,
                             p[Second] >= 0 ? p[Second] : 59};
    }
    return std::nullopt;
}

// A day-long event's pattern, searched as the midnight of each date.
Pattern asDates(Pattern p)
{
    p[Hour] = p[Minute] = p[Second] = 0;
    return p;
}

// The first instant of `p` at or after `now`, or of its year when it has
// a year and all of that year's instants are past.
CivilTime nextOccurrence(const Pattern& p, const CivilTime& now)
{
    if (auto first = firstAtOrAfter(p, now, now.year + 8))
        return *first;
    if (p[Year] >= 0)
        if (auto first = firstAtOrAfter(p, CivilTime{p[Year], 1, 1, 0, 0, 0}, p[Year]))
            return *first;
    return now; // not reached for a pattern inexpressibleReason accepts
}

} // namespace

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysIn(int year, int month)
{
    return month == 2 && isLeapYear(year) ? 29 : daysInMonth[month - 1];
}

std::string inexpressibleReason(const DateTime& deadline)
{
    const Pattern p = patternOf(deadline);
    constexpr const char* names[6] = {"year", "month", "day", "hour", "minute", "second"};
    const std::int32_t stored[6] = {deadline.year, deadline.month, deadline.day,
                                    deadline.hour, deadline.min,   deadline.sec};
    for (int i = 0; i < 6; ++i)
        if (stored[i] < kWildcard)
            return std::string("a negative ") + names[i] + " (" + std::to_string(stored[i]) + ")";
    // libical writes no year after 3000.
    constexpr int highest[6] = {3000, 12, 31, 23, 59, 59};
    constexpr int lowest[6] = {0, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        // The year and month are compared as written: 1900 + year, month 1-12.
        const long long value = i == Year ? 1900LL + deadline.year : i == Month ? deadline.month + 1LL : stored[i];
        if (stored[i] != kWildcard && (value > highest[i] || value < lowest[i]))
            return std::string(names[i]) + " " + std::to_string(value);
    }
    if (p[Day] >= 0 && p[Month] >= 0) {
        const int longest = p[Year] >= 0 ? daysIn(p[Year], p[Month]) : p[Month] == 2 ? 29 : daysInMonth[p[Month] - 1];
        if (p[Day] > longest) {
            std::string reason = "there is no " + std::to_string(p[Day]) + " " + kMonthNames[p[Month] - 1];
            if (p[Year] >= 0) {
                reason += ' ';
                reason += std::to_string(p[Year]);
            }
            return reason;
        }
    }
    return {};
}

Recurrence recurrenceOf(const DateTime& deadline, const CivilTime& now)
{
    Pattern p = patternOf(deadline);
    Recurrence rule;
    rule.allDay = p[Hour] < 0 && p[Minute] < 0 && p[Second] < 0;
    const int fields = rule.allDay ? 3 : 6;
    int finest = -1;
    for (int i = 0; i < fields; ++i)
        if (p[i] < 0)
            finest = i;
    if (rule.allDay)
        p = asDates(p);
    if (finest < 0) {
        rule.start = civil(p);
        return rule;
    }
    rule.frequency = static_cast<Frequency>(finest + 1);
    int* by[6] = {nullptr, &rule.byMonth, &rule.byMonthDay, &rule.byHour, &rule.byMinute, &rule.bySecond};
    for (int i = Month; i < finest; ++i)
        if (p[i] >= 0)
            *by[i] = p[i];
    CivilTime from = now;
    if (rule.allDay)
        from.hour = from.minute = from.second = 0;
    rule.start = nextOccurrence(p, from);
    if (p[Year] >= 0)
        rule.until = lastInYear(p, p[Year]);
    return rule;
}

std::optional<DateTime> deadlineOf(const Recurrence& rule, const CivilTime& now, std::string& why)
{
    const int f = static_cast<int>(rule.frequency) - 1; // the field the rule runs through; -1 for none
    if (rule.allDay && f > Day) {
        why = "a rule finer than a day on a day-long event";
        return std::nullopt;
    }
    if (rule.allDay && (rule.byHour >= 0 || rule.byMinute >= 0 || rule.bySecond >= 0)) {
        why = "BYHOUR, BYMINUTE or BYSECOND on a day-long event";
        return std::nullopt;
    }
    const CivilTime& s = rule.start;
    const Pattern start = {s.year, s.month, s.day, s.hour, s.minute, s.second};
    const Pattern by = {-1, rule.byMonth, rule.byMonthDay, rule.byHour, rule.byMinute, rule.bySecond};
    Pattern out = start;
    if (f >= 0) {
        out[Year] = -1;
        for (int i = Month; i <= Second; ++i) {
            // A yearly rule's BYMONTHDAY runs through every month.
            const bool fromStart = i > f && !(f == Year && i == Month && by[Day] >= 0);
            out[i] = by[i] >= 0 ? by[i] : fromStart ? start[i] : -1;
        }
    }
    if (rule.allDay)
        out[Hour] = out[Minute] = out[Second] = -1;

    if (rule.until) {
        Pattern inYear = out;
        inYear[Year] = s.year;
        const auto last = lastInYear(rule.allDay ? asDates(inYear) : inYear, s.year);
        if (f < 0 || rule.until->year != s.year || !last || *rule.until < *last) {
            why = "UNTIL (a data-file event runs on for ever, or through one whole year)";
            return std::nullopt;
        }
        out[Year] = s.year;
    }

    if (out[Year] >= 0 && out[Year] < 1900) {
        why = "the year " + std::to_string(out[Year]) + ", before the data file's years begin (1900)";
        return std::nullopt;
    }
    const DateTime deadline(out[Second], out[Minute], out[Hour], out[Day], out[Month] < 0 ? kWildcard : out[Month] - 1,
                            out[Year] < 0 ? kWildcard : out[Year] - 1900);
    if (std::string reason = inexpressibleReason(deadline); !reason.empty()) {
        why = "it never occurs: " + reason;
        return std::nullopt;
    }
    if (f >= 0) {
        // The data file's events have no start: a rule that begins after
        // what would be its next occurrence cannot be held.
        const Pattern p = patternOf(deadline);
        CivilTime from = now;
        if (rule.allDay)
            from.hour = from.minute = from.second = 0;
        const CivilTime next = nextOccurrence(rule.allDay ? asDates(p) : p, from);
        CivilTime begins = s;
        if (rule.allDay)
            begins.hour = begins.minute = begins.second = 0;
        if (next < begins) {
            why = "the rule begins later than its next occurrence (a data-file event has no start)";
            return std::nullopt;
        }
    }
    return deadline;
}

} // namespace tw::ics
