// SPDX-License-Identifier: MIT
// Data for the benchmarks and the check-mode timing script: lists of
// events as people keep them, built from a fixed seed so every run measures
// the same work.
#pragma once

#include "events/event_list.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace twbench {

enum class Mix {
    // One-off dates across the years, birthdays with a wildcard year,
    // monthly and daily events, time wildcards, a few all-ones delays.
    Everyday,
    // Fully fixed dates in the past with small delays: nothing is due and
    // everything has expired.
    PastOnly,
};

// `count` events of the given mix; the same seed gives the same list.
tw::EventList makeEvents(int count, Mix mix, std::uint32_t seed = 1994);

// The events as remind(1) one-line reminders ("REM 25 Dec 1994 AT 09:30 +3
// MSG text"), for the comparison run. Wildcard fields are not expressed;
// the list is meant to be a PastOnly one.
std::string remindLines(const tw::EventList& list);

// The fixed clock reading of every benchmark run: 15 June 2024 12:00:00 UTC.
inline constexpr std::time_t kBenchClock = 1718452800;

// Sets TZ=UTC, fixes the clock at kBenchClock and sends every message box
// and tone to counters instead of the terminal and the speaker. Boxes are
// answered OK.
void quietPlatform();

// How many message boxes the benchmarks have raised so far.
long messageBoxCount();

} // namespace twbench
