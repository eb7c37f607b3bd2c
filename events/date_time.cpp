// SPDX-License-Identifier: MIT
#include "date_time.h"

#include <optional>

namespace tw {
namespace {

// Holds one clock reading, broken down to local time, and measures deadlines against it. Whatever
// needs the present goes through takenSnapshot(), which fills the shared static on first use, so
// results agree until the snapshot is replaced. Wildcards take the snapshot's fields before
// DateTime::seconds() turns both sides into linear counts, whose difference is what matters.
struct Snapshot {
    std::optional<std::time_t> reading;
    bool broken = false;              // local holds the reading broken down
    // The explicit zeros are needed: DateTime() calls takenSnapshot(), which would re-enter the
    // initialization of the static in snapshot().
    DateTime local{0, 0, 0, 0, 0, 0}; // kept for the run
    std::int64_t localSeconds = 0;    // its seconds value
};

Snapshot& snapshot()
{
    static Snapshot s;
    return s;
}

// The snapshot, taken and broken down on first use.
const Snapshot& takenSnapshot()
{
    Snapshot& s = snapshot();
    // Tests the breakdown, not the reading, because a reading may have been set in advance and
    // still await conversion.
    if (!s.broken) [[unlikely]] {
        if (!s.reading)
            s.reading = std::time(nullptr);
        std::tm tm{};
        localtime_r(&*s.reading, &tm);
        s.local = DateTime(tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon, tm.tm_year);
        s.localSeconds = s.local.seconds();
        s.broken = true;
    }
    return s;
}

constexpr std::int64_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

} // namespace

DateTime::DateTime() : sec(kWildcard), min(kWildcard), hour(kWildcard), day(0), month(0), year(kWildcard)
{
    const DateTime& now = takenSnapshot().local;
    day = now.day;
    month = now.month;
}

bool DateTime::isLeapYear() const
{
    // 1900 is itself a multiple of 4, so the offset year gives the same answer as the full one.
    return year % 4 == 0;
}

std::int64_t DateTime::seconds() const
{
    std::int64_t y = year;
    std::int64_t m = month;
    if (m > 11) { // counts on into the following years
        y += m / 12;
        m %= 12;
    }
    // Counts the multiples of 4 below y, year 0 included: y = 4 gives 1, y = 5 gives 2.
    const std::int64_t leapDays = y >= 0 ? (y + 3) / 4 : 0;
    std::int64_t monthDays = 0;
    // A wildcard month of -1 must not index the table.
    if (m >= 0) {
        monthDays = kDaysBeforeMonth[m];
        // Uses the year after the carry: month 14 of year 99 is month 2 of year 100, which gets
        // the leap day.
        if (m >= 2 && y % 4 == 0)
            ++monthDays;
    }
    const std::int64_t dayCount = 365 * y + leapDays + monthDays + day;
    return dayCount * 86400 + static_cast<std::int64_t>(hour) * 3600 + static_cast<std::int64_t>(min) * 60 + sec;
}

DateTime currentTime()
{
    return takenSnapshot().local;
}

std::int64_t currentSeconds()
{
    return takenSnapshot().localSeconds;
}

DateTime resolve(const DateTime& d)
{
    const DateTime& now = takenSnapshot().local;
    auto pick = [](std::int32_t field, std::int32_t current) { return field == kWildcard ? current : field; };
    return DateTime(pick(d.sec, now.sec), pick(d.min, now.min), pick(d.hour, now.hour), pick(d.day, now.day),
                    pick(d.month, now.month), pick(d.year, now.year));
}

std::int64_t secondsFromNow(const DateTime& d)
{
    const Snapshot& s = takenSnapshot();
    auto pick = [](std::int32_t field, std::int32_t current) { return field == kWildcard ? current : field; };
    // Wildcards never roll forward: at 09:31:00, a deadline of 09:30:00 with any date gives -60,
    // not tomorrow's distance.
    return DateTime(pick(d.sec, s.local.sec), pick(d.min, s.local.min), pick(d.hour, s.local.hour),
                    pick(d.day, s.local.day), pick(d.month, s.local.month), pick(d.year, s.local.year))
               .seconds() -
           s.localSeconds;
}

// The unsigned casts turn -1 into a huge number, so one comparison rejects wildcards and other
// negatives.
bool endsBeforeThisYear(const DateTime& d)
{
    // Its last second is December 31st, 23:59:59 (a 31st of a shorter month
    // runs into the next one, never past December), before January 1st of
    // the year after it.
    return d.year >= 0 && d.year < takenSnapshot().local.year && static_cast<std::uint32_t>(d.month) <= 11 &&
           static_cast<std::uint32_t>(d.day) <= 31 && static_cast<std::uint32_t>(d.hour) <= 23 &&
           static_cast<std::uint32_t>(d.min) <= 59 && static_cast<std::uint32_t>(d.sec) <= 59;
}

std::int64_t difference(const DateTime& a, const DateTime& b)
{
    return a.seconds() - b.seconds();
}

bool isAfter(const DateTime& a, const DateTime& b)
{
    return a.seconds() > b.seconds();
}

bool isBefore(const DateTime& a, const DateTime& b)
{
    return a.seconds() < b.seconds();
}

// For example, 93784 leaves 7384 after 1 day, then 184 after 2 hours, giving 3 minutes and 4
// seconds.
DateTime splitDelay(std::int32_t count)
{
    const std::int32_t days = count / 86400;
    std::int32_t r = count - days * 86400;
    const std::int32_t hours = r / 3600;
    r -= hours * 3600;
    const std::int32_t minutes = r / 60;
    return DateTime(r - minutes * 60, minutes, hours, days, 0, 0);
}

void startPassSnapshot(std::time_t reading)
{
    // Clears broken as well; otherwise takenSnapshot() would keep returning the previous pass's
    // breakdown.
    snapshot() = Snapshot{};
    snapshot().reading = reading;
    takenSnapshot();
}

void setClockReadingForTesting(std::time_t reading)
{
    snapshot() = Snapshot{};
    snapshot().reading = reading;
}

} // namespace tw
