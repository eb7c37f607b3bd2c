// SPDX-License-Identifier: MIT
// The next due second against brute force: the due test itself, run with
// every second of a span as the clock reading, must turn true at exactly
// the seconds that nextDueSecond gives, one after the other.
#include "events/next_due.h"

#include "support/recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using tw::DateTime;
using tw::Event;
constexpr std::int32_t W = tw::kWildcard;

void useZone(const char* zone)
{
    setenv("TZ", zone, 1);
    tzset();
}

std::time_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return twtest::utcTime(year, month, day, hour, minute, second);
}

Event makeEvent(const DateTime& deadline, std::uint32_t delay)
{
    Event e;
    e.deadline = deadline;
    e.delay = delay;
    return e;
}

// The deadline `base` with the fields whose bit is set in `mask` (bit 0
// sec ... bit 5 year) made wildcards.
DateTime masked(const DateTime& base, int mask)
{
    DateTime d = base;
    std::int32_t* fields[] = {&d.sec, &d.min, &d.hour, &d.day, &d.month, &d.year};
    for (int bit = 0; bit < 6; ++bit)
        if (mask & (1 << bit))
            *fields[bit] = W;
    return d;
}

constexpr std::uint32_t kDelays[] = {0, 1, 59, 3600, 86400, 259200, 0xFFFFFFFFu};

// Every combination of wildcards of `base`, with every delay of the table.
std::vector<Event> everyCombination(const DateTime& base)
{
    std::vector<Event> events;
    for (int mask = 0; mask < 64; ++mask)
        for (std::uint32_t delay : kDelays)
            events.push_back(makeEvent(masked(base, mask), delay));
    return events;
}

std::string describe(const Event& e)
{
    const DateTime& d = e.deadline;
    return std::to_string(d.sec) + " " + std::to_string(d.min) + " " + std::to_string(d.hour) + " " +
           std::to_string(d.day) + " " + std::to_string(d.month) + " " + std::to_string(d.year) + " delay " +
           std::to_string(e.delay);
}

// For each event, the seconds of [begin, end) at which the due test turns
// true, the clock set to each second in turn.
std::vector<std::vector<std::time_t>> bruteForce(const std::vector<Event>& events, std::time_t begin,
                                                 std::time_t end)
{
    std::vector<std::vector<std::time_t>> turns(events.size());
    std::vector<char> was(events.size());
    tw::setClockReadingForTesting(begin - 1);
    for (std::size_t i = 0; i < events.size(); ++i)
        was[i] = tw::isDue(events[i]);
    for (std::time_t t = begin; t < end; ++t) {
        tw::setClockReadingForTesting(t);
        for (std::size_t i = 0; i < events.size(); ++i) {
            const bool due = tw::isDue(events[i]);
            if (due && !was[i])
                turns[i].push_back(t);
            was[i] = due;
        }
    }
    return turns;
}

// The same seconds as nextDueSecond finds them, each from the one before.
std::vector<std::time_t> computed(const Event& e, std::time_t begin, std::time_t end, const tw::LocalOffsets& offsets)
{
    std::vector<std::time_t> turns;
    std::time_t after = begin - 1;
    while (auto next = tw::nextDueSecond(e, after, end - 1, offsets)) {
        turns.push_back(*next);
        after = *next;
    }
    return turns;
}

void expectAgreement(const std::vector<Event>& events, std::time_t begin, std::time_t end, const char* span)
{
    const auto brute = bruteForce(events, begin, end);
    const tw::LocalOffsets offsets(begin - 1, end);
    int disagreements = 0;
    for (std::size_t i = 0; i < events.size() && disagreements < 5; ++i) {
        const auto mine = computed(events[i], begin, end, offsets);
        if (mine != brute[i]) {
            ++disagreements;
            std::string a, b;
            for (std::time_t t : brute[i])
                a.append(" ").append(std::to_string(t - begin));
            for (std::time_t t : mine)
                b.append(" ").append(std::to_string(t - begin));
            ADD_FAILURE() << span << ": " << describe(events[i]) << "\n  brute force (seconds into the span):" << a
                          << "\n  computed:" << b;
        }
    }
}

TEST(NextDueSecond, AgreesAroundTheTwentyNinthOfFebruary)
{
    useZone("UTC");
    // 29 February 2028 09:15:30; the span starts more than three days before.
    const auto events = everyCombination(DateTime(30, 15, 9, 29, 1, 128));
    expectAgreement(events, utc(2028, 2, 25, 0, 0, 0), utc(2028, 3, 2, 0, 0, 0), "leap day");
}

