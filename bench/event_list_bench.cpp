// SPDX-License-Identifier: MIT
// Sorting lists of 1k, 10k and 100k events by deadline.
#include "bench_data.h"

#include "events/event_list.h"

#include <benchmark/benchmark.h>

namespace {

// A fresh list with copies of `events`, in their order.
tw::EventList copyOf(const tw::EventList& events)
{
    tw::EventList list;
    list.reserve(static_cast<std::size_t>(events.count()));
    for (std::int32_t i = 0; i < events.count(); ++i)
        list.append(std::make_unique<tw::Event>(events.at(i)));
    return list;
}

// Each iteration sorts an unsorted copy of the same list. Building the copy
// and freeing the sorted list happen with the timer stopped; only
// sortByDeadline is timed.
void BM_SortUnsorted(benchmark::State& state)
{
    const tw::EventList original = twbench::makeEvents(static_cast<int>(state.range(0)), twbench::Mix::Everyday);
    for (auto _ : state) {
        state.PauseTiming();
        {
            tw::EventList list = copyOf(original);
            state.ResumeTiming();
            const bool moved = list.sortByDeadline();
            benchmark::DoNotOptimize(moved);
            state.PauseTiming();
            if (!moved)
                state.SkipWithError("an unsorted list did not change");
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortUnsorted)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Sorting a list that is already in order: the common case of a save with
// autosort after a few edits, and the path that reports no change.
void BM_SortAlreadySorted(benchmark::State& state)
{
    tw::EventList list = twbench::makeEvents(static_cast<int>(state.range(0)), twbench::Mix::Everyday);
    list.sortByDeadline();
    for (auto _ : state) {
        const bool moved = list.sortByDeadline();
        benchmark::DoNotOptimize(moved);
        if (moved)
            state.SkipWithError("a sorted list changed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortAlreadySorted)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
