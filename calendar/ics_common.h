// SPDX-License-Identifier: MIT
// What the calendar's writer and reader share.
#pragma once

namespace tw::ics {

// The property that carries an event's song.
inline constexpr const char* kSongProperty = "X-TICKWISE-SONG";
inline constexpr const char* kProductId = "-//TickWise//TickWise reminders//EN";

// Sets libical up once: its errors are reported, never fatal.
void initLibical();

} // namespace tw::ics