TEST(NextDueSecond, AgreesAcrossMidnightMonthAndYearEnd)
{
    useZone("UTC");
    // 31 December 2027 23:59:59, and the first second after it.
    auto events = everyCombination(DateTime(59, 59, 23, 31, 11, 127));
    const auto midnight = everyCombination(DateTime(0, 0, 0, 1, 0, 128));
    events.insert(events.end(), midnight.begin(), midnight.end());
    expectAgreement(events, utc(2027, 12, 28, 12, 0, 0), utc(2028, 1, 1, 12, 0, 0), "year end");
}

TEST(NextDueSecond, AgreesAcrossSummerTimeChanges)
{
    // Berlin's clocks go from 02:00 to 03:00 on 26 March 2028 and from
    // 03:00 back to 02:00 on 29 October 2028: 02:30 is missing once and
    // comes twice.
    useZone("Europe/Berlin");
    const auto spring = everyCombination(DateTime(0, 30, 2, 26, 2, 128));
    expectAgreement(spring, utc(2028, 3, 25, 0, 0, 0), utc(2028, 3, 27, 0, 0, 0), "spring");
    const auto autumn = everyCombination(DateTime(0, 30, 2, 29, 9, 128));
    expectAgreement(autumn, utc(2028, 10, 28, 0, 0, 0), utc(2028, 10, 30, 0, 0, 0), "autumn");
    // A zone whose summer time is half an hour.
    useZone("Australia/Lord_Howe");
    const auto lordHowe = everyCombination(DateTime(0, 45, 1, 2, 3, 128));
    expectAgreement(lordHowe, utc(2028, 3, 31, 0, 0, 0), utc(2028, 4, 2, 12, 0, 0), "Lord Howe");
}

TEST(NextDueSecond, AgreesOverAWholeYear)
{
    useZone("Europe/Berlin");
    // Yearly, monthly, daily and hourly events, one-offs, and ones whose
    // field counts on into the next month (31 April is 1 May).
    const std::vector<Event> events = {
        makeEvent(DateTime(0, 0, 9, 29, 1, W), 259200),  // yearly on 29 February
        makeEvent(DateTime(0, 0, 0, 31, 3, W), 0),       // 31 April
        makeEvent(DateTime(0, 0, 12, 1, W, W), 86400),   // monthly
        makeEvent(DateTime(0, 0, 12, 31, W, W), 3600),   // month ends that have a 31st
        makeEvent(DateTime(0, 0, 7, W, W, W), 600),      // daily
        makeEvent(DateTime(0, 30, W, W, W, W), 59),      // hourly
        makeEvent(DateTime(W, W, 23, W, 11, W), 0),      // December evenings
        makeEvent(DateTime(0, 0, 0, 1, 6, 128), 0xFFFFFFFFu),
        makeEvent(DateTime(0, 0, 0, 1, 6, 127), 259200), // last year: never
        makeEvent(DateTime(W, W, W, W, W, 128), 0),      // the whole year
        makeEvent(DateTime(30, W, W, 15, W, W), 1),
        makeEvent(DateTime(0, 0, 2, W, 2, W), 3600),     // March nights, across the change
    };
    expectAgreement(events, utc(2028, 1, 1, 0, 0, 0), utc(2029, 1, 1, 0, 0, 0), "2028");
}

TEST(NextDueSecond, FindsNothingForAnEventThatCannotTurnDueAgain)
{
    useZone("UTC");
    const std::time_t now = utc(2028, 6, 1, 12, 0, 0);
    const tw::LocalOffsets offsets(now, now + 5LL * 366 * 86400);
    struct Case {
        const char* why;
        Event event;
    } cases[] = {
        {"a fixed date in the past", makeEvent(DateTime(0, 0, 9, 1, 0, 100), 259200)},
        {"a past year, every other field a wildcard", makeEvent(DateTime(W, W, W, W, W, 127), 0)},
        {"always due: all wildcards", makeEvent(DateTime(W, W, W, W, W, W), 0)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(tw::nextDueSecond(c.event, now, offsets.to(), offsets)) << c.why;
    // A yearly event a year ahead is found a year ahead.
    const Event yearly = makeEvent(DateTime(0, 0, 9, 1, 5, W), 0);
    EXPECT_EQ(tw::nextDueSecond(yearly, now, offsets.to(), offsets), utc(2029, 6, 1, 9, 0, 0));
}

TEST(NextDueSecond, LocalDateTimeIsWhatTheClockGives)
{
    useZone("Europe/Berlin");
    const tw::LocalOffsets offsets(utc(2028, 1, 1), utc(2029, 1, 1));
    for (std::time_t t = utc(2028, 1, 1); t < utc(2029, 1, 1); t += 3601 * 7) {
        tw::setClockReadingForTesting(t);
        ASSERT_EQ(tw::localDateTime(t, offsets.offsetAt(t)), tw::currentTime()) << t;
    }
}

} // namespace
