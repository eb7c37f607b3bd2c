// SPDX-License-Identifier: MIT
// The terminal box drawn for an arbitrary caption and text, in any style and
// at any terminal width, checked as the terminal would show it: rows of one
// width, nothing the terminal would act on, valid UTF-8.
#include "fuzz_support.h"

#include "platform/console_box.h"
#include "platform/pm_win.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <locale.h>
#include <wchar.h>

namespace {

// Decodes one character of `row` at `i`, strictly: no overlong forms, no
// surrogates, nothing past U+10FFFF. Returns false for anything else.
bool nextCharacter(std::string_view row, std::size_t& i, char32_t& ch)
{
    const auto lead = static_cast<unsigned char>(row[i]);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        least = 0x10000;
    } else {
        return false;
    }
    if (row.size() - i < length)
        return false;
    ch = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(row[i + k]);
        if ((next & 0xC0) != 0x80)
            return false;
        ch = ch << 6 | (next & 0x3F);
    }
    if (ch < least || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF)
        return false;
    i += length;
    return true;
}

// The columns the row takes on a UTF-8 terminal; checks each character on
// the way.
std::size_t rowColumns(std::string_view row)
{
    std::size_t columns = 0;
    for (std::size_t i = 0; i < row.size();) {
        char32_t ch = 0;
        FUZZ_CHECK(nextCharacter(row, i, ch));
        FUZZ_CHECK(ch >= 0x20 && (ch < 0x7F || ch > 0x9F)); // no C0, DEL or C1 control
        const int width = wcwidth(static_cast<wchar_t>(ch));
        FUZZ_CHECK(width >= 0); // printable
        columns += static_cast<std::size_t>(width);
    }
    return columns;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Columns are counted as a UTF-8 terminal counts them.
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    FUZZ_CHECK(utf8 != locale_t{});
    uselocale(utf8);
    return 0;
}

// Input: a style byte (buttons in the low four bits, icon in the high
// four), the terminal's width, the caption's length, the caption, and the
// text as the rest.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    platform::MessageBoxRequest box;
    box.style = data[0];
    const std::size_t terminalWidth = data[1];
    const std::size_t captionSize = std::min<std::size_t>(data[2], size - 3);
    const char* rest = reinterpret_cast<const char*>(data + 3);
    box.caption.assign(rest, captionSize);
    box.text.assign(rest + captionSize, size - 3 - captionSize);

    const std::string drawn = platform::drawnBox(box, terminalWidth);
    FUZZ_CHECK(!drawn.empty() && drawn.back() == '\n');

    std::size_t rows = 0, width = 0;
    std::string_view remaining = drawn;
    while (!remaining.empty()) {
        const std::size_t end = remaining.find('\n');
        const std::string_view row = remaining.substr(0, end);
        remaining.remove_prefix(end + 1);
        const std::size_t columns = rowColumns(row);
        if (rows == 0) {
            width = columns;
            FUZZ_CHECK(startsWith(row, "\u250c\u2500 ") && endsWith(row, "\u2510"));
        } else if (remaining.empty()) {
            FUZZ_CHECK(startsWith(row, "\u2514") && endsWith(row, "\u2518"));
        } else {
            FUZZ_CHECK(startsWith(row, "\u2502 ") && endsWith(row, " \u2502"));
        }
        FUZZ_CHECK(columns == width);
        ++rows;
    }
    FUZZ_CHECK(rows >= 6); // top, space, a text line, space, buttons, bottom
    // A terminal wide enough for the widest button row holds the whole box.
    if (terminalWidth >= 38)
        FUZZ_CHECK(width <= terminalWidth);
    return 0;
}
