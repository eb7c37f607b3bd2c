// SPDX-License-Identifier: MIT
// Text as a terminal shows it: the columns each character takes, the
// escapes that keep the terminal safe, and lines wrapped at a width.
#include "terminal_text.h"

#include "utf8.h"

#include <algorithm>
#include <iterator>

#include <locale.h>
#include <wchar.h>

namespace platform {
namespace {

// The columns a system without a UTF-8 locale is taken to give a character:
// none for a combining mark or a zero-width character, two for a wide East
// Asian character or an emoji, one for the rest. The common ranges only.
int fallbackColumnsOf(char32_t ch)
{
    struct Range {
        char32_t first, last;
    };
    static constexpr Range zeroWidth[] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
        {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
        {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
        {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
    };
    static constexpr Range wide[] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    auto within = [ch](const auto& ranges) {
        return std::any_of(std::begin(ranges), std::end(ranges),
                           [ch](const Range& r) { return ch >= r.first && ch <= r.last; });
    };
    if (within(zeroWidth))
        return 0;
    return within(wide) ? 2 : 1;
}

// The columns a terminal gives a character: as the C library's UTF-8 tables
// count them (the terminals and ls count the same way), or -1 for one they
// hold unprintable (unassigned, a line or paragraph separator), which is
// then escaped like a control.
int columnsOf(char32_t ch)
{
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F))
        return -1; // C0, DEL and C1: controls whatever the locale
    if (ch < 0x7F)
        return 1;
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 == locale_t{})
        return fallbackColumnsOf(ch);
    const locale_t before = uselocale(utf8);
    const int columns = wcwidth(static_cast<wchar_t>(ch));
    uselocale(before);
    return columns;
}

// Cuts a text into the pieces a terminal is shown, in order, and hands
// each to `piece(shown, columns, lineBreak)`: a line break (LF or CR LF,
// when `lineBreaks`; a caption has none), a character as it is, or the
// escape of one byte. Every C0 control but those line breaks, DEL, every C1
// control, every other character the terminal would not print and every
// byte that is not part of valid UTF-8 is escaped, so that a message cannot
// retitle the window, clear the screen, write the clipboard or move the
// cursor, and what is shown is valid UTF-8.
//
// The escapes are those of `ls -b` and of git's quoted file names: \a \b \t
// \n \v \f \r for the controls that have a C name, three octal digits for
// any other byte (ESC is \033, DEL \177, the C1 control CSI in UTF-8
// \302\233, an 8-bit byte \202). Users of those tools know them, and the
// octal form always has three digits, so a digit the message goes on with
// cannot be taken as part of it. A backslash itself is not doubled: the
// program's own texts hold paths such as ".\tickwise.ini", which must read
// as they are, and the escapes only keep the terminal safe; nobody reads
// them back.
template <class Piece>
void forEachShown(std::string_view text, bool lineBreaks, Piece&& piece)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        const bool crlf = byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (lineBreaks && (byte == '\n' || crlf)) {
            const std::size_t length = crlf ? 2 : 1;
            piece(text.substr(i, length), 0, true);
            i += length;
            continue;
        }
        const std::size_t length = utf8::sequenceLength(text, i);
        const char32_t ch = length == 0 ? 0 : utf8::decode(text, i, length);
        const int columns = length == 0 ? -1 : columnsOf(ch);
        if (columns >= 0) {
            piece(text.substr(i, length), static_cast<std::size_t>(columns), false);
            i += length;
            continue;
        }
        for (std::size_t k = 0; k < std::max<std::size_t>(length, 1); ++k, ++i) {
            static constexpr char named[] = "abtnvfr"; // 7 to 13
            const unsigned char b = static_cast<unsigned char>(text[i]);
            char shown[4] = {'\\', 0, 0, 0};
            if (b >= 7 && b <= 13) {
                shown[1] = named[b - 7];
                piece(std::string_view(shown, 2), 2, false);
            } else {
                shown[1] = static_cast<char>('0' + (b >> 6));
                shown[2] = static_cast<char>('0' + ((b >> 3) & 7));
                shown[3] = static_cast<char>('0' + (b & 7));
                piece(std::string_view(shown, 4), 4, false);
            }
        }
    }
}

} // namespace

std::string escapedForTerminal(std::string_view text, bool lineBreaks)
{
    std::string out;
    out.reserve(text.size());
    forEachShown(text, lineBreaks, [&](std::string_view shown, std::size_t, bool) { out += shown; });
    return out;
}

std::size_t shownColumns(std::string_view shown)
{
    std::size_t n = 0;
    forEachShown(shown, false, [&](std::string_view, std::size_t columns, bool) { n += columns; });
    return n;
}

std::vector<std::string> wrapShown(std::string_view text, bool lineBreaks, std::size_t width)
{
    std::vector<std::string> lines(1);
    std::size_t used = 0;
    forEachShown(text, lineBreaks, [&](std::string_view shown, std::size_t columns, bool lineBreak) {
        if (lineBreak || (used + columns > width && used > 0)) {
            lines.emplace_back();
            used = 0;
        }
        if (!lineBreak) {
            lines.back() += shown;
            used += columns;
        }
    });
    return lines;
}

} // namespace platform
