// SPDX-License-Identifier: MIT
#include "events/date_time.h"

#include "support/recorder.h"

#include <gtest/gtest.h>

namespace {

using tw::DateTime;
constexpr std::int32_t W = tw::kWildcard;

// Takes the year and month as people write them and converts to the stored form: date(1994, 12,
// 25) becomes month 11, year 94. Tests that need wildcards call the DateTime constructor directly,
// since this shift would change them.
DateTime date(int year, int month, int day, int hour = 0, int min = 0, int sec = 0)
{
    return DateTime(sec, min, hour, day, month - 1, year - 1900);
}

TEST(DateTime, DefaultIsTodayAtAnyTimeInAnyYear)
{
    // The time 13:45:10 must not show up in the default value: only day 7 and month 2 are taken
    // from the clock.
    twtest::setClock(1994, 3, 7, 13, 45, 10);
    DateTime d;
    EXPECT_EQ(d, DateTime(W, W, W, 7, 2, W));
}

TEST(DateTime, CurrentTimeIsOneReadingForTheRun)
{
    twtest::setClock(1994, 12, 25, 9, 30, 0);
    const DateTime first = tw::currentTime();
    EXPECT_EQ(first, date(1994, 12, 25, 9, 30, 0));
    EXPECT_EQ(tw::currentTime(), first);
}

// Each open field is filled by itself from the clock, with no move to a later date. At 14:05:33,
// "09:00:00 today" stays on 20 December although that time has passed.
TEST(DateTime, ResolveFillsOnlyWildcards)
{
    twtest::setClock(1994, 12, 20, 14, 5, 33);
    struct Case {
        const char* why;
        DateTime in;
        DateTime out;
    } cases[] = {
        {"all wildcards give now", DateTime(W, W, W, W, W, W), date(1994, 12, 20, 14, 5, 33)},
        {"no wildcards stay", date(2001, 2, 3, 4, 5, 6), date(2001, 2, 3, 4, 5, 6)},
        {"09:00:00 today", DateTime(0, 0, 9, W, W, W), date(1994, 12, 20, 9, 0, 0)},
        {"25 December this year, now", DateTime(W, W, W, 25, 11, W), date(1994, 12, 25, 14, 5, 33)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tw::resolve(c.in), c.out) << c.why;
}

TEST(DateTime, SecondsValueMatchesTheCalendar)
{
    // This is 34335 days of 86400 seconds.
    EXPECT_EQ(date(1994, 1, 1).seconds(), 2966544000LL);
    // The value is beyond what 32 bits can hold, signed or unsigned, so the arithmetic has to be
    // done in 64 bits.
    EXPECT_EQ(date(2099, 12, 31, 23, 59, 59).seconds(), 6311606399LL);
    struct Case {
        DateTime later, earlier;
        std::int64_t seconds;
    } cases[] = {
        {date(1994, 2, 1), date(1994, 1, 31), 86400},
        {date(1995, 3, 1), date(1995, 2, 28), 86400},
        {date(1996, 3, 1), date(1996, 2, 28), 172800},
        {date(2000, 1, 1), date(1999, 12, 31), 86400},
        {date(1996, 3, 1), date(1995, 3, 1), 31622400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tw::difference(c.later, c.earlier), c.seconds)
            << c.later.year << "/" << c.later.month << "/" << c.later.day;
}

TEST(DateTime, SecondsValueAgreesWithTheSystemCalendarOverTwoCenturies)
{
    // Day by day from 1901 to 2099, every difference is one day.
    DateTime previous = date(1901, 1, 1);
    // 1901 and 2099 both lie outside a signed 32-bit time_t, so the walk needs a 64-bit one.
    const std::time_t base = twtest::utcTime(1901, 1, 1, 0, 0, 0);
    for (std::time_t t = base + 86400; t < twtest::utcTime(2100, 1, 1, 0, 0, 0); t += 86400) {
        std::tm tm{};
        gmtime_r(&t, &tm);
        DateTime d(tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon, tm.tm_year);
        // ASSERT ends the walk at the first wrong day; a single leap year error would otherwise be
        // easy to bury in output.
        ASSERT_EQ(d.seconds() - previous.seconds(), 86400) << tm.tm_year << "-" << tm.tm_mon << "-" << tm.tm_mday;
        ASSERT_EQ(d.seconds() - date(1901, 1, 1).seconds(), t - base);
        previous = d;
    }
}

TEST(DateTime, WildcardsInTheSecondsValue)
{
    // The sum is -366 days and -3661 seconds: open fields take part in the arithmetic as small
    // negative numbers, while an open month counts as January.
    EXPECT_EQ(DateTime(W, W, W, W, W, W).seconds(), -31626061);
    // Even the last second of an open year stays below 1901, so yearly deadlines sort before dated
    // ones from 1901 on.
    EXPECT_LE(DateTime(59, 59, 23, 31, 11, W).seconds(), 86399);
    EXPECT_GE(date(1901, 1, 1).seconds(), 31708800);
    EXPECT_EQ(DateTime(0, 0, 0, 1, 0, 94).seconds() - DateTime(0, 0, 0, 1, W, 94).seconds(), 0)
        << "a wildcard month sorts like January";
}

TEST(DateTime, DayPastTheMonthCountsOn)
{
    const DateTime april31 = date(1994, 4, 31, 8, 0, 0);
    const DateTime may1 = date(1994, 5, 1, 8, 0, 0);
    EXPECT_EQ(april31.seconds(), may1.seconds());
    // Comparison goes by the seconds value, so two different spellings of one moment are neither
    // before nor after each other.
    EXPECT_FALSE(tw::isAfter(april31, may1));
    EXPECT_FALSE(tw::isBefore(april31, may1));
    EXPECT_TRUE(tw::isBefore(date(1994, 4, 30), may1));
}

TEST(DateTime, MonthAboveDecemberCountsIntoTheNextYear)
{
    EXPECT_EQ(DateTime(0, 0, 0, 1, 12, 94).seconds(), date(1995, 1, 1).seconds());
    // Month 14 is 12 + 2, March of the following year. 1996 is a leap year, so its 29 February has
    // to be counted too.
    EXPECT_EQ(DateTime(0, 0, 0, 1, 14, 95).seconds(), date(1996, 3, 1).seconds());
}

TEST(DateTime, LeapYears)
{
    for (int year : {92, 96, 100, 104})
        EXPECT_TRUE(DateTime(0, 0, 0, 1, 0, year).isLeapYear()) << year;
    for (int year : {94, 95, 97, 99})
        EXPECT_FALSE(DateTime(0, 0, 0, 1, 0, year).isLeapYear()) << year;
}

// The parts of a length of time are put in DateTime fields, with month and year 0, so the result
// is no calendar date. 90061 is 86400 + 3600 + 60 + 1. A negative count is cut towards zero, which
// leaves -1 as -1 second.
TEST(DateTime, SplitDelay)
{
    struct Case {
        std::int32_t count;
        int days, hours, minutes, seconds;
    } cases[] = {
        {259200, 3, 0, 0, 0}, {90061, 1, 1, 1, 1}, {59, 0, 0, 0, 59}, {-1, 0, 0, 0, -1},
        {3 * 86400 + 2 * 3600 + 10 * 60 + 25, 3, 2, 10, 25},
    };
    for (const auto& c : cases) {
        DateTime d = tw::splitDelay(c.count);
        EXPECT_EQ(d, DateTime(c.seconds, c.minutes, c.hours, c.days, 0, 0)) << c.count;
    }
}

} // namespace
