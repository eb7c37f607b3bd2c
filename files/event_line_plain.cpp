// SPDX-License-Identifier: MIT
// The reference reading of an event line: no masks, no word tricks, each
// byte looked at once, each number as the C library's conversion reads it.
#include "event_line.h"

#include <cstdlib>
#include <string>

namespace tw {
namespace {

bool isSeparator(char ch)
{
    return ch == ' ' || ch == '\t' || ch == ',';
}

// A token's value as strtol gives it, saturated at the limits of 32 bits.
std::int32_t plainValue(std::string_view token)
{
    if (token.front() == '*')
        return kWildcard;
    const std::string text(token);
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > 2147483647LL)
        value = 2147483647LL;
    if (value < -2147483648LL)
        value = -2147483648LL;
    return static_cast<std::int32_t>(value);
}

} // namespace

int parseEventLinePlain(std::string_view line, Event& event, Options& options)
{
    std::size_t pos = 0;
    std::size_t tokenEnd = 0;
    std::string_view token;
    auto nextToken = [&] {
        while (pos < line.size() && isSeparator(line[pos]))
            ++pos;
        if (pos == line.size())
            return false;
        const std::size_t start = pos;
        while (pos < line.size() && !isSeparator(line[pos]))
            ++pos;
        token = line.substr(start, pos - start);
        tokenEnd = pos;
        return true;
    };

    DateTime& d = event.deadline;
    std::int32_t* deadline[] = {&d.sec, &d.min, &d.hour, &d.day, &d.month, &d.year};
    for (std::int32_t* field : deadline) {
        if (!nextToken())
            return kBadLine;
        *field = plainValue(token);
        if (field == &d.month && d.month != kWildcard)
            d.month = static_cast<std::int32_t>(static_cast<std::uint32_t>(d.month) - 1u);
    }
    if (!nextToken())
        return kBadLine;
    event.delay = static_cast<std::uint32_t>(plainValue(token));

    int result = kLineRead;
    if (options.dosCompatibility)
        event.song = 0; // a DOS line has no song, even one that ends here
    if (!nextToken())
        return kBadLine;
    if (!options.dosCompatibility) {
        if (token.front() < '0' || token.front() > '9') {
            options.dosCompatibility = 1;
            event.song = 0;
            result = kLineSwitchedToDos;
        } else {
            event.song = plainValue(token);
            if (!nextToken())
                return kBadLine;
        }
    }
    // The message: the rest of the line from its first token up to the
    // newline, the separator after that token read as a space, cut to the
    // limit, carriage returns at its end dropped.
    const std::size_t start = static_cast<std::size_t>(token.data() - line.data());
    std::string_view rest = line.substr(start);
    std::string text(cutToLimit(rest.substr(0, rest.find('\n'))));
    while (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (tokenEnd - start < text.size())
        text[tokenEnd - start] = ' ';
    event.message = text;
    return result;
}

} // namespace tw
