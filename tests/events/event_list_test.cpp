// SPDX-License-Identifier: MIT
#include "events/event_list.h"

#include "support/recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using tw::DateTime;
using tw::Event;
using tw::EventList;
constexpr std::int32_t W = tw::kWildcard;

// Without a delay argument the event gets the default of three days, so cases that test the
// deadline alone can leave it out.
Event eventAt(DateTime deadline, std::uint32_t delay = tw::kDefaultDelay, std::string message = {})
{
    Event e;
    e.deadline = deadline;
    e.delay = delay;
    e.message = std::move(message);
    return e;
}

// Sets the same clock before each TEST_F, because due and expired depend on the current time. The
// plain TESTs in this file set their own.
class Events : public ::testing::Test {
protected:
    void SetUp() override { twtest::setClock(1994, 12, 20, 8, 30, 0); }
};

// The default deadline is today with open time and year, which resolves to the current second: 0
// seconds ahead, hence due. The open year keeps it from expiring.
TEST_F(Events, DefaultEventIsDueAndNeverExpires)
{
    Event e;
    EXPECT_EQ(e.delay, 259200u);
    EXPECT_EQ(e.song, 0);
    EXPECT_TRUE(e.message.empty());
    EXPECT_TRUE(tw::isDue(e));
    EXPECT_FALSE(tw::isExpired(e.deadline));
}

// An event is due while its resolved deadline lies from 0 to delay seconds ahead, both ends
// included: with delay 60, 08:31:00 is due at 08:30:00 and 08:31:01 is not. Expiry needs a fixed
// year in the past, so a yearly event whose day has gone by is neither due nor expired.
TEST_F(Events, DueAndExpiredAtTheirBoundaries)
{
    // Must equal the clock that SetUp sets, as the cases around it are one second or one minute
    // away.
    const DateTime now(0, 30, 8, 20, 11, 94);
    struct Case {
        const char* why;
        Event event;
        bool due, expired;
    } cases[] = {
        {"now, delay 0", eventAt(now, 0), true, false},
        {"d equals the delay", eventAt(DateTime(0, 31, 8, 20, 11, 94), 60), true, false},
        {"d one past the delay", eventAt(DateTime(1, 31, 8, 20, 11, 94), 60), false, false},
        {"one second ago, fixed year", eventAt(DateTime(59, 29, 8, 20, 11, 94)), false, true},
        {"one second ago, any year", eventAt(DateTime(59, 29, 8, 20, 11, W)), false, false},
        {"yearly, already passed", eventAt(DateTime(0, 0, 9, 1, 0, W)), false, false},
        {"this year fixed, rest any", eventAt(DateTime(W, W, W, W, W, 94)), true, false},
        {"last year fixed, rest any", eventAt(DateTime(W, W, W, W, W, 93)), false, true},
        {"all-ones delay reaches far ahead", eventAt(DateTime(0, 0, 0, 1, 0, 130), 0xFFFFFFFFu), true, false},
        {"all-ones delay, past", eventAt(DateTime(0, 0, 0, 1, 0, 90), 0xFFFFFFFFu), false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tw::isDue(c.event), c.due) << c.why;
        // Expiry looks at the deadline alone; the delay has no say in it, as the all-ones cases
        // show.
        EXPECT_EQ(tw::isExpired(c.event.deadline), c.expired) << c.why;
    }
}

