// SPDX-License-Identifier: MIT
// The fixed lists of the edit dialog's spin buttons. Every value of an
// Event but its message is picked from one of these, and each spin button
// reports the index of its entry.
#pragma once

#include "platform/pm_types.h"

#include <span>

namespace tw {

using ValueList = std::span<const char* const>;

// Deadline lists; entry 0 of each is the wildcard "*".
ValueList dayList();    // "*", "1" ... "31"
ValueList monthList();  // "*", then the twelve monthNames
ValueList yearList();   // "*", "1991" ... "2099"
ValueList hourList();   // "*", "0" ... "23"
ValueList minuteList(); // "*", "0", "5" ... "55"; the second list too

// Advance-warning lists; no wildcard.
ValueList advanceDayList();    // "0" ... "31"
ValueList advanceHourList();   // "0" ... "23"
ValueList advanceMinuteList(); // "0", "5" ... "55"; the seconds too

// The songs' names in song-number order, "None" first.
ValueList songList();

} // namespace tw
