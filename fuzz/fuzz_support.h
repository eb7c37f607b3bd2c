// SPDX-License-Identifier: MIT
// Shared set-up of the fuzz targets: a fixed clock in UTC, message boxes
// and tones hooked away from the terminal, and a loud failure for a broken
// invariant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace twfuzz {

// TZ=UTC, the clock at 15 June 2024 12:00:00, every box answered OK and
// remembered in lastBoxes(), every tone dropped.
void quietPlatform();

// The leading bytes of an input that choose its clock (clockFromBytes).
inline constexpr std::size_t kClockBytes = 3;

// A clock reading in UTC from kClockBytes bytes, so that the fuzzer moves
// the clock as it moves the rest of the input: the year 1970 + bytes[0];
// the day from bytes[1], 0 to 7 being January 1st, December 31st, February
// 28th, February 29th (March 1st in a common year), March 1st, January
// 2nd, December 30th and June 15th, any other value a day spread over the
// year; the time of day from bytes[2], 0 to 7 being 00:00:00, 23:59:59,
// 23:59:00, 00:00:01, 12:00:00, 23:58:59, 00:01:00 and 23:59:30, any other
// value a time spread over the day. {54, 7, 4} is quietPlatform's clock.
std::time_t clockFromBytes(const std::uint8_t* bytes);

// The texts of the boxes shown since the last clearBoxes().
const std::string& lastBoxes();
long boxCount();
void clearBoxes();

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

} // namespace twfuzz

#define FUZZ_CHECK(condition)                                                                                    \
    do {                                                                                                         \
        if (!(condition))                                                                                        \
            ::twfuzz::fail(#condition);                                                                          \
    } while (0)
