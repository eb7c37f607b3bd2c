// SPDX-License-Identifier: MIT
// The program's seven settings, kept as the seven bytes of the
// initialization file. A byte is off when 0 and on for any other value.
#pragma once

#include <cstdint>

namespace tw {

struct Options {
    std::uint8_t reserved = 0;
    std::uint8_t autosortOnLoad = 0;
    std::uint8_t autosortOnSave = 0;
    std::uint8_t enableSound = 0;
    std::uint8_t eliminateExpired = 0;
    std::uint8_t backupDataFile = 0;
    std::uint8_t dosCompatibility = 0;
};

static_assert(sizeof(Options) == 7, "the initialization file holds exactly the record's bytes");

} // namespace tw