// The due test against its definition, the deadline resolved and counted
// in seconds, on random deadlines around now: fields at and past their
// ranges, wildcards, negative and far years, every delay width, and the
// last second of last year and the first of this one.
TEST(EventsDue, AgreesWithTheDeadlineInSeconds)
{
    // A fixed seed keeps the engine's numbers the same from run to run, so a failing deadline can
    // be met again.
    std::mt19937 random(1225);
    auto pick = [&](std::int32_t from, std::int32_t to) {
        return std::uniform_int_distribution<std::int32_t>(from, to)(random);
    };
    // `top` is the first value past the field's range. One draw in ten is a wildcard, one a
    // negative that is not a wildcard, one at or up to 40 past the range, and one the last valid
    // value; the rest lie in range. For seconds, top 60 gives 60 to 100 in the third case.
    auto field = [&](std::int32_t top) {
        switch (pick(0, 9)) {
        case 0: return W;
        case 1: return pick(-3, -2);
        case 2: return top + pick(0, 40);
        case 3: return top - 1;
        default: return pick(0, top - 1);
        }
    };
    int due = 0;
    for (int round = 0; round < 200000; ++round) {
        // Moves the clock every 50000 rounds: 1 January 1994 00:00:00, 1 April 1997 00:00:01, 1
        // July 2000 00:00:02 and 1 October 2003 00:00:03. The first puts now exactly on the turn
        // of the year.
        if (round % 50000 == 0)
            twtest::setClock(1994 + round / 50000 * 3, 1 + round / 50000 * 3, 1, 0, 0, round / 50000);
        const DateTime now = tw::currentTime();
        Event e;
        // Three years in four are close to now, from two years back to one ahead. Years drawn from
        // the full range would seldom fall within the delay and would leave the close decisions
        // untested.
        e.deadline = DateTime(field(60), field(60), field(24), field(32), field(12),
                              pick(0, 3) == 0 ? field(200) : now.year - pick(-1, 2));
        // Round 0, 14, 28 and so on take the last second of last year, round 7, 21 and so on the
        // first of this one.
        if (round % 7 == 0) // the last second of last year, or the first of this one
            e.deadline = round % 14 == 0 ? DateTime(59, 59, 23, 31, 11, now.year - 1) : DateTime(0, 0, 0, 1, 0, now.year);
        // One delay in four is all ones; the others go up to 40000000 seconds, about 463 days,
        // enough to reach past a year end.
        e.delay = pick(0, 3) == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(pick(0, 40000000));
        // The slow but plain definition that isDue must match: fill the wildcards, count in
        // seconds, subtract now.
        const std::int64_t ahead = tw::resolve(e.deadline).seconds() - tw::currentSeconds();
        const bool expected = ahead >= 0 && ahead <= static_cast<std::int64_t>(e.delay);
        ASSERT_EQ(tw::isDue(e), expected) << e.deadline.sec << " " << e.deadline.min << " " << e.deadline.hour << " "
                                          << e.deadline.day << " " << e.deadline.month << " " << e.deadline.year
                                          << " delay " << e.delay;
        due += expected;
    }
    EXPECT_GT(due, 1000); // both answers are given often
}

// At 08:00:00 the deadline is 3600 seconds ahead, equal to the delay, so the warning starts there;
// at 07:59:59 it is 3601. At 09:00:01 it is one second past, and the open day does not move on to
// tomorrow. The open date has to accept 29 February.
TEST(EventsAtNine, DailyNineOClockWithOneHourWarning)
{
    const Event e = eventAt(DateTime(0, 0, 9, W, W, W), 3600);
    struct Case {
        int hour, min, sec;
        bool due;
    } cases[] = {{7, 59, 59, false}, {8, 0, 0, true}, {8, 30, 0, true}, {9, 0, 0, true}, {9, 0, 1, false}};
    for (const auto& c : cases) {
        twtest::setClock(1996, 2, 29, c.hour, c.min, c.sec);
        EXPECT_EQ(tw::isDue(e), c.due) << c.hour << ":" << c.min << ":" << c.sec;
    }
}

// The index names the event to insert behind, with -1 for the front. An index at the count gives
// null and inserts nothing, so an empty list accepts -1 but not 0.
TEST_F(Events, InsertAndRemove)
{
    EventList list;
    EXPECT_EQ(list.insertAfter(0), nullptr) << "index at the count";
    ASSERT_NE(list.insertAfter(-1), nullptr);
    EXPECT_EQ(list.count(), 1);
    list.at(0).message = "a";
    // The returned pointer is the new event inside the list. "b" then goes in behind index 0 as
    // well and pushes "c" back, giving "abc".
    list.insertAfter(0)->message = "c";
    list.insertAfter(0)->message = "b";
    EXPECT_EQ(list.insertAfter(3), nullptr);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.at(0).message + list.at(1).message + list.at(2).message, "abc");
    // Removing at the count is past the end and leaves the list as it was.
    list.removeAt(3);
    EXPECT_EQ(list.count(), 3);
    list.removeAt(1);
    EXPECT_EQ(list.at(0).message + list.at(1).message, "ac");
    list.removeAt(0);
    list.removeAt(0);
    EXPECT_TRUE(list.empty());
    list.insertAfter(-1);
    list.freeAll();
    EXPECT_EQ(list.count(), 0);
}

