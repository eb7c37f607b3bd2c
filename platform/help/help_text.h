// SPDX-License-Identifier: MIT
// Text rules that the help library file and its readable source share:
// lines, numbers, blanks and what counts as plain text. Internal to the
// help code.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::help {

// True when `text` holds a C0 control (a tab only unless `tabAllowed`) or DEL.
inline bool hasControl(std::string_view text, bool tabAllowed)
{
    return std::any_of(text.begin(), text.end(), [tabAllowed](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && !(tabAllowed && c == '\t')) || c == 0x7F;
    });
}

// A decimal number of plain digits in 1..max (0..max when zeroAllowed).
inline bool parseNumber(std::string_view digits, std::uint32_t max, bool zeroAllowed, std::uint32_t& out)
{
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return false;
    std::uint32_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value > max || (value == 0 && !zeroAllowed))
        return false;
    out = value;
    return true;
}

// `s` without the spaces at either end.
inline std::string_view trim(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Hands out the lines of a text, without their line ends.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    // The next line; false at the end of the text. `ended` tells whether a
    // newline closed it.
    bool next(std::string_view& line, bool& ended)
    {
        if (pos_ >= text_.size())
            return false;
        ++number_;
        const std::size_t newline = text_.find('\n', pos_);
        ended = newline != std::string_view::npos;
        const std::size_t stop = ended ? newline : text_.size();
        line = text_.substr(pos_, stop - pos_);
        pos_ = ended ? newline + 1 : text_.size();
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return true;
    }
    int number() const { return number_; }
    bool atEnd() const { return pos_ >= text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int number_ = 0;
};

} // namespace platform::help
