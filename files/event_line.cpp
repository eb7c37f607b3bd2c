// SPDX-License-Identifier: MIT
// The line parser as the reader runs it: a line is looked at 64 bytes at a
// time as a mask of its separators, and a short number is read eight digits
// at once; a filtered read passes over the lines laid out as the program
// writes them where they lie in the reader's buffer. The plain reading in
// event_line_plain.cpp is what all of it must agree with, byte for byte;
// the tests and the fuzz target compare them.
#include "event_line.h"

#include "text_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#if __has_include(<sys/platform/x86.h>)
#if defined(__clang__)
#define _Bool bool // the C library's header is written for C, which GCC's C++ also takes
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#endif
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

// The first bytes of a line that the program's own layout has its numbers
// and its message's first byte in.
constexpr std::size_t kLayoutBytes = 42;

// For the bytes at p below kLayoutBytes, bit i set when p[i] is a space,
// and when it is a decimal digit; the bits above say nothing.
struct ByteMasks {
    std::uint64_t spaces;
    std::uint64_t digits;
};

constexpr std::uint64_t bit(std::size_t i)
{
    return std::uint64_t{1} << i;
}

// A line as the program writes it, by the bytes of its first kLayoutBytes:
// each field two spaces and its number right-aligned in two columns (the
// year in two or three, the delay in eight), the message two spaces after
// the song, or after the delay in the DOS format.
struct Layout {
    std::uint64_t spaces; // the bytes that must be spaces
    std::uint64_t digits; // that must be digits
    std::uint64_t either; // that may be either
    std::uint64_t delay;  // where a digit must not be followed by a space
    std::size_t at;       // where the delay's field starts
    std::size_t message;  // where the message starts
};

constexpr Layout layout(bool longYear, bool dos)
{
    Layout l{0, 0, 0, 0, 0, 0};
    for (std::size_t field = 0; field < 6; ++field) {
        l.spaces |= bit(4 * field) | bit(4 * field + 1);
        l.either |= bit(4 * field + 2);
        l.digits |= bit(4 * field + 3);
    }
    // A year of three digits, from 2000 on, has its last digit where a
    // two-digit year's delay starts.
    if (longYear) {
        l.either &= ~bit(22);
        l.digits |= bit(22) | bit(24);
    }
    l.at = longYear ? 25 : 24;
    l.spaces |= bit(l.at) | bit(l.at + 1);
    for (std::size_t i = l.at + 2; i < l.at + 9; ++i)
        l.either |= bit(i);
    l.delay = l.either & ~(bit(l.at + 2) - 1);
    l.digits |= bit(l.at + 9);
    l.spaces |= bit(l.at + 10) | bit(l.at + 11);
    if (dos) {
        l.message = l.at + 12;
    } else {
        l.either |= bit(l.at + 12);
        l.digits |= bit(l.at + 13);
        l.spaces |= bit(l.at + 14) | bit(l.at + 15);
        l.message = l.at + 16;
    }
    return l;
}

// By the format (DOS or not) and the year's width.
constexpr Layout kLayouts[2][2] = {{layout(false, false), layout(true, false)},
                                   {layout(false, true), layout(true, true)}};
static_assert(kLayouts[0][1].message < kLayoutBytes);

// The bytes that start no message: a separator, the line's end, and a NUL,
// which ends the line for the parser.
constexpr std::uint64_t kNoMessageStart = bit('\0') | bit('\t') | bit('\n') | bit(' ') | bit(',');

