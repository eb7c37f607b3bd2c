// SPDX-License-Identifier: MIT
// Shared set-up of the fuzz targets: a fixed clock in UTC, message boxes
// and tones hooked away from the terminal, and a loud failure for a broken
// invariant.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace twfuzz {

// TZ=UTC, the clock at 15 June 2024 12:00:00, every box answered OK and
// remembered in lastBoxes(), every tone dropped.
void quietPlatform();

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
