// SPDX-License-Identifier: MIT
// The line parser as the reader runs it: a line is looked at 64 bytes at a
// time as a mask of its separators, and a short number is read eight digits
// at once. The plain reading in event_line_plain.cpp is what it must agree
// with, byte for byte; the tests and the fuzz target compare the two.
#include "event_line.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw {
namespace {

// Bit i set when p[i] is a separator (a space, a tab or a comma), for the
// 64 bytes at p.
std::uint64_t separatorBits(const char* p)
{
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i comma = _mm_set1_epi8(',');
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                                         _mm_cmpeq_epi8(v, comma));
        bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hit))} << (16 * i);
    }
    return bits;
#else
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i)
        bits |= std::uint64_t{p[i] == ' ' || p[i] == '\t' || p[i] == ','} << i;
    return bits;
#endif
}

// Bit i set when p[i] is a decimal digit, for the 64 bytes at p.
std::uint64_t digitBits(const char* p)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), zero);
        const __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(v, nine), v); // v - '0' <= 9, unsigned
        bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hit))} << (16 * i);
    }
    return bits;
#else
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i)
        bits |= std::uint64_t{static_cast<unsigned char>(p[i] - '0') <= 9} << i;
    return bits;
#endif
}

// Cuts a line into tokens at runs of separators; the newline is not one,
// so it stays inside the line's last token. The line is looked at 64 bytes
// at a time, as a mask of its separators, so finding a token takes no loop
// over its bytes.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view line) : line_(line) { load(0); }

    // The next token, or false when the line has run out.
    bool next(std::string_view& token)
    {
        // The token starts at the first byte from pos_ on that is no
        // separator...
        std::uint64_t bits = ~separators_ & (~std::uint64_t{0} << (pos_ - base_));
        while (bits == 0) {
            if (base_ + 64 >= line_.size())
                return false;
            load(base_ + 64);
            bits = ~separators_;
        }
        const std::size_t start = base_ + static_cast<std::size_t>(std::countr_zero(bits));
        // ...and ends at the next separator or at the end of the line.
        bits = separators_ & (~std::uint64_t{0} << (start - base_));
        while (bits == 0) {
            load(base_ + 64);
            bits = separators_;
        }
        const std::size_t end = base_ + static_cast<std::size_t>(std::countr_zero(bits));
        token = line_.substr(start, end - start);
        tokenEnd_ = end;
        pos_ = end;
        return true;
    }

    // Where the line ends: a number field may look at up to 8 bytes from its
    // start when they lie inside the line.
    const char* lineEnd() const { return line_.data() + line_.size(); }

    // Where the message that starts with the last token lies in the line.
    MessageStart messageAt(std::string_view token) const
    {
        return {static_cast<std::size_t>(token.data() - line_.data()), tokenEnd_};
    }

private:
    // Makes the 64 bytes from `base` on the window; bytes past the end of
    // the line count as separators.
    void load(std::size_t base)
    {
        base_ = base;
        const std::size_t left = base < line_.size() ? line_.size() - base : 0;
        if (left >= 64) {
            separators_ = separatorBits(line_.data() + base);
        } else {
            char tail[64] = {};
            if (left != 0)
                std::memcpy(tail, line_.data() + base, left);
            separators_ = separatorBits(tail) | (~std::uint64_t{0} << left);
        }
    }

    std::string_view line_;
    std::size_t base_ = 0;         // where the window starts
    std::uint64_t separators_ = 0; // the window's separators
    std::size_t pos_ = 0;          // where the next token is looked for; inside the window
    std::size_t tokenEnd_ = 0;
};