// Events come from storage of their own, reused as they come and go: in
// long lists spread over many blocks, freed in every order, no two live
// events may share their bytes.
TEST_F(Events, EventStorageKeepsLiveEventsApart)
{
    std::mt19937 random(7);
    std::vector<std::unique_ptr<Event>> live;
    int next = 0;
    // Message and song carry the same running number, and no number is used twice. If two events
    // shared bytes, writing the later one would spoil the pair in the earlier.
    auto add = [&](int count) {
        for (int i = 0; i < count; ++i) {
            live.push_back(std::make_unique<Event>());
            live.back()->message = std::to_string(next);
            live.back()->song = next++;
        }
    };
    // Checks contents first, then addresses. An ASSERT that fails here leaves the lambda, not the
    // test.
    auto check = [&] {
        std::vector<const Event*> addresses;
        for (const auto& e : live) {
            ASSERT_EQ(e->message, std::to_string(e->song));
            addresses.push_back(e.get());
        }
        // Once sorted by address, comparing neighbours is enough to rule out any overlap;
        // comparing all pairs of 40000 events would take far too long.
        std::sort(addresses.begin(), addresses.end());
        for (std::size_t i = 1; i < addresses.size(); ++i)
            ASSERT_GE(reinterpret_cast<const char*>(addresses[i]) - reinterpret_cast<const char*>(addresses[i - 1]),
                      static_cast<std::ptrdiff_t>(sizeof(Event)));
    };
    add(40000);
    check();
    // Last to first, as a list is freed, then refilled.
    while (live.size() > 1000)
        live.pop_back();
    add(30000);
    check();
    // Random order, with additions in between.
    for (int round = 0; round < 5; ++round) {
        std::shuffle(live.begin(), live.end(), random);
        // After the shuffle, dropping the back half frees a random selection of events, leaving
        // holes scattered over the blocks for the next additions to fill.
        live.resize(live.size() / 2);
        add(20000);
        check();
    }
    // First to last, then a list read again.
    std::sort(live.begin(), live.end());
    // The sort above ordered the pointers by address, so this frees the lower half of the
    // addresses.
    live.erase(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(live.size() / 2));
    add(50000);
    check();
}

// Takes the events by value and moves them into the list, so a caller passing a named vector keeps
// its own copy.
EventList listOf(std::vector<Event> events)
{
    EventList list;
    for (auto& e : events)
        list.append(std::make_unique<Event>(std::move(e)));
    return list;
}

// Puts a space after each message, the last one too, so expected strings end in a space.
std::string messages(const EventList& list)
{
    std::string out;
    for (std::int32_t i = 0; i < list.count(); ++i)
        out += list.at(i).message + " ";
    return out;
}

TEST_F(Events, SortIsStableAndReportsMoves)
{
    EventList list = listOf({eventAt(DateTime(0, 0, 0, 1, 2, 94), 0, "march"),
                             eventAt(DateTime(0, 0, 0, 1, 1, 94), 0, "feb1"),
                             eventAt(DateTime(0, 0, 0, 1, 1, 94), 0, "feb2")});
    EXPECT_TRUE(list.sortByDeadline());
    EXPECT_EQ(messages(list), "feb1 feb2 march ");
    // The return value tells whether the order changed, so sorting a sorted list gives false, as
    // do lists of zero or one event.
    EXPECT_FALSE(list.sortByDeadline());

    EventList empty;
    EXPECT_FALSE(empty.sortByDeadline());
    EventList one = listOf({eventAt(DateTime(0, 0, 0, 1, 2, 94))});
    EXPECT_FALSE(one.sortByDeadline());

    // The open day in April counts as 30 March and ties with "mar30". It stands before "mar30" in
    // the input, so a stable sort must leave it first.
    EventList keys = listOf({eventAt(DateTime(0, 0, 0, 1, 0, 1), 0, "1901"),
                             eventAt(DateTime(0, 0, 0, 1, 0, W), 0, "yearly"),
                             eventAt(DateTime(0, 0, 0, 31, 2, 94), 0, "mar31"),
                             eventAt(DateTime(0, 0, 0, W, 3, 94), 0, "anyday-apr"),
                             eventAt(DateTime(0, 0, 0, 30, 2, 94), 0, "mar30"),
                             eventAt(DateTime(0, 0, 0, 29, 2, 94), 0, "mar29")});
    EXPECT_TRUE(keys.sortByDeadline());
    EXPECT_EQ(messages(keys), "yearly 1901 mar29 anyday-apr mar30 mar31 ")
        << "a wildcard day sorts like the day two before the 1st, ties keeping their order";
}