// The 8 bytes at p as a number, the first byte lowest.
inline std::uint64_t wordAt(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// The digits of a written line's columns at p, two by two: byte i of the
// result is 10 × p[i] + p[i + 1], a space counting as 0 (both are digits
// or spaces), so that bytes 2 and 6 hold the fields in columns 2 and 3 and
// in 6 and 7.
inline std::uint64_t pairsAt(const char* p)
{
    const std::uint64_t values = wordAt(p) & 0x0F0F0F0F0F0F0F0Fu; // a digit's value, 0 for a space
    return values * 10 + (values >> 8);
}

inline std::int32_t byteOf(std::uint64_t word, int i)
{
    return static_cast<std::int32_t>((word >> (8 * i)) & 0xFF);
}

// The columns of a written line's deadline, two by two (pairsAt): the
// seconds and the minutes, the hours and the days, the month and the year.
struct DeadlineColumns {
    std::uint64_t first, second, third;
};

inline DeadlineColumns deadlineColumns(const char* p)
{
    return {pairsAt(p), pairsAt(p + 8), pairsAt(p + 16)};
}

// The year of the written line at p whose year's first two digits make
// `twoDigits`: a year of three digits has its last one at byte 24.
inline std::int32_t writtenYear(const char* p, std::int32_t twoDigits, const Layout& l)
{
    const auto longYear = static_cast<std::int32_t>(l.at - 24);
    return twoDigits + longYear * (twoDigits * 9 + (p[24] & 0x0F));
}

inline std::int32_t writtenYear(const char* p, const DeadlineColumns& c, const Layout& l)
{
    return writtenYear(p, byteOf(c.third, 6), l);
}

// True when the deadline of the written line at p lies before the start of
// `year` for certain, as endsBeforeThisYear decides it.
inline bool beforeYear(const char* p, const DeadlineColumns& c, const Layout& l, std::int32_t year)
{
    // Each field of up to 99 plus what takes it past its limit sets the top
    // bit of its byte, and carries into no other: seconds and minutes 59,
    // hours 23, days 31, months 12.
    constexpr std::uint64_t kHigh = bit(23) | bit(55);
    constexpr std::uint64_t kPastFirst = (std::uint64_t{128 - 60} << 16) | (std::uint64_t{128 - 60} << 48);
    constexpr std::uint64_t kPastSecond = (std::uint64_t{128 - 24} << 16) | (std::uint64_t{128 - 32} << 48);
    constexpr std::uint64_t kPastThird = std::uint64_t{128 - 13} << 16;
    const bool inRange = (((c.first + kPastFirst) | (c.second + kPastSecond) | (c.third + kPastThird)) & kHigh) == 0;
    return inRange && byteOf(c.third, 2) != 0 && writtenYear(p, c, l) < year;
}

// Where the first bit set of the 128 bits `low` and `high` lies; at least
// one of them is set.
[[gnu::always_inline]] inline std::size_t firstBit(std::uint64_t low, std::uint64_t high)
{
    // Without a branch, which would go one way or the other by the line's
    // length: a count of 64 for no bit at all adds the high bits' count.
    const auto inLow = static_cast<std::size_t>(std::countr_zero(low));
    const auto inHigh = static_cast<std::size_t>(std::countr_zero(high));
    return inLow + (inHigh & (std::size_t{0} - std::size_t{low == 0}));
}

// How a written line is looked at, one way for each width of vector: the
// masks of its first bytes; whether its deadline lies before a year's
// start (beforeYear above); and the length of a line that holds no line
// feed before `from`: up to and with its first line feed, or the line
// limit. Each may read up to kPassSpan bytes from p.
struct Bytes {
    static bool beforeYear(const char* p, const Layout& l, std::int32_t year)
    {
        return tw::beforeYear(p, deadlineColumns(p), l, year);
    }
    static ByteMasks masks(const char* p)
    {
        ByteMasks m{0, 0};
        for (std::size_t i = 0; i < kLayoutBytes; ++i) {
            m.spaces |= std::uint64_t{p[i] == ' '} << i;
            m.digits |= std::uint64_t{static_cast<unsigned char>(p[i] - '0') <= 9} << i;
        }
        return m;
    }
    static std::size_t lineLength(const char* p, std::size_t from)
    {
        const void* lineFeed = std::memchr(p + from, '\n', TextReader::kLineLimit - from);
        return lineFeed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - p) + 1
                                   : TextReader::kLineLimit;
    }
};

