// SPDX-License-Identifier: MIT
// UTF-8 boundaries: which bytes start a well-formed character, what it
// stands for, and where cuts land.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;

// Runs the UTF-8 helpers over tables of byte strings, so a new case is one more row. The first
// test measures the sequence at offset 0, checks validity of the whole text against that length,
// and decodes only where a character was found. The second gives a text and an offset and expects
// two answers, which agree on well-formed text and part on broken text. The tests share no state.
TEST(Utf8Test, SequenceAtTheStartOfEachKindOfBytes)
{
    struct Case {
        const char* why;
        std::string text;
        std::size_t length; // 0: no well-formed character starts there
        char32_t code;      // when it does
    };
    // The refused rows sit just past a limit: C1 BF would spell 0x7F, E0 9F BF 0x7FF, ED A0 80
    // 0xD800, F0 8F BF BF 0xFFFF and F4 90 80 80 0x110000. The s suffix keeps the NUL, which would
    // otherwise end the literal, and the split literals stop a hex escape from taking in the A.
    const Case cases[] = {
        {"ASCII", "A", 1, U'A'},
        {"NUL is a character", "\0"s, 1, 0},
        {"two bytes, the smallest", "\xC2\x80", 2, 0x80},
        {"two bytes, the largest", "\xDF\xBF", 2, 0x7FF},
        {"three bytes", "\xE2\x82\xAC", 3, 0x20AC},
        {"the last code point before the surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
        {"four bytes, the smallest", "\xF0\x90\x80\x80", 4, 0x10000},
        {"four bytes, the largest code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"a stray continuation byte", "\x80", 0, 0},
        {"C0 and C1 only ever begin overlong forms", "\xC1\xBF", 0, 0},
        {"an overlong three-byte form", "\xE0\x9F\xBF", 0, 0},
        {"a surrogate", "\xED\xA0\x80", 0, 0},
        {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", 0, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"F5 begins nothing", "\xF5\x80\x80\x80", 0, 0},
        {"FF begins nothing", "\xFF", 0, 0},
        {"cut short by the end of the text", "\xE2\x82", 0, 0},
        {"a third byte that does not continue", "\xE2\x82" "A", 0, 0},
        {"a fourth byte that does not continue", "\xF0\x90\x80" "A", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::utf8::sequenceLength(c.text, 0), c.length) << c.why;
        // Holds only while each text is a single character or malformed from its start; a row with
        // two characters would be valid yet longer than its first sequence.
        EXPECT_EQ(platform::utf8::isValid(c.text), c.length == c.text.size()) << c.why;
        if (c.length != 0) {
            EXPECT_EQ(platform::utf8::decode(c.text, 0, c.length), c.code) << c.why;
        }
    }
    EXPECT_TRUE(platform::utf8::isValid(""));
    EXPECT_TRUE(platform::utf8::isValid("Grüße, € and 𝄞"));
    EXPECT_FALSE(platform::utf8::isValid("Gr\xFC\xDF" "e")) << "Latin-1 text";
}

// "€" is E2 82 AC; 0x82 stands for "é" in code page 850.
TEST(Utf8Test, CutsAndCharacterStarts)
{
    struct Case {
        const char* why;
        std::string text;
        std::size_t at;
        std::size_t cut;   // cutPoint(text, at)
        std::size_t start; // characterStart(text, at)
    };
    // The cut moves back only when a complete, well-formed character spans the offset; the start
    // steps back over continuation bytes without asking whether they belong together. For E2 82
    // after "ab" at offset 3, the cut stays at 3 but the start is 2.
    const Case cases[] = {
        {"between ASCII letters", "abcd", 2, 2, 2},
        {"before a character", "ab\xE2\x82\xAC", 2, 2, 2},
        {"inside a three-byte character, after its lead", "ab\xE2\x82\xAC", 3, 2, 2},
        {"inside a three-byte character, before its last byte", "ab\xE2\x82\xAC", 4, 2, 2},
        {"inside a four-byte character, three bytes in", "a\xF0\x9D\x84\x9E", 4, 1, 1},
        {"code page bytes after a letter are cut where they stand", "T\x82\x82\x82\x82", 3, 3, 0},
        {"a character the text ends inside is cut where it stands", "ab\xE2\x82", 3, 3, 2},
        {"a stray continuation byte at the cut", "ab\x82" "cd", 2, 2, 1},
        {"continuation bytes after ASCII at the cut", "ab\x82\x82", 3, 3, 1},
        {"a lead byte further back than three bytes is not looked for", "\xF0\x82\x82\x82\x82", 4, 4, 0},
        {"continuation bytes from the start", "\x82\x82\x82", 2, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::utf8::cutPoint(c.text, c.at), c.cut) << c.why;
        EXPECT_EQ(platform::utf8::characterStart(c.text, c.at), c.start) << c.why;
    }
}

} // namespace