// The leading decimal number of a token, as the C library's conversion
// reads it: white space skipped, one sign, digits up to the first other
// character; saturated at the limits of 32 bits.
std::int32_t leadingNumber(std::string_view token)
{
    const char* p = token.data();
    const char* const end = p + token.size();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    while (p < end && *p == '0') // leading zeros add nothing
        ++p;
    // Ten digits cannot overflow 64 bits; more than that saturates anyway.
    std::int64_t value = 0;
    const char* const stop = end - p > 10 ? p + 10 : end;
    while (p < stop && static_cast<unsigned char>(*p - '0') <= 9)
        value = value * 10 + (*p++ - '0');
    if (p < end && static_cast<unsigned char>(*p - '0') <= 9)
        value = 2147483648LL; // still more digits: beyond every limit
    if (negative)
        value = value > 2147483648LL ? -2147483648LL : -value;
    else if (value > 2147483647LL)
        value = 2147483647LL;
    return static_cast<std::int32_t>(value);
}

// The value of a token of one to eight digits, read eight bytes at a time
// from `p`; false when the token holds anything else.
bool plainDigits(const char* p, std::size_t size, std::int32_t& value)
{
    // The caller knows that the eight bytes lie inside the line.
    std::uint64_t digits;
    std::memcpy(&digits, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        digits = __builtin_bswap64(digits);
    digits ^= 0x3030303030303030u; // '0'-'9' become 0-9, and nothing else does
    const std::uint64_t inToken = size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
    if ((((digits + 0x7676767676767676u) | digits) & 0x8080808080808080u & inToken) != 0)
        return false;
    // Right-align the digits behind leading zeros, then add them up in pairs,
    // fours and eights.
    digits <<= 8 * (8 - size);
    digits = digits * 10 + (digits >> 8);
    digits = (((digits & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
              (((digits >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
             32;
    value = static_cast<std::int32_t>(digits);
    return true;
}

// The value of a number field's token: "*..." is the wildcard, anything
// else its leading number. Most tokens are a few plain digits.
std::int32_t fieldValue(std::string_view token)
{
    if (token.size() <= 9 && static_cast<unsigned char>(token.front() - '0') <= 9) {
        std::int32_t value = 0; // nine digits always fit
        for (std::size_t i = 0; i < token.size() && static_cast<unsigned char>(token[i] - '0') <= 9; ++i)
            value = value * 10 + (token[i] - '0');
        return value;
    }
    return token.front() == '*' ? kWildcard : leadingNumber(token);
}

// The same, reading a token of plain digits in one go where eight bytes
// from its start lie inside the line.
std::int32_t fieldValue(std::string_view token, const char* lineEnd)
{
    std::int32_t value;
    if (token.size() <= 8 && lineEnd - token.data() >= 8 && plainDigits(token.data(), token.size(), value))
        return value;
    return fieldValue(token);
}

} // namespace

int parseIntField(const std::string_view* token, std::int32_t& value)
{
    if (token == nullptr)
        return -1;
    value = token->empty() ? 0 : fieldValue(*token);
    return 0;
}

int parseLongField(const std::string_view* token, std::int32_t& value)
{
    return parseIntField(token, value);
}

void storeMessage(std::string_view line, MessageStart at, Message& message)
{
    std::size_t end = line.find('\n', at.start);
    if (end == std::string_view::npos)
        end = line.size();
    std::string_view text = cutToLimit(line.substr(at.start, end - at.start));
    // A CR never belongs to a field, also where the cut leaves one last.
    while (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    message = text;
    // The one separator that ended the message's first token reads as a space.
    if (at.tokenEnd < at.start + message.size())
        message[at.tokenEnd - at.start] = ' ';
}

namespace {

#if defined(__SSE2__)
// The 16 bytes at p: masks of their spaces and of their digits (bit i for
// p[i]), and the bytes as numbers, 0-9 for a digit and 0 for anything else.
struct Columns {
    unsigned spaces;
    unsigned digits;
    __m128i values;
};

Columns columnsAt(const char* p)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i d = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d); // d <= 9, unsigned
    return {static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')))),
            static_cast<unsigned>(_mm_movemask_epi8(isDigit)), _mm_and_si128(d, isDigit)};
}

// In each 16-bit lane of `values`, a field's two columns as one number:
// tens in the low byte, ones in the high one.
__m128i pairValues(__m128i values)
{
    const __m128i tens = _mm_and_si128(values, _mm_set1_epi16(0xFF));
    return _mm_add_epi16(_mm_mullo_epi16(tens, _mm_set1_epi16(10)), _mm_srli_epi16(values, 8));
}

// True when the columns hold fields of "  XY" (two spaces, a digit or a
// space, a digit) at every fourth byte, as far as `mask` says (0xFFFF:
// four fields, 0x00FF: two).
bool twoColumnFields(const Columns& c, unsigned mask)
{
    return (c.spaces & 0x3333 & mask) == (0x3333 & mask) && (c.digits & 0x8888 & mask) == (0x8888 & mask) &&
           ((c.digits | c.spaces) & 0x4444 & mask) == (0x4444 & mask);
}

// The numbers of a line laid out as the program writes it: each field two
// spaces and its number right-aligned in two columns (the year in two or
// three, the delay in eight), the message two spaces after the song. True
// with the fields in `values`; false for any other line. The columns are
// checked 16 bytes at a time, with one branch at the end.
bool readWrittenLayout(std::string_view line, bool dos, std::int32_t values[8])
{
    const char* const p = line.data();
    if (line.size() < 43) // the bytes looked at lie inside the line
        return false;
    // Seconds, minutes, hours, days.
    const Columns first = columnsAt(p);
    bool ok = twoColumnFields(first, 0xFFFF);
    const __m128i firstValues = pairValues(first.values);
    values[0] = _mm_extract_epi16(firstValues, 1);
    values[1] = _mm_extract_epi16(firstValues, 3);
    values[2] = _mm_extract_epi16(firstValues, 5);
    values[3] = _mm_extract_epi16(firstValues, 7);
    // The month and the year; a year of three digits from 2000 on has its
    // last digit where a two-digit year's delay starts.
    const Columns second = columnsAt(p + 16);
    ok &= twoColumnFields(second, 0x00FF);
    const __m128i secondValues = pairValues(second.values);
    values[4] = _mm_extract_epi16(secondValues, 1);
    const bool longYear = (second.spaces & 0x100) == 0;
    ok &= !longYear || (second.digits & 0x140) == 0x140; // its first column a digit too
    values[5] = _mm_extract_epi16(secondValues, 3) * (longYear ? 10 : 1) +
                (longYear ? _mm_extract_epi16(second.values, 4) & 0xFF : 0);
    // The delay: two spaces, eight columns of spaces before at least one
    // digit; the song's two spaces and two columns; the message's two spaces.
    const std::size_t at = longYear ? 25 : 24;
    const Columns rest = columnsAt(p + at);
    const unsigned delaySpaces = (rest.spaces >> 2) & 0xFF, delayDigits = (rest.digits >> 2) & 0xFF;
    ok &= (rest.spaces & 3) == 3 && (delaySpaces | delayDigits) == 0xFF && (delaySpaces & (delaySpaces + 1)) == 0 &&
          (delayDigits & 0x80) != 0;
    std::uint64_t digits = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(rest.values, 2)));
    digits = digits * 10 + (digits >> 8);
    digits = (((digits & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
              (((digits >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
             32;
    values[6] = static_cast<std::int32_t>(digits);
    std::size_t message;
    if (dos) {
        ok &= (rest.spaces & 0xC00) == 0xC00;
        values[7] = 0;
        message = at + 12;
    } else {
        ok &= (rest.spaces & 0xCC00) == 0xCC00 && (rest.digits & 0x2000) != 0 && ((rest.digits | rest.spaces) & 0x1000) != 0;
        values[7] = _mm_extract_epi16(pairValues(rest.values), 6);
        message = at + 16;
    }
    const char start = p[message];
    ok &= start != ' ' && start != '\t' && start != ',';
    return ok;
}
#else
bool readWrittenLayout(std::string_view, bool, std::int32_t*)
{
    return false; // the separated reading below takes these lines
}
#endif

// The numbers of any line whose fields are runs of digits between
// separators, read from masks of its first 64 bytes.
[[gnu::noinline]] bool readSeparatedNumbers(std::string_view line, bool dos, std::int32_t values[8])
{
    // The first 64 bytes as masks of their separators and digits; bytes
    // past the end of a shorter line count as separators, so that no token
    // runs on past it.
    std::uint64_t separators, digits;
    if (line.size() >= 64) {
        separators = separatorBits(line.data());
        digits = digitBits(line.data());
    } else {
        char window[64] = {};
        std::memcpy(window, line.data(), line.size());
        separators = separatorBits(window) | (~std::uint64_t{0} << line.size());
        digits = digitBits(window) & ~(~std::uint64_t{0} << line.size());
    }
    const char* const text = line.data();
    const int fields = dos ? 7 : 8;
    int pos = 0; // where the next token is looked for
    for (int i = 0; i < fields; ++i) {
        // The token starts at the first byte from pos on that is no
        // separator, and must be digits up to a separator.
        const std::uint64_t tokens = ~separators & (~std::uint64_t{0} << pos);
        if (tokens == 0)
            return false;
        const int start = std::countr_zero(tokens);
        const std::uint64_t others = ~digits & (~std::uint64_t{0} << start);
        if (others == 0)
            return false;
        const int end = std::countr_zero(others);
        if (end == start || end - start > 9 || ((separators >> end) & 1) == 0)
            return false;
        std::int32_t value = 0; // nine digits always fit
        for (int k = start; k < end; ++k)
            value = value * 10 + (text[k] - '0');
        values[i] = value;
        pos = end;
    }
    // The message's first token must follow.
    return (~separators & (~std::uint64_t{0} << pos)) != 0;
}

} // namespace

bool readUsualNumbers(std::string_view line, bool dos, Event& event)
{
    std::int32_t values[8];
    if (!readWrittenLayout(line, dos, values) && !readSeparatedNumbers(line, dos, values))
        return false;
    DateTime& d = event.deadline;
    d.sec = values[0];
    d.min = values[1];
    d.hour = values[2];
    d.day = values[3];
    d.month = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[4]) - 1u); // 0 wraps to -1, as parsed
    d.year = values[5];
    event.delay = static_cast<std::uint32_t>(values[6]);
    event.song = dos ? 0 : values[7];
    return true;
}

int parseEventLine(std::string_view line, Event& event, Options& options)
{
    MessageStart at;
    const int result = parseEventLine(line, event, options, at);
    if (result != kBadLine)
        storeMessage(line, at, event.message);
    return result;
}

int parseEventLine(std::string_view line, Event& event, Options& options, MessageStart& message)
{
    Tokenizer tokens(line);
    std::string_view token;
    // A missing token makes the line bad; a token is never empty.
    auto field = [&](std::int32_t& value) {
        if (!tokens.next(token))
            return true;
        value = fieldValue(token, tokens.lineEnd());
        return false;
    };

    DateTime& d = event.deadline;
    if (field(d.sec) || field(d.min) || field(d.hour) || field(d.day) || field(d.month))
        return kBadLine;
    if (d.month != kWildcard) // wraps like the 32-bit arithmetic it stands for
        d.month = static_cast<std::int32_t>(static_cast<std::uint32_t>(d.month) - 1u);
    std::int32_t delay = 0;
    if (field(d.year))
        return kBadLine;
    if (field(delay))
        return kBadLine;
    event.delay = static_cast<std::uint32_t>(delay);

    int result = kLineRead;
    if (options.dosCompatibility) {
        event.song = 0;
        if (!tokens.next(token))
            return kBadLine;
    } else {
        if (!tokens.next(token))
            return kBadLine;
        if (token.front() < '0' || token.front() > '9') {
            options.dosCompatibility = 1;
            event.song = 0;
            result = kLineSwitchedToDos;
        } else {
            event.song = fieldValue(token, tokens.lineEnd());
            if (!tokens.next(token))
                return kBadLine;
        }
    }
    message = tokens.messageAt(token);
    return result;
}

} // namespace tw
