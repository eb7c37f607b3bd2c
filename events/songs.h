// SPDX-License-Identifier: MIT
// The tunes an event can play, and the month abbreviations of the alerts.
#pragma once

#include <cstdint>
#include <span>

namespace tw {

struct Note {
    std::int32_t frequency; // hertz; 0 ends a song
    std::int32_t duration;  // milliseconds; 0 is allowed
};

struct Song {
    const char* name;
    std::span<const Note> notes; // ends with the note {0, 0}
};

inline constexpr int kSongCount = 12;

extern const Song songTable[kSongCount];
extern const char* const monthNames[12];

} // namespace tw
