// SPDX-License-Identifier: MIT
// A deadline's wildcards as a calendar's recurrence and back, the export's
// rules checked against libical's own expansion of them.
#include "calendar/recurrence.h"

#include <gtest/gtest.h>

#include <libical/ical.h>

#include <string>
#include <vector>

namespace {

using tw::DateTime;
using tw::kWildcard;
using tw::ics::CivilTime;
using tw::ics::Frequency;
using tw::ics::Recurrence;

constexpr int W = kWildcard;
// Friday 25 December 2026, 10:20:30.
constexpr CivilTime kNow{2026, 12, 25, 10, 20, 30};

std::string text(const CivilTime& t)
{
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return out;
}

// One line for the tables below: a day-long mark, the start, the frequency, the parts that are
// set, then the end. The expected strings depend on this order.
std::string describe(const Recurrence& r)
{
    // Indexed by the value of Frequency, so the words must stay in the order of its enumerators,
    // the one-off first. The table in expand relies on the same order.
    static const char* frequencies[] = {"once", "yearly", "monthly", "daily", "hourly", "minutely", "secondly"};
    std::string out = std::string(r.allDay ? "date " : "") + text(r.start) + " " +
                      frequencies[static_cast<int>(r.frequency)];
    const std::pair<const char*, int> parts[] = {{"BYMONTH", r.byMonth},   {"BYMONTHDAY", r.byMonthDay},
                                                 {"BYHOUR", r.byHour},     {"BYMINUTE", r.byMinute},
                                                 {"BYSECOND", r.bySecond}};
    // A negative part is one the rule does not have. Zero has to count as present, since hour,
    // minute and second 0 are real values.
    for (const auto& [name, value] : parts)
        if (value >= 0)
            out += std::string(" ") + name + "=" + std::to_string(value);
    if (r.until)
        out += " until " + text(*r.until);
    return out;
}

// The finest wildcard sets the frequency; fixed fields finer than it come from the start, and
// coarser ones become BY parts or, for the year, an end. With {W, 30, W, 13, W, W} that wildcard
// is the second, so the rule is secondly on day 13 and minute 30, first met on 13 January 2027 at
// 00:30:00. When second, minute and hour are all wildcards, the rule is day-long and the date
// fields alone decide.
TEST(Recurrence, EachDeadlineHasTheRuleOfItsFinestWildcard)
{
    struct Case {
        DateTime deadline; // sec, min, hour, day, month 0-11, year - 1900
        const char* rule;
        const char* why;
    } cases[] = {
        {{0, 30, 14, 1, 3, 94}, "1994-04-01 14:30:00 once", "no wildcard: the deadline itself, past or not"},
        {{0, 0, 9, W, W, W}, "2026-12-26 09:00:00 daily", "today's nine o'clock is past"},
        {{0, 0, 12, W, W, W}, "2026-12-25 12:00:00 daily", "today's noon is still ahead"},
        {{30, 20, 10, W, W, W}, "2026-12-25 10:20:30 daily", "an instant equal to now is its first"},
        {{0, 0, 0, 25, 11, W}, "2027-12-25 00:00:00 yearly", "this year's is past"},
        {{0, 0, 0, 31, W, W}, "2026-12-31 00:00:00 monthly", "the finer fixed fields come from DTSTART"},
        {{W, W, W, 24, 5, W}, "date 2027-06-24 00:00:00 yearly", "no time of day: a day-long event"},
        {{W, W, W, 25, 11, W}, "date 2026-12-25 00:00:00 yearly", "a day-long event today is today's"},
        {{W, W, W, W, W, W}, "date 2026-12-25 00:00:00 daily", "every field a wildcard: every day"},
        {{W, W, W, 29, 1, W}, "date 2028-02-29 00:00:00 yearly", "a leap day waits for a leap year"},
        {{W, W, W, W, 1, W}, "date 2027-02-01 00:00:00 daily BYMONTH=2", "a coarser fixed field limits"},
        {{0, 15, W, W, W, W}, "2026-12-25 11:15:00 hourly", "hourly"},
        {{0, W, 12, W, W, W}, "2026-12-25 12:00:00 minutely BYHOUR=12", "every minute of one hour"},
        {{W, 30, W, 13, W, W}, "2027-01-13 00:30:00 secondly BYMONTHDAY=13 BYMINUTE=30",
         "every fixed field coarser than the frequency has a part"},
        {{0, 0, 8, W, W, 126}, "2026-12-26 08:00:00 daily until 2026-12-31 08:00:00",
         "a fixed year bounds the rule to its last instant that year"},
        {{0, 0, 8, W, W, 125}, "2025-01-01 08:00:00 daily until 2025-12-31 08:00:00",
         "a year all past starts at its first instant"},
        {{W, W, W, W, 11, 127}, "date 2027-12-01 00:00:00 daily BYMONTH=12 until 2027-12-31 00:00:00",
         "a day-long rule ends on a date"},
        {{W, W, W, 31, W, 126}, "date 2026-12-31 00:00:00 monthly until 2026-12-31 00:00:00",
         "the last of the year's 31sts"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(tw::ics::recurrenceOf(c.deadline, kNow)), c.rule) << c.why;
}

// Deadlines are given as stored, but the reasons use calendar numbers: month 12 counts from 0 and
// is reported as month 13, year 1101 counts from 1900 and is reported as 3001. Negative fields are
// quoted as stored.
TEST(Recurrence, DeadlinesNoCalendarHoldsAreNamed)
{
    struct Case {
        DateTime deadline;
        const char* reason;
    } cases[] = {
        {{0, 0, 0, 1, 12, W}, "month 13"},
        {{0, 0, 0, 32, W, W}, "day 32"},
        {{0, 0, 0, 0, W, W}, "day 0"},
        {{0, 0, 24, W, W, W}, "hour 24"},
        {{60, 0, 0, W, W, W}, "second 60"},
        {{0, -5, 0, W, W, W}, "a negative minute (-5)"},
        {{0, 0, 0, 1, 0, -1900}, "a negative year (-1900)"},
        {{0, 0, 0, 31, 3, W}, "there is no 31 April"},
        {{0, 0, 0, 30, 1, W}, "there is no 30 February"},
        {{0, 0, 0, 29, 1, 125}, "there is no 29 February 2025"},
        {{0, 0, 0, 1, 0, 1101}, "year 3001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tw::ics::inexpressibleReason(c.deadline), c.reason);
    // An empty reason means the deadline can be expressed. 2028 is a leap year, and with a
    // wildcard year some year has a 29 February, whereas 30 February above fails even then.
    EXPECT_EQ(tw::ics::inexpressibleReason({W, W, W, 29, 1, 128}), "");
    EXPECT_EQ(tw::ics::inexpressibleReason({W, W, W, 29, 1, W}), "");
}

std::string deadlineText(const DateTime& d)
{
    auto f = [](std::int32_t v) { return v == kWildcard ? std::string("*") : std::to_string(v); };
    return f(d.sec) + " " + f(d.min) + " " + f(d.hour) + " " + f(d.day) + " " + f(d.month) + " " + f(d.year);
}

TEST(Recurrence, RulesBecomeTheDeadlinesOfTheirInstants)
{
    auto rule = [](CivilTime start, Frequency f) {
        Recurrence r;
        r.start = start;
        r.frequency = f;
        return r;
    };
    const CivilTime start{2020, 3, 15, 9, 30, 0};
    struct Case {
        Recurrence rule;
        const char* deadline; // as stored: month 0-11, year - 1900
        const char* why;
    } cases[6];
    cases[0] = {rule(start, Frequency::Yearly), "0 30 9 15 2 *", "yearly: month and day from DTSTART"};
    cases[1] = {rule(start, Frequency::Yearly), "0 30 9 20 * *", "yearly with BYMONTHDAY alone: every month"};
    // Without BYMONTH the day repeats in each month of the year, so the start's March must not be
    // fixed in the deadline.
    cases[1].rule.byMonthDay = 20;
    cases[2] = {rule(start, Frequency::Daily), "0 45 9 * 6 *", "a finer part sets its field, others from DTSTART"};
    // 45 replaces the start's minute 30, and July is stored as 6. Hour 9 and second 0 still come
    // from the start, while the day stays a wildcard because the rule is daily.
    cases[2].rule.byMinute = 45;
    cases[2].rule.byMonth = 7;
    cases[3] = {rule(start, Frequency::Monthly), "0 30 9 15 * *", "monthly: the day from DTSTART"};
    cases[4] = {rule(start, Frequency::Hourly), "0 30 * * * *", "hourly"};
    cases[5] = {rule(start, Frequency::None), "0 30 9 15 2 120", "once"};
    for (const Case& c : cases) {
        std::string why;
        const auto deadline = tw::ics::deadlineOf(c.rule, kNow, why);
        ASSERT_TRUE(deadline) << c.why << ": " << why;
        EXPECT_EQ(deadlineText(*deadline), c.deadline) << c.why;
    }
}

TEST(Recurrence, RulesWithoutADeadlineSayWhy)
{
    // The pattern would next match on 26 December 2026 at 09:00, but the rule starts only in March
    // 2027. A deadline has no field for a start, so it would fall due too early.
    Recurrence later;
    later.start = {2027, 3, 1, 9, 0, 0};
    later.frequency = Frequency::Daily;
    // A deadline either fixes its year or leaves it open, so a span from June to September cannot
    // be kept.
    Recurrence partYear;
    partYear.start = {2026, 6, 1, 9, 0, 0};
    partYear.frequency = Frequency::Daily;
    partYear.until = CivilTime{2026, 9, 30, 9, 0, 0};
    Recurrence hourlyDate;
    hourlyDate.allDay = true;
    hourlyDate.frequency = Frequency::Hourly;
    Recurrence never;
    never.frequency = Frequency::Yearly;
    never.byMonth = 2;
    never.byMonthDay = 30;
    // Years are stored less 1900, so 1850 would become -50.
    Recurrence old;
    old.start = {1850, 1, 1, 0, 0, 0};
    struct Case {
        const Recurrence& rule;
        const char* why;
    } cases[] = {
        {later, "the rule begins later than its next occurrence (a data-file event has no start)"},
        {partYear, "UNTIL (a data-file event runs on for ever, or through one whole year)"},
        {hourlyDate, "a rule finer than a day on a day-long event"},
        {never, "it never occurs: there is no 30 February"},
        {old, "the year 1850, before the data file's years begin (1900)"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(tw::ics::deadlineOf(c.rule, kNow, why));
        EXPECT_EQ(why, c.why);
    }
}

// --- The export's rules against libical's expansion -------------------------

bool matches(const DateTime& d, const CivilTime& t, bool dateOnly)
{
    // The deadline counts years from 1900 and months from 0, while a civil time has full years and
    // months from 1, hence the shifts below. With dateOnly the time fields are not looked at.
    auto ok = [](std::int32_t field, int value) { return field == kWildcard || field == value; };
    return ok(d.year, t.year - 1900) && ok(d.month, t.month - 1) && ok(d.day, t.day) &&
           (dateOnly || (ok(d.hour, t.hour) && ok(d.min, t.minute) && ok(d.sec, t.second)));
}

// The first `n` instants of `d` at or after `from`, found by walking every
// date and, on the dates that match, every second, up to `lastYear`.
std::vector<CivilTime> walk(const DateTime& d, const CivilTime& from, std::size_t n, int lastYear, bool dateOnly)
{
    std::vector<CivilTime> out;
    for (int y = from.year; y <= lastYear; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int day = 1; day <= tw::ics::daysIn(y, m); ++day) {
                CivilTime t{y, m, day, 0, 0, 0};
                // Dates are compared at midnight so that the day of `from` itself is kept. For
                // 10:20:30 on 25 December that day passes here, and its earlier seconds are
                // dropped in the inner loop.
                if (t < CivilTime{from.year, from.month, from.day, 0, 0, 0} || !matches(d, t, true))
                    continue;
                if (dateOnly) {
                    out.push_back(t);
                } else {
                    for (int s = 0; s < 86400 && out.size() < n; ++s) {
                        // Second 37230 of the day gives hour 10, minute 620 % 60 = 20 and second
                        // 30.
                        t.hour = s / 3600;
                        t.minute = s / 60 % 60;
                        t.second = s % 60;
                        if (!(t < from) && matches(d, t, false))
                            out.push_back(t);
                    }
                }
                if (out.size() >= n)
                    return out;
            }
    return out;
}

icaltimetype icalOf(const CivilTime& t, bool date)
{
    // The two null values differ in the flag by which libical tells a date from a date with a
    // time, so the choice must match the rule's kind.
    icaltimetype out = date ? icaltime_null_date() : icaltime_null_time();
    out.year = t.year;
    out.month = t.month;
    out.day = t.day;
    out.hour = date ? 0 : t.hour;
    out.minute = date ? 0 : t.minute;
    out.second = date ? 0 : t.second;
    return out;
}

// Rebuilds the rule as iCalendar text and lets libical step through it, taking at most n instants.
// The deadline {W, 30, W, 13, W, W} arrives here as FREQ=SECONDLY;BYMONTHDAY=13;BYMINUTE=30. A
// one-off has no FREQ value, so the caller must leave it out.
std::vector<CivilTime> expand(const Recurrence& r, std::size_t n)
{
    static const char* const frequencies[] = {"", "YEARLY", "MONTHLY", "DAILY", "HOURLY", "MINUTELY", "SECONDLY"};
    std::string rule = std::string("FREQ=") + frequencies[static_cast<int>(r.frequency)];
    const std::pair<const char*, int> parts[] = {{"BYMONTH", r.byMonth},   {"BYMONTHDAY", r.byMonthDay},
                                                 {"BYHOUR", r.byHour},     {"BYMINUTE", r.byMinute},
                                                 {"BYSECOND", r.bySecond}};
    for (const auto& [name, value] : parts)
        if (value >= 0)
            rule += std::string(";") + name + "=" + std::to_string(value);
    icalrecurrencetype recurrence = icalrecurrencetype_from_string(rule.c_str());
    // The end is set on the parsed rule, in the same form, date or date with time, as the start.
    if (r.until)
        recurrence.until = icalOf(*r.until, r.allDay);
    icalrecur_iterator* it = icalrecur_iterator_new(recurrence, icalOf(r.start, r.allDay));
    std::vector<CivilTime> out;
    // libical returns a null time once a rule with an end is used up; rules without one are cut
    // off by n.
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && out.size() < n;
         t = icalrecur_iterator_next(it))
        out.push_back({t.year, t.month, t.day, r.allDay ? 0 : t.hour, r.allDay ? 0 : t.minute, r.allDay ? 0 : t.second});
    icalrecur_iterator_free(it);
    return out;
}

TEST(Recurrence, LibicalExpandsEachRuleIntoTheDeadlinesInstants)
{
    // Every choice of wildcards over two sets of fixed values, the first
    // with a leap day and the second with a day not every month has.
    const DateTime values[] = {{15, 30, 9, 29, 1, 128}, {0, 45, 23, 31, 11, 126}};
    int checked = 0;
    for (const DateTime& v : values)
        for (unsigned mask = 0; mask < 64; ++mask) {
            // A set bit turns its field into a wildcard, bit 0 being the second and bit 5 the
            // year. Mask 39 sets bits 0, 1, 2 and 5, which makes the first set of values the whole
            // of 29 February in any leap year.
            auto pick = [&](unsigned bit, std::int32_t value) { return (mask >> bit & 1) ? kWildcard : value; };
            const DateTime d(pick(0, v.sec), pick(1, v.min), pick(2, v.hour), pick(3, v.day), pick(4, v.month),
                             pick(5, v.year));
            if (!tw::ics::inexpressibleReason(d).empty())
                continue;
            const Recurrence r = tw::ics::recurrenceOf(d, kNow);
            if (r.frequency == Frequency::None)
                continue;
            const bool dateOnly = r.allDay;
            // Starts at r.start so that both lists begin at the same place. Sixty years reach
            // 2086, enough for a yearly leap day: counted from 2028, its twelfth is in 2072.
            const std::vector<CivilTime> expected = walk(d, r.start, 12, kNow.year + 60, dateOnly);
            const std::vector<CivilTime> got = expand(r, 12);
            ASSERT_FALSE(expected.empty()) << deadlineText(d);
            EXPECT_EQ(expected.front(), r.start) << deadlineText(d) << ": DTSTART is its first instant";
            // The loop below indexes both lists with one counter, so their lengths must agree
            // first.
            ASSERT_EQ(got.size(), expected.size()) << deadlineText(d) << " as " << describe(r);
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_EQ(text(got[i]), text(expected[i])) << deadlineText(d) << " as " << describe(r) << ", #" << i;
            std::string why;
            // The way back must restore the same wildcards and fixed values, including a fixed
            // year, which has no BY part to carry it.
            const auto back = tw::ics::deadlineOf(r, kNow, why);
            ASSERT_TRUE(back) << deadlineText(d) << ": " << why;
            EXPECT_EQ(*back, d) << deadlineText(d) << " as " << describe(r);
            ++checked;
        }
    // Two sets of 64 masks make 128 choices. The floor keeps the two skips above from quietly
    // emptying the test.
    EXPECT_GT(checked, 100);
}

} // namespace
