// SPDX-License-Identifier: MIT
// What the watcher costs: the CPU time of one pass over a large file, the
// cost of finding when one event next turns due, and how often the watcher
// wakes in a simulated day of a file of typical events, against the number
// of seconds of that day at which some event turns due (the due test run at
// every second of the day).
#include "bench_data.h"

#include "app/watcher.h"
#include "events/next_due.h"
#include "files/data_file.h"

#include "platform/test_hooks.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>

namespace {

using tw::DateTime;
constexpr std::int32_t W = tw::kWildcard;

std::string scratchFile(const std::string& name)
{
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tickwise-watch-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("tickwise_watch_bench: cannot create a scratch directory");
            std::exit(1);
        }
        return pattern;
    }();
    return dir + "/" + name;
}

std::string writeEvents(const tw::EventList& list, const std::string& name)
{
    const std::string path = scratchFile(name);
    tw::Options options;
    if (tw::writeDataFile(HWND_DESKTOP, "TickWise", path, list, options) != 0) {
        std::fprintf(stderr, "tickwise_watch_bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

// A day's worth of typical events: birthdays and anniversaries (three days'
// warning), monthly bills (three days' warning), daily reminders (ten
// minutes') and hourly ones (a minute's).
tw::EventList typicalEvents(int count)
{
    std::mt19937 random(2024);
    auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    tw::EventList list;
    for (int i = 0; i < count; ++i) {
        list.insertAfter(i - 1);
        tw::Event& e = list.at(i);
        const int kind = i % 10;
        if (kind < 4) {
            const int month = pick(0, 11);
            e.deadline = DateTime(0, 0, 9, pick(1, tw::daysInMonth[month]), month, W);
            e.delay = 259200;
            e.message = "Birthday";
        } else if (kind < 7) {
            e.deadline = DateTime(0, 0, 9, pick(1, 28), W, W);
            e.delay = 259200;
            e.message = "Bill due";
        } else if (kind < 9) {
            e.deadline = DateTime(0, pick(0, 3) * 15, pick(6, 22), W, W, W);
            e.delay = 600;
            e.message = "Daily";
        } else {
            e.deadline = DateTime(0, pick(0, 59), W, W, W, W);
            e.delay = 60;
            e.message = "Hourly";
        }
    }
    return list;
}

// A waiter whose clock jumps to each second the watcher asks to sleep
// until, up to an end.
class DayWaiter final : public tw::WatchWaiter {
public:
    DayWaiter(std::time_t start, std::time_t end) : clock_(start), end_(end) {}
    std::time_t now() override { return clock_; }
    Wake wait(std::time_t until) override
    {
        if (until > end_)
            return Wake::End;
        clock_ = until;
        wakeUps.insert(until);
        return Wake::Time;
    }
    bool clockJumped() override { return false; }
    std::set<std::time_t> wakeUps;

private:
    std::time_t clock_;
    std::time_t end_;
};

class EndAtOnce final : public tw::WatchWaiter {
public:
    std::time_t now() override { return twbench::kBenchClock; }
    Wake wait(std::time_t) override { return Wake::End; }
    bool clockJumped() override { return false; }
};

// One pass over N events of everyday kinds, with the clock fixed: the read
// of the file, the due test and the next due second of every event, and
// the boxes of those due (counted, not shown). CPU time of the whole
// process, since the read runs on several cores.
void BM_WatcherPass(benchmark::State& state)
{
    twbench::quietPlatform();
    const std::string path = writeEvents(twbench::makeEvents(static_cast<int>(state.range(0)), twbench::Mix::Everyday),
                                         "pass.dat");
    const long before = twbench::messageBoxCount();
    for (auto _ : state) {
        EndAtOnce waiter;
        tw::runWatcher(HWND_DESKTOP, scratchFile("none.ini"), path, waiter);
    }
    state.counters["boxes_a_pass"] = static_cast<double>(twbench::messageBoxCount() - before) /
                                     static_cast<double>(state.iterations());
}
BENCHMARK(BM_WatcherPass)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// nextDueSecond for each of N everyday events in turn.
void BM_NextDueSecond(benchmark::State& state)
{
    twbench::quietPlatform();
    const tw::EventList list = twbench::makeEvents(static_cast<int>(state.range(0)), twbench::Mix::Everyday);
    const std::time_t now = twbench::kBenchClock;
    const tw::LocalOffsets offsets(now - 1, now + 5LL * 366 * 86400);
    std::int32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tw::nextDueSecond(list.at(i), now, offsets.to(), offsets));
        if (++i == list.count())
            i = 0;
    }
}
BENCHMARK(BM_NextDueSecond)->Arg(100000);

// The watcher through one simulated day of 1 000 typical events: how many
// times it woke, against the seconds of the day at which at least one
// event turns due, found by running the due test at every second.
void BM_WakeUpsInADay(benchmark::State& state)
{
    twbench::quietPlatform();
    const tw::EventList list = typicalEvents(static_cast<int>(state.range(0)));
    const std::string path = writeEvents(list, "day.dat");
    const std::time_t start = twbench::kBenchClock - 12 * 3600; // 15 June 2024 00:00:00 UTC
    const std::time_t end = start + 86400;

    std::set<std::time_t> turns;
    std::vector<char> was(static_cast<std::size_t>(list.count()));
    tw::setClockReadingForTesting(start);
    for (std::int32_t i = 0; i < list.count(); ++i)
        was[static_cast<std::size_t>(i)] = tw::isDue(list.at(i));
    for (std::time_t t = start + 1; t <= end; ++t) {
        tw::setClockReadingForTesting(t);
        for (std::int32_t i = 0; i < list.count(); ++i) {
            const bool due = tw::isDue(list.at(i));
            if (due && !was[static_cast<std::size_t>(i)])
                turns.insert(t);
            was[static_cast<std::size_t>(i)] = due;
        }
    }

    std::size_t wakeUps = 0;
    bool same = false;
    for (auto _ : state) {
        DayWaiter waiter(start, end);
        tw::runWatcher(HWND_DESKTOP, scratchFile("none.ini"), path, waiter);
        wakeUps = waiter.wakeUps.size();
        same = waiter.wakeUps == turns;
    }
    state.counters["wake_ups"] = static_cast<double>(wakeUps);
    state.counters["turn_seconds"] = static_cast<double>(turns.size());
    state.counters["same_seconds"] = same ? 1 : 0;
}
BENCHMARK(BM_WakeUpsInADay)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