// The sort must give exactly what the bubble sort with a strict comparison
// gives, on lists full of ties and wildcards.
TEST_F(Events, SortMatchesBubbleSortOnRandomLists)
{
    std::mt19937 rng(1994);
    // So few values make ties frequent. The day is shifted to 0 to 4 and the year runs from 93 to
    // 97, so open fields arise in second, hour and month.
    std::uniform_int_distribution<int> field(-1, 3);
    for (int round = 0; round < 200; ++round) {
        std::vector<Event> events;
        // Lengths run from 0 to 11, which brings in empty and single-event lists again and again.
        int n = round % 12;
        for (int i = 0; i < n; ++i)
            events.push_back(eventAt(DateTime(field(rng), 0, field(rng), field(rng) + 1, field(rng), 94 + field(rng)),
                                     0, std::to_string(i)));
        std::vector<Event> bubble = events;
        bool moved = false;
        // Swapping neighbours only when the left one is strictly later means equal deadlines do
        // not pass each other, which makes this a stable reference.
        for (int m = n - 1; m >= 1; --m)
            for (int j = 0; j < m; ++j)
                if (tw::isAfter(bubble[j].deadline, bubble[j + 1].deadline)) {
                    std::swap(bubble[j], bubble[j + 1]);
                    moved = true;
                }
        EventList list = listOf(events);
        EXPECT_EQ(list.sortByDeadline(), moved) << "round " << round;
        // Each message is the event's original index, so two tied events in the wrong order show
        // up as a difference.
        ASSERT_EQ(messages(list), messages(listOf(bubble))) << "round " << round;
    }
}

TEST_F(Events, CutToLimitNeverSplitsACharacter)
{
    EXPECT_EQ(tw::cutToLimit(std::string(120, 'a')).size(), 99u);
    std::string umlauts;
    for (int i = 0; i < 60; ++i)
        umlauts += "\xc3\xa4"; // ä
    // Byte 99 would be the first half of the 50th two-byte character, so 49 characters, 98 bytes,
    // remain.
    EXPECT_EQ(tw::cutToLimit(umlauts).size(), 98u);
    EXPECT_EQ(tw::cutToLimit("short"), "short");
}

TEST_F(Events, CutToLimitKeepsBytesThatAreNotUTF8)
{
    // Each text is 96 bytes of 'a' and then `tail`, whose fourth byte is the
    // first one the cut at 99 leaves out.
    struct Case {
        const char* why;
        std::string tail;
        // Counts bytes of the whole text, the 96 leading ones included. It is below 99 where a
        // complete, valid UTF-8 character straddles the cut: "aa" and the first byte of a euro
        // sign fill 99 bytes, so that byte goes and 98 stay. Bytes that form no such character are
        // kept as they are, and deciding this takes a look at the bytes behind the cut.
        std::size_t kept;
    } cases[] = {
        {"a euro sign cut after its first byte", "aa\xe2\x82\xac", 98},
        {"a euro sign cut after its second byte", "a\xe2\x82\xac", 97},
        {"an emoji cut after its first byte", "aa\xf0\x9f\x8e\x84", 98},
        {"an emoji cut after its third byte", "\xf0\x9f\x8e\x84", 96},
        {"the lowest three-byte character after E0", "aa\xe0\xa0\x80", 98},
        {"U+10FFFF", "aa\xf4\x8f\xbf\xbf", 98},
        {"an umlaut ending at the cut", "a\xc3\xa4zz", 99},
        {"a code page's 0x82 bytes", std::string(20, '\x82'), 99},
        {"shading blocks 0xB0-0xB2", "\xb0\xb1\xb2\xb0\xb1\xb2", 99},
        {"an 8-bit letter with a lead byte's value before ASCII", "aa\xe9zz", 99},
        {"an 8-bit letter before a shading block", "aa\xe9\xb3z", 99},
        {"stray continuation bytes after a whole character", "\xe2\x82\xac\x82\x82z", 99},
        {"an overlong two-byte form", "aa\xc0\x80z", 99},
        {"an overlong three-byte form", "aa\xe0\x80\x80", 99},
        {"a surrogate", "aa\xed\xa0\x80", 99},
        {"past U+10FFFF", "aa\xf4\x90\x80\x80", 99},
        {"0xF5 never leads", "aa\xf5\x80\x80\x80", 99},
        {"a sequence broken after the cut", "aa\xe2\x82z", 99},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(96, 'a') + c.tail;
        EXPECT_EQ(tw::cutToLimit(text), std::string_view(text).substr(0, c.kept)) << c.why;
    }
    // A run of continuation bytes has no lead byte in front, so there is no character to keep
    // whole and the cut stays at 99.
    EXPECT_EQ(tw::cutToLimit(std::string(120, '\x82')).size(), 99u) << "a whole message of 0x82";
    // 7 bytes of text and 110 of shading make 117, of which 92 shading bytes fit.
    const std::string termin = "Termin " + std::string(110, '\xb1');
    EXPECT_EQ(tw::cutToLimit(termin), std::string_view(termin).substr(0, 99)) << "the shading after the word stays";
}

} // namespace