#if defined(__SSE2__)
struct Sixteen {
    static bool beforeYear(const char* p, const Layout& l, std::int32_t year) { return Bytes::beforeYear(p, l, year); }
    static ByteMasks masks(const char* p)
    {
        const __m128i space = _mm_set1_epi8(' ');
        const __m128i zero = _mm_set1_epi8('0');
        const __m128i nine = _mm_set1_epi8(9);
        ByteMasks m{0, 0};
        for (int i = 0; i < 3; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const __m128i d = _mm_sub_epi8(v, zero);
            const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d); // d <= 9, unsigned
            m.spaces |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, space)))}
                        << (16 * i);
            m.digits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(isDigit))} << (16 * i);
        }
        return m;
    }
    static std::size_t lineLength(const char* p, std::size_t from)
    {
        // Most lines end within 128 bytes of their message's start: that
        // far is looked at without a branch on where the line ends.
        const __m128i lineFeed = _mm_set1_epi8('\n');
        auto bits = [&](std::size_t at) {
            return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), lineFeed)))};
        };
        const std::uint64_t near = bits(from) | bits(from + 16) << 16 | bits(from + 32) << 32 | bits(from + 48) << 48;
        const std::uint64_t far =
            bits(from + 64) | bits(from + 80) << 16 | bits(from + 96) << 32 | bits(from + 112) << 48;
        if ((near | far) == 0) [[unlikely]]
            return Bytes::lineLength(p, from + 128);
        return from + 1 + firstBit(near, far);
    }
};
using Baseline = Sixteen;
#else
using Baseline = Bytes;
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TICKWISE_THIRTY_TWO 1
// Compiled for AVX2 and BMI1 alone, and only called where the processor
// has them.
// 32 copies of a byte, which the AVX2 pass compares with: a constant that
// the compiler can make in a register, it makes again on every line.
struct alignas(32) Repeated {
    char bytes[32];
};

constexpr Repeated repeated(char c)
{
    Repeated r{};
    for (char& b : r.bytes)
        b = c;
    return r;
}

constexpr Repeated kSpaces = repeated(' '), kZeros = repeated('0'), kNines = repeated(9), kLineFeeds = repeated('\n');

struct ThirtyTwo {
    [[gnu::target("avx2,bmi")]] static __m256i vectorOf(const Repeated& r)
    {
        __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(r.bytes));
        __asm__("" : "+x"(v)); // a value the compiler cannot make again from nothing, so it keeps it
        return v;
    }
    [[gnu::target("avx2,bmi")]] static bool beforeYear(const char* p, const Layout& l, std::int32_t year)
    {
        // The layout's bytes are spaces and digits: less '0', unsigned and
        // saturated, a digit's value and 0 for a space. Each 16-bit lane
        // then adds up two columns: 1 the seconds, 3 the minutes, 5 the
        // hours, 7 the days, 9 the month, 11 the year's first two digits.
        const __m256i values = _mm256_subs_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), vectorOf(kZeros));
        const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi16(0x010A));
        constexpr short kAny = 0x7FFF;
        const __m256i highest = _mm256_setr_epi16(kAny, 59, kAny, 59, kAny, 23, kAny, 31, kAny, 12, kAny, kAny,
                                                  kAny, kAny, kAny, kAny);
        const __m256i lowest = _mm256_setr_epi16(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0);
        const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi16(pairs, highest), _mm256_cmpgt_epi16(lowest, pairs));
        const auto twoDigits = static_cast<std::int32_t>(_mm256_extract_epi16(pairs, 11));
        return _mm256_testz_si256(outside, outside) != 0 && writtenYear(p, twoDigits, l) < year;
    }
    [[gnu::target("avx2,bmi")]] static ByteMasks masks(const char* p)
    {
        const __m256i space = vectorOf(kSpaces);
        const __m256i zero = vectorOf(kZeros);
        const __m256i nine = vectorOf(kNines);
        ByteMasks m{0, 0};
        for (int i = 0; i < 2; ++i) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
            const __m256i d = _mm256_sub_epi8(v, zero);
            const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(d, nine), d);
            m.spaces |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, space)))}
                        << (32 * i);
            m.digits |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(isDigit))} << (32 * i);
        }
        return m;
    }
    // Bit i set when p[i] is a line feed, for the 32 bytes at p.
    [[gnu::target("avx2,bmi")]] static std::uint64_t lineFeeds(const char* p)
    {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), vectorOf(kLineFeeds))));
    }
    [[gnu::target("avx2,bmi")]] static std::size_t lineLength(const char* p, std::size_t from)
    {
        const std::uint64_t near = lineFeeds(p + from) | lineFeeds(p + from + 32) << 32;
        const std::uint64_t far = lineFeeds(p + from + 64) | lineFeeds(p + from + 96) << 32;
        if ((near | far) == 0) [[unlikely]]
            return Bytes::lineLength(p, from + 128);
        return from + 1 + firstBit(near, far);
    }
};
#endif

