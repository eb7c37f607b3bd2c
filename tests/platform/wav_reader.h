// SPDX-License-Identifier: MIT
// Reads back the WAV files the tone sink writes, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace twtest {

struct WavFile {
    bool valid = false;      // RIFF/WAVE with a fmt and a data chunk whose sizes match the file
    std::string problem;     // why it is not valid
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::int16_t> samples;
};

// Parses the file chunk by chunk; the RIFF size and the data size must
// agree with the file's length.
WavFile readWav(const std::string& path);

// The number of times the samples change sign, zeros skipped: twice the
// number of periods of a tone.
std::size_t signChanges(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end);

} // namespace twtest
