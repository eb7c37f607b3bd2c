// SPDX-License-Identifier: MIT
#include "next_due.h"

#include <algorithm>
#include <iterator>

namespace tw {
namespace {

constexpr std::int64_t kDay = 86400;

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days from 1 January 1970 to the date (month 1-12) in the Gregorian
// calendar, which is what local time follows.
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    std::int64_t year; // calendar year
    int month;         // 1-12
    int day;
};

Civil civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool gregorianLeap(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int monthLength(int month0, std::int64_t year)
{
    return month0 == 1 && gregorianLeap(year) ? 29 : daysInMonth[month0];
}

std::int64_t offsetOf(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

// The seconds value of the month and year alone (day 0 at 00:00:00), the
// part of a date-time in which its month and year cannot be taken apart.
std::int64_t monthYearSeconds(std::int32_t month, std::int32_t year)
{
    return DateTime(0, 0, 0, 0, month, year).seconds();
}

struct Range {
    std::int64_t lo;
    std::int64_t hi;
};

// The part of a due test's difference (resolved deadline minus now) that
// one field gives: nothing for a wildcard, whose resolved value is now's;
// for a fixed field, unit × (field - now's field) over now's field's range.
Range fieldTerm(std::int32_t field, std::int64_t unit, std::int64_t nowLo, std::int64_t nowHi)
{
    if (field == kWildcard)
        return {0, 0};
    return {unit * (field - nowHi), unit * (field - nowLo)};
}

enum class Level { Year, Month, Day, Hour, Minute, Second };

// The search for the first second of a stretch of civil time (local
// seconds counted as if every day had 86400) at which the difference
// enters [0, delay] from outside. Cells of the calendar, from years down to
// seconds, are looked at through the range their differences span: a cell
// wholly outside the window, or wholly inside it after a second inside, is
// passed over whole; only a cell that holds an edge of the window is looked
// into. A run of cells whose field the deadline fixes falls by one unit a
// cell, so the cells above the window are stepped over in one go.
class Search {
public:
    Search(const Event& event, std::int64_t lo, std::int64_t hi, bool inBefore)
        : d_(event.deadline), delay_(event.delay), lo_(lo), hi_(hi), in_(inBefore)
    {
    }

    std::optional<std::int64_t> run()
    {
        if (d_.year != kWildcard && latestResolved() < civilSeconds(lo_))
            return std::nullopt; // its year is over: the difference stays below 0 from here on
        const std::int64_t firstYear = civilFromDays(floorDiv(lo_, kDay)).year;
        const std::int64_t lastYear = civilFromDays(floorDiv(hi_, kDay)).year;
        for (year_ = firstYear; year_ <= lastYear; ++year_)
            if (searchYear())
                return found_;
        return std::nullopt;
    }

private:
    // The seconds value of the deadline resolved at its latest: each
    // wildcard at the largest value it can take.
    std::int64_t latestResolved() const
    {
        auto at = [](std::int32_t field, std::int32_t largest) { return field == kWildcard ? largest : field; };
        return DateTime(at(d_.sec, 59), at(d_.min, 59), at(d_.hour, 23), at(d_.day, 31), at(d_.month, 11), d_.year)
            .seconds();
    }

    // The seconds value of now's date-time at the civil second `c`.
    static std::int64_t civilSeconds(std::int64_t c)
    {
        const std::int64_t days = floorDiv(c, kDay);
        const Civil date = civilFromDays(days);
        return DateTime(0, 0, 0, date.day, date.month - 1, static_cast<std::int32_t>(date.year - 1900)).seconds() +
               (c - days * kDay);
    }

    std::int32_t tmYear() const { return static_cast<std::int32_t>(year_ - 1900); }

    // The differences over the cell at `level` whose fields above it are
    // year_, month_, day_, hour_ and minute_.
    Range bounds(Level level) const
    {
        Range r{0, 0};
        auto add = [&r](Range t) {
            r.lo += t.lo;
            r.hi += t.hi;
        };
        if (level == Level::Year) {
            // The twelve months' own parts, and every day any month has.
            if (d_.month != kWildcard || d_.year != kWildcard) {
                const auto [lo, hi] = std::minmax_element(std::begin(monthParts_), std::end(monthParts_));
                add({*lo, *hi});
            }
            add(fieldTerm(d_.day, kDay, 1, 31));
        } else {
            add({monthPart(month_), monthPart(month_)});
            if (level == Level::Month)
                add(fieldTerm(d_.day, kDay, 1, monthLength(month_, year_)));
            else
                add(fieldTerm(d_.day, kDay, day_, day_));
        }
        const bool hourFree = level <= Level::Day;
        const bool minuteFree = level <= Level::Hour;
        const bool secondFree = level <= Level::Minute;
        add(fieldTerm(d_.hour, 3600, hourFree ? 0 : hour_, hourFree ? 23 : hour_));
        add(fieldTerm(d_.min, 60, minuteFree ? 0 : minute_, minuteFree ? 59 : minute_));
        add(fieldTerm(d_.sec, 1, secondFree ? 0 : second_, secondFree ? 59 : second_));
        return r;
    }

    // The month and year's part of the difference in month `m` of year_.
    std::int64_t monthPart(std::int32_t m) const { return monthParts_[m]; }

    // Works out monthPart for the twelve months of year_.
    void takeMonthParts()
    {
        if (d_.month == kWildcard && d_.year == kWildcard) {
            std::fill(std::begin(monthParts_), std::end(monthParts_), 0);
            return;
        }
        const std::int32_t ry = d_.year == kWildcard ? tmYear() : d_.year;
        const std::int64_t fixedMonth = d_.month == kWildcard ? 0 : monthYearSeconds(d_.month, ry);
        for (std::int32_t m = 0; m < 12; ++m) {
            const std::int64_t resolved = d_.month == kWildcard ? monthYearSeconds(m, ry) : fixedMonth;
            monthParts_[m] = resolved - monthYearSeconds(m, tmYear());
        }
    }

    enum class Verdict { Outside, Inside, Edge };

    Verdict judge(const Range& r) const
    {
        if (r.hi < 0 || r.lo > delay_)
            return Verdict::Outside;
        if (r.lo >= 0 && r.hi <= delay_)
            return Verdict::Inside;
        return Verdict::Edge;
    }

    // A cell [start, end] whose differences span `r` and lie wholly on one
    // side: true when its first second in the stretch is the one sought.
    bool takeWhole(Verdict v, std::int64_t start)
    {
        if (v == Verdict::Outside) {
            in_ = false;
            return false;
        }
        if (!in_) {
            found_ = std::max(start, lo_);
            return true;
        }
        return false;
    }

    bool searchYear()
    {
        const std::int64_t start = daysFromCivil(year_, 1, 1) * kDay;
        const std::int64_t end = daysFromCivil(year_ + 1, 1, 1) * kDay - 1;
        if (end < lo_ || start > hi_)
            return false;
        takeMonthParts();
        const Verdict v = judge(bounds(Level::Year));
        if (v != Verdict::Edge)
            return takeWhole(v, start);
        for (month_ = 0; month_ < 12; ++month_)
            if (searchMonth())
                return true;
        return false;
    }

    bool searchMonth()
    {
        const std::int64_t start = daysFromCivil(year_, month_ + 1, 1) * kDay;
        const int length = monthLength(month_, year_);
        const std::int64_t end = start + length * kDay - 1;
        if (end < lo_ || start > hi_)
            return false;
        const Verdict v = judge(bounds(Level::Month));
        if (v != Verdict::Edge)
            return takeWhole(v, start);
        return searchChildren(Level::Day, start, kDay, 1, length, d_.day);
    }

    // The children of a cell that starts at `start`: cells of `unit`
    // seconds, numbered `first` to `last`, for the field the deadline holds
    // as `field`. Each child's difference is the one before it less `unit`
    // when the field is fixed, and the same when it is a wildcard.
    bool searchChildren(Level level, std::int64_t start, std::int64_t unit, int first, int last, std::int32_t field)
    {
        int i = first;
        if (start < lo_)
            i = std::max<std::int64_t>(first, first + (lo_ - start) / unit);
        const bool fixed = field != kWildcard;
        while (i <= last) {
            const std::int64_t childStart = start + (i - first) * unit;
            if (childStart > hi_)
                return false;
            setField(level, i);
            const Range r = bounds(level);
            const Verdict v = judge(r);
            if (v == Verdict::Outside) {
                in_ = false;
                if (fixed && r.lo > delay_) {
                    // Above the window, falling by `unit` a child.
                    i += static_cast<int>(std::max<std::int64_t>(1, (r.lo - delay_ + unit - 1) / unit));
                    continue;
                }
                return false; // below it, or the same in every child
            }
            if (v == Verdict::Inside) {
                if (takeWhole(v, childStart))
                    return true;
                if (!fixed)
                    return false; // inside in every child
                ++i;
                continue;
            }
            if (level != Level::Second && searchInside(level, childStart))
                return true;
            ++i;
        }
        return false;
    }

    void setField(Level level, int value)
    {
        switch (level) {
        case Level::Day: day_ = value; break;
        case Level::Hour: hour_ = value; break;
        case Level::Minute: minute_ = value; break;
        case Level::Second: second_ = value; break;
        default: break;
        }
    }

    bool searchInside(Level level, std::int64_t start)
    {
        switch (level) {
        case Level::Day: return searchChildren(Level::Hour, start, 3600, 0, 23, d_.hour);
        case Level::Hour: return searchChildren(Level::Minute, start, 60, 0, 59, d_.min);
        case Level::Minute: return searchChildren(Level::Second, start, 1, 0, 59, d_.sec);
        default: return false;
        }
    }

    DateTime d_;
    std::int64_t delay_;
    std::int64_t lo_, hi_;
    bool in_; // whether the second before the next one looked at is inside
    std::int64_t found_ = 0;
    std::int64_t year_ = 0;
    std::int64_t monthParts_[12] = {};
    std::int32_t month_ = 0;
    int day_ = 1, hour_ = 0, minute_ = 0, second_ = 0;
};

} // namespace

LocalOffsets::LocalOffsets(std::time_t from, std::time_t to) : from_(from), to_(std::max(from, to))
{
    constexpr std::time_t kLook = 6 * 3600;
    std::int64_t current = offsetOf(from_);
    stretches_.push_back({from_, current});
    for (std::time_t t = from_; t < to_;) {
        const std::time_t next = t + std::min<std::time_t>(kLook, to_ - t);
        const std::int64_t there = offsetOf(next);
        if (there != current) {
            // The change lies in (t, next]: the first second with the new offset.
            std::time_t lo = t, hi = next;
            while (hi - lo > 1) {
                const std::time_t mid = lo + (hi - lo) / 2;
                (offsetOf(mid) == current ? lo : hi) = mid;
            }
            current = offsetOf(hi);
            stretches_.push_back({hi, current});
            t = hi;
            continue;
        }
        t = next;
    }
}

std::int64_t LocalOffsets::offsetAt(std::time_t t) const
{
    auto it = std::upper_bound(stretches_.begin(), stretches_.end(), t,
                               [](std::time_t v, const Stretch& s) { return v < s.begin; });
    return it == stretches_.begin() ? stretches_.front().offset : std::prev(it)->offset;
}

DateTime localDateTime(std::time_t t, std::int64_t offset)
{
    const std::int64_t local = static_cast<std::int64_t>(t) + offset;
    const std::int64_t days = floorDiv(local, kDay);
    const std::int64_t rest = local - days * kDay;
    const Civil c = civilFromDays(days);
    return DateTime(static_cast<std::int32_t>(rest % 60), static_cast<std::int32_t>(rest / 60 % 60),
                    static_cast<std::int32_t>(rest / 3600), c.day, c.month - 1,
                    static_cast<std::int32_t>(c.year - 1900));
}

bool isDueAt(const Event& event, const DateTime& now)
{
    const DateTime& d = event.deadline;
    auto pick = [](std::int32_t field, std::int32_t current) { return field == kWildcard ? current : field; };
    const DateTime r(pick(d.sec, now.sec), pick(d.min, now.min), pick(d.hour, now.hour), pick(d.day, now.day),
                     pick(d.month, now.month), pick(d.year, now.year));
    const std::int64_t diff = r.seconds() - now.seconds();
    return diff >= 0 && diff <= static_cast<std::int64_t>(event.delay);
}

std::optional<std::time_t> nextDueSecond(const Event& event, std::time_t after, std::time_t until,
                                         const LocalOffsets& offsets)
{
    until = std::min(until, offsets.to());
    if (after >= until)
        return std::nullopt;
    const auto& stretches = offsets.stretches();
    auto it = std::upper_bound(stretches.begin(), stretches.end(), after + 1,
                               [](std::time_t v, const LocalOffsets::Stretch& s) { return v < s.begin; });
    std::size_t k = it == stretches.begin() ? 0 : static_cast<std::size_t>(it - stretches.begin()) - 1;
    std::time_t from = after + 1; // first second of the part of the stretch still to search
    bool inBefore = isDueAt(event, localDateTime(after, offsets.offsetAt(after)));
    for (; k < stretches.size() && from <= until; ++k) {
        const std::time_t stretchEnd = k + 1 < stretches.size() ? stretches[k + 1].begin - 1 : offsets.to();
        const std::time_t to = std::min(stretchEnd, until);
        if (from <= to) {
            const std::int64_t offset = stretches[k].offset;
            Search search(event, from + offset, to + offset, inBefore);
            if (auto found = search.run())
                return static_cast<std::time_t>(*found - offset);
            inBefore = isDueAt(event, localDateTime(to, offset));
        }
        from = to + 1;
    }
    return std::nullopt;
}

} // namespace tw