// The layout of the line at p (kLayoutBytes of which, or more, lie inside
// the buffer: a shorter line's rest must hold no space or digit), or null
// when it is not laid out as the program writes it.
template <typename V>
[[gnu::always_inline]] inline const Layout* writtenLayout(const char* p, bool dos)
{
    const ByteMasks m = V::masks(p);
    const Layout& l = kLayouts[dos][(m.digits >> 24) & 1];
    const std::uint64_t wrong = (l.spaces & ~m.spaces) | (l.digits & ~m.digits) | (l.either & ~(m.spaces | m.digits)) |
                                (m.digits & (m.spaces >> 1) & l.delay);
    const auto start = static_cast<unsigned char>(p[l.message]);
    const bool messageStarts = start >= 64 || ((kNoMessageStart >> start) & 1) == 0;
    return wrong == 0 && messageStarts ? &l : nullptr;
}

inline DateTime writtenDeadline(const char* p, const DeadlineColumns& c, const Layout& l)
{
    return DateTime(byteOf(c.first, 2), byteOf(c.first, 6), byteOf(c.second, 2), byteOf(c.second, 6),
                    byteOf(c.third, 2) - 1, writtenYear(p, c, l));
}

// A written line's delay: eight columns, spaces before the digits.
inline std::uint32_t writtenDelay(const char* p, const Layout& l)
{
    std::uint64_t digits = wordAt(p + l.at + 2) & 0x0F0F0F0F0F0F0F0Fu;
    digits = digits * 10 + (digits >> 8);
    digits = (((digits & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
              (((digits >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
             32;
    return static_cast<std::uint32_t>(digits);
}

inline std::int32_t writtenSong(const char* p, const Layout& l)
{
    return (p[l.at + 12] & 0x0F) * 10 + (p[l.at + 13] & 0x0F);
}

// Every number of a written line into `event`.
inline void readWritten(const char* p, const Layout& l, bool dos, Event& event)
{
    event.deadline = writtenDeadline(p, deadlineColumns(p), l);
    event.delay = writtenDelay(p, l);
    event.song = dos ? 0 : writtenSong(p, l);
}

template <typename V>
[[gnu::always_inline]] inline LinesPassed passOver(std::string_view text, bool dos, bool (*keep)(const Event&),
                                                   Event& scratch)
{
    LinesPassed out;
    if (text.size() < kPassSpan)
        return out;
    const char* const begin = text.data();
    const char* const last = begin + (text.size() - kPassSpan);
    // The due test passes over a deadline in a year gone by whose other
    // fields lie inside their ranges: so does this, without the call.
    const std::int32_t yearNow = keep == &isDue ? currentTime().year : std::numeric_limits<std::int32_t>::min();
    // The line end is looked for from where the message starts in a line
    // with a year of two digits: with one of three the message starts a
    // byte later, and the layout leaves no line feed before it either. So
    // where the next line starts waits on where this one does alone, not on
    // its layout.
    const std::size_t from = kLayouts[dos][0].message + 1;
    const char* p = begin;
    while (p <= last) {
        // The lines that need no call, in a loop of their own, so that what
        // it keeps in registers outlives no call.
        const Layout* l;
        while ((l = writtenLayout<V>(p, dos)) != nullptr && V::beforeYear(p, *l, yearNow)) {
            p += V::lineLength(p, from);
            ++out.lines;
            if (p > last)
                break;
        }
        if (p > last || l == nullptr)
            break;
        readWritten(p, *l, dos, scratch);
        if (keep(scratch))
            break;
        p += V::lineLength(p, from);
        ++out.lines;
    }
    out.bytes = static_cast<std::size_t>(p - begin);
    return out;
}

LinesPassed passOverBytes(std::string_view text, bool dos, bool (*keep)(const Event&), Event& scratch)
{
    return passOver<Bytes>(text, dos, keep, scratch);
}

#if defined(__SSE2__)
LinesPassed passOverSixteen(std::string_view text, bool dos, bool (*keep)(const Event&), Event& scratch)
{
    return passOver<Sixteen>(text, dos, keep, scratch);
}
#endif

#if defined(TICKWISE_THIRTY_TWO)
[[gnu::target("avx2,bmi"), gnu::flatten]] LinesPassed passOverThirtyTwo(std::string_view text, bool dos,
                                                                     bool (*keep)(const Event&), Event& scratch)
{
    return passOver<ThirtyTwo>(text, dos, keep, scratch);
}

bool haveThirtyTwo()
{
#if __has_include(<sys/platform/x86.h>)
    // What the C library found at its own start; asking the processor again
    // takes tens of microseconds in a virtual machine.
    return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1);
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
#endif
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
    // The layout is looked at in the first 64 bytes; a shorter line's rest
    // is NULs, which no field or message holds.
    char window[64] = {};
    const char* p = line.data();
    if (line.size() < sizeof window) {
        std::memcpy(window, line.data(), line.size());
        p = window;
    }
    if (const Layout* l = writtenLayout<Baseline>(p, dos)) {
        readWritten(p, *l, dos, event);
        return true;
    }
    std::int32_t values[8];
    if (!readSeparatedNumbers(line, dos, values))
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

bool vectorsUsable(Vectors vectors)
{
    switch (vectors) {
    case Vectors::kBestVectors:
    case Vectors::kBytes:
        return true;
    case Vectors::kSixteen:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case Vectors::kThirtyTwo:
#if defined(TICKWISE_THIRTY_TWO)
        return haveThirtyTwo();
#else
        return false;
#endif
    }
    return false;
}

LinesPassed passOverWrittenLines(std::string_view text, bool dos, bool (*keep)(const Event&), Event& scratch,
                                 Vectors vectors)
{
    using Pass = LinesPassed (*)(std::string_view, bool, bool (*)(const Event&), Event&);
    static const Pass best = [] {
#if defined(TICKWISE_THIRTY_TWO)
        if (haveThirtyTwo())
            return &passOverThirtyTwo;
#endif
#if defined(__SSE2__)
        return &passOverSixteen;
#else
        return &passOverBytes;
#endif
    }();
    switch (vectors) {
    case Vectors::kBestVectors:
        return best(text, dos, keep, scratch);
    case Vectors::kBytes:
        return passOverBytes(text, dos, keep, scratch);
#if defined(__SSE2__)
    case Vectors::kSixteen:
        return passOverSixteen(text, dos, keep, scratch);
#endif
#if defined(TICKWISE_THIRTY_TWO)
    case Vectors::kThirtyTwo:
        return passOverThirtyTwo(text, dos, keep, scratch);
#endif
    default:
        return {};
    }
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
