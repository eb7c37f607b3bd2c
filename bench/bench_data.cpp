// SPDX-License-Identifier: MIT
#include "bench_data.h"

#include "events/date_time.h"

#include "platform/test_hooks.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>

namespace twbench {
namespace {

// Makes repeatable event lists, prints them as reminder text, and silences and freezes the
// platform for timing runs. makeEvents seeds one Generator and passes it by reference through
// every event, so all fields come from a single stream of draws; adding, dropping or moving one
// draw changes what is generated after it. The message box hook set by quietPlatform adds to the
// counter that messageBoxCount reads, so boxes are counted only after that call.
constexpr std::array<std::string_view, 48> kWords = {
    "call",    "Mum",     "dentist", "meeting", "with",     "the",     "team",    "pay",
    "rent",    "car",     "service", "renew",   "passport", "birthday", "party",  "for",
    "Anna",    "buy",     "flowers", "tickets", "concert",  "review",  "budget", "report",
    "water",   "plants",  "backup",  "laptop",  "insurance", "due",    "library", "books",
    "return",  "doctor",  "at",      "noon",    "pick",     "up",      "kids",    "school",
    "project", "deadline", "send",   "invoice", "to",       "client",  "gym",     "anniversary",
};

// In seconds: none, ten minutes, an hour, then 1, 3, 7 and 14 days.
constexpr std::array<std::uint32_t, 7> kDelays = {0, 600, 3600, 86400, 259200, 604800, 1209600};

class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(int percent) { return range(1, 100) <= percent; }

    // A message of 10 to 99 characters, words with now and then a comma.
    std::string message()
    {
        const std::size_t target = static_cast<std::size_t>(range(10, 99));
        std::string text;
        while (text.size() < target) {
            if (!text.empty())
                text += chance(8) ? ", " : " ";
            text += kWords[static_cast<std::size_t>(range(0, kWords.size() - 1))];
        }
        text.resize(target);
        // The cut can fall just after a separator. An x takes its place so the length stays at
        // target: "pay rent, " cut at ten becomes "pay rent,x".
        while (text.back() == ' ' || text.back() == ',')
            text.back() = 'x';
        return text;
    }

    // The month indexes the table, so it must be a real one, 0 to 11; draw the day before a
    // wildcard replaces the month.
    int dayIn(int month) { return range(1, tw::daysInMonth[month]); }

    std::mt19937 rng_;
};

void fillEveryday(Generator& g, tw::Event& e)
{
    tw::DateTime& d = e.deadline;
    d = tw::DateTime(0, g.range(0, 3) * 15, g.range(6, 22), 1, g.range(0, 11), g.range(80, 130));
    d.day = g.dayIn(d.month);
    // Out of 100: 40 one-off, 30 yearly, 15 monthly, 10 daily, 5 within an hour.
    const int kind = g.range(1, 100);
    if (kind <= 40) {
        // a one-off date, 1980 to 2030
    } else if (kind <= 70) {
        d.year = tw::kWildcard; // every year: birthdays, anniversaries
    } else if (kind <= 85) {
        d.year = d.month = tw::kWildcard; // every month
        // Drawn again, up to 28 only, so that the day exists in every month.
        d.day = g.range(1, 28);
    } else if (kind <= 95) {
        d.year = d.month = d.day = tw::kWildcard; // every day
    } else {
        d.sec = d.min = tw::kWildcard; // some time in that hour
    }
    // Drawn independently of the kind, so about 1 event in 100 is both daily and all day, with all
    // six fields wild.
    if (g.chance(10))
        d.hour = d.min = d.sec = tw::kWildcard; // all day
    e.delay = g.chance(3) ? 0xFFFFFFFFu : kDelays[static_cast<std::size_t>(g.range(0, kDelays.size() - 1))];
    e.song = g.chance(20) ? g.range(1, 11) : 0;
    e.message = g.message();
}

void fillPastOnly(Generator& g, tw::Event& e)
{
    // 1990 to 2023: before any clock this is run under, and inside the
    // years remind accepts.
    tw::DateTime& d = e.deadline;
    d = tw::DateTime(0, g.range(0, 59), g.range(0, 23), 1, g.range(0, 11), g.range(90, 123));
    d.day = g.dayIn(d.month);
    // Whole days, so the division in remindLines loses nothing.
    e.delay = static_cast<std::uint32_t>(g.range(0, 3)) * 86400;
    e.song = g.chance(20) ? g.range(1, 11) : 0;
    e.message = g.message();
}

std::atomic<long> boxes{0};

} // namespace

// count must not be negative: the cast would turn it into a huge reserve.
tw::EventList makeEvents(int count, Mix mix, std::uint32_t seed)
{
    Generator g(seed);
    tw::EventList list;
    list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto event = std::make_unique<tw::Event>();
        if (mix == Mix::Everyday)
            fillEveryday(g, *event);
        else
            fillPastOnly(g, *event);
        list.append(std::move(event));
    }
    return list;
}

std::string remindLines(const tw::EventList& list)
{
    static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string out;
    char line[64];
    for (std::int32_t i = 0; i < list.count(); ++i) {
        const tw::Event& e = list.at(i);
        const tw::DateTime& d = e.deadline;
        // Only the fixed part goes through the 64-byte buffer; the message is appended outside it,
        // whatever its length. The delay rounds down to days: 259200 gives +3, 3600 gives +0.
        std::snprintf(line, sizeof line, "REM %d %s %d AT %02d:%02d +%u MSG ", d.day, kMonths[(d.month + 12) % 12],
                      1900 + d.year, d.hour < 0 ? 0 : d.hour, d.min < 0 ? 0 : d.min, e.delay / 86400);
        out += line;
        out += e.message;
        out += '\n';
    }
    return out;
}

void quietPlatform()
{
    setenv("TZ", "UTC", 1);
    tzset();
    tw::setClockReadingForTesting(kBenchClock);
    platform::setMessageBoxHook([](const platform::MessageBoxRequest&) -> ULONG {
        ++boxes;
        return MBID_OK;
    });
    // Tones are dropped without being counted.
    platform::setToneHook([](ULONG, ULONG) {});
}

long messageBoxCount()
{
    return boxes.load();
}

} // namespace twbench
