// SPDX-License-Identifier: MIT
#include "wav_reader.h"

#include "support/temp_dir.h"

namespace twtest {
namespace {

// Loads a whole WAV file and walks its RIFF chunks, strictly enough that a size field out of step
// with the file is an error. The little-endian helpers build numbers byte by byte, whatever the
// host's byte order, and leave bounds to their caller. The reader marks the result valid only at
// the very end; before that, a failed check returns it with the reason. Sign changes are then
// counted over a range of the samples, which gives a tone's pitch.
std::uint32_t le32(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint16_t le16(const std::string& s, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

} // namespace

WavFile readWav(const std::string& path)
{
    WavFile wav;
    const std::string bytes = readFile(path);
    auto fail = [&](const std::string& why) {
        wav.problem = why;
        return wav;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return fail("no RIFF/WAVE header");
    // The RIFF size leaves out its own first 8 bytes: a 44-byte file must say 36.
    if (le32(bytes, 4) != bytes.size() - 8)
        return fail("RIFF size " + std::to_string(le32(bytes, 4)) + " for a file of " + std::to_string(bytes.size()));
    bool haveFormat = false, haveData = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = le32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size())
            return fail("chunk " + id + " runs past the end");
        if (id == "fmt ") {
            if (size < 16)
                return fail("short fmt chunk");
            wav.format = le16(bytes, body);
            wav.channels = le16(bytes, body + 2);
            wav.sampleRate = le32(bytes, body + 4);
            wav.byteRate = le32(bytes, body + 8);
            wav.blockAlign = le16(bytes, body + 12);
            wav.bitsPerSample = le16(bytes, body + 14);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return fail("data before fmt");
            // The data chunk must be the last one, without even a padding byte after it.
            if (body + size != bytes.size())
                return fail("data size " + std::to_string(size) + " does not reach the end of the file");
            for (std::size_t i = 0; i + 1 < size; i += 2)
                wav.samples.push_back(static_cast<std::int16_t>(le16(bytes, body + i)));
            haveData = true;
        }
        // Chunks start at even offsets, so an odd size is followed by a padding byte: size 5 moves
        // on by 8 + 5 + 1.
        at = body + size + (size & 1);
    }
    if (!haveFormat || !haveData)
        return fail("missing fmt or data chunk");
    wav.valid = true;
    return wav;
}

std::size_t signChanges(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end)
{
    std::size_t changes = 0;
    int last = 0;
    for (std::size_t i = begin; i < end && i < samples.size(); ++i) {
        int sign = samples[i] > 0 ? 1 : samples[i] < 0 ? -1 : 0;
        // Zeros keep the last sign: 5, 0, -3 is one change and 5, 0, 3 is none.
        if (sign == 0)
            continue;
        if (last != 0 && sign != last)
            ++changes;
        last = sign;
    }
    return changes;
}

} // namespace twtest
