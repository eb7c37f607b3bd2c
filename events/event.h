// One reminder: a deadline, an advance warning, a song and a message.
#pragma once

#include "date_time.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

inline constexpr std::uint32_t kDefaultDelay = 259200; // 3 days
inline constexpr std::size_t kMessageLimit = 99;       // bytes of UTF-8

struct Event {
    std::uint16_t cb = sizeof(Event);
    DateTime deadline;                // today's day and month, any year, any time
    std::uint32_t delay = kDefaultDelay; // seconds of advance warning
    std::int32_t song = 0;            // 0 is none, 1-11 a song
    std::string message;              // at most kMessageLimit bytes
};

// True when the deadline, its wildcards resolved, lies from now to now plus
// the delay, both ends included.
bool isDue(const Event& event);

// True when a deadline with a fixed year lies before now. A wildcard year
// never expires.
bool isExpired(const DateTime& deadline);

// The longest prefix of `text` of at most `limit` bytes that does not end
// inside a UTF-8 character.
std::string_view cutToLimit(std::string_view text, std::size_t limit = kMessageLimit);

} // namespace tw
