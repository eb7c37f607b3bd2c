// SPDX-License-Identifier: MIT
// UTF-8 character boundaries, for the places that cut, check or escape
// text byte by byte. Well-formed means as Unicode defines it: no overlong
// forms, no surrogates, nothing past U+10FFFF. Header only, so that the
// help code and its build tool use it without the rest of the layer.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform::utf8 {

// True for a byte 0x80-0xBF, which only ever continues a character.
constexpr bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length (1 to 4) of the well-formed character at text[i], or 0 when
// the byte there starts none: a stray continuation byte, a byte UTF-8 never
// uses (C0, C1, F5-FF), an overlong form, a surrogate, a code point past
// U+10FFFF, or a character that `text` ends inside. `i` is inside `text`.
inline std::size_t sequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // below: overlong
        else if (lead == 0xED)
            high = 0x9F; // above: surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // below: overlong
        else if (lead == 0xF4)
            high = 0x8F; // above: past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - i < length || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!isContinuation(byte(i + k)))
            return 0;
    return length;
}

// The code point of the character of `length` bytes at text[i], a length
// that sequenceLength gave.
inline char32_t decode(std::string_view text, std::size_t i, std::size_t length)
{
    const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[i + k])); };
    switch (length) {
    case 1: return byte(0);
    case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    }
}

// True when all of `text` is well-formed UTF-8.
inline bool isValid(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// The start of the character that byte `n` belongs to: `n` moved back over
// continuation bytes, whatever comes before them, and 0 at the most.
// `n` is inside `text`.
inline std::size_t characterStart(std::string_view text, std::size_t n)
{
    while (n > 0 && isContinuation(static_cast<unsigned char>(text[n])))
        --n;
    return n;
}

// Where to cut `text` to at most `limit` bytes without splitting a
// character: before a well-formed character that starts at most three
// bytes before `limit` and runs on past it, else at `limit`. Bytes that
// are not UTF-8 (text from an 8-bit code page, a character cut short) are
// cut where they stand. `limit` is inside `text`.
inline std::size_t cutPoint(std::string_view text, std::size_t limit)
{
    std::size_t lead = limit;
    while (lead > 0 && limit - lead < 3 && isContinuation(static_cast<unsigned char>(text[lead])))
        --lead;
    if (lead == limit)
        return limit;
    return sequenceLength(text, lead) > limit - lead ? lead : limit;
}

} // namespace platform::utf8
