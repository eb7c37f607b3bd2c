// SPDX-License-Identifier: MIT
// parseEventLine on arbitrary bytes, in both formats, against a plain
// reading of the line one byte at a time.
#include "fuzz_support.h"

#include "files/data_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isSeparator(char ch)
{
    return ch == ' ' || ch == '\t' || ch == ',';
}

// What parseEventLine should make of a line, read the slow way.
struct Expected {
    int result = tw::kBadLine;
    std::vector<std::int32_t> fields; // sec min hour day month year delay [song], as far as present
    std::string message;
};

Expected expectedOf(std::string_view line, bool dos)
{
    Expected out;
    std::size_t pos = 0;
    std::size_t tokenEnd = 0;
    auto nextToken = [&](std::string_view& token) {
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
    std::string_view token;
    for (int i = 0; i < 7; ++i) {
        if (!nextToken(token))
            return out;
        std::int32_t value = 0;
        tw::parseIntField(&token, value);
        out.fields.push_back(value);
    }
    if (!nextToken(token))
        return out;
    out.result = tw::kLineRead;
    if (!dos) {
        if (token[0] < '0' || token[0] > '9') {
            out.result = tw::kLineSwitchedToDos;
        } else {
            std::int32_t song = 0;
            tw::parseIntField(&token, song);
            out.fields.push_back(song);
            if (!nextToken(token)) {
                out.result = tw::kBadLine;
                return out;
            }
        }
    }
    const std::size_t start = static_cast<std::size_t>(token.data() - line.data());
    std::string text(tw::cutToLimit(line.substr(start, line.substr(start).find('\n'))));
    while (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (tokenEnd - start < text.size())
        text[tokenEnd - start] = ' ';
    out.message = text;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    twfuzz::quietPlatform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    for (std::uint8_t dos : {0, 1}) {
        tw::Options options;
        options.dosCompatibility = dos;
        tw::Event event;
        const int result = tw::parseEventLine(line, event, options);
        const Expected expected = expectedOf(line, dos != 0);
        FUZZ_CHECK(result == expected.result);
        const std::int32_t* parsed[] = {&event.deadline.sec, &event.deadline.min, &event.deadline.hour,
                                        &event.deadline.day, &event.deadline.month, &event.deadline.year};
        for (std::size_t i = 0; i < expected.fields.size() && i < 6; ++i) {
            std::int32_t want = expected.fields[i];
            if (i == 4 && want != tw::kWildcard)
                want = static_cast<std::int32_t>(static_cast<std::uint32_t>(want) - 1u);
            FUZZ_CHECK(*parsed[i] == want);
        }
        if (expected.fields.size() > 6)
            FUZZ_CHECK(event.delay == static_cast<std::uint32_t>(expected.fields[6]));
        if (expected.fields.size() > 7)
            FUZZ_CHECK(event.song == expected.fields[7]);
        if (result != tw::kBadLine)
            FUZZ_CHECK(event.message == expected.message);
        FUZZ_CHECK(result == tw::kBadLine || result == tw::kLineRead || result == tw::kLineSwitchedToDos);
        // Only the song position of a line read in the song format switches.
        FUZZ_CHECK(result != tw::kLineSwitchedToDos || !dos);
        FUZZ_CHECK((result == tw::kLineSwitchedToDos) == (!dos && options.dosCompatibility));
        FUZZ_CHECK(event.message.size() <= tw::kMessageLimit);
        if (result == tw::kBadLine)
            continue;
        FUZZ_CHECK(event.message.find('\n') == std::string::npos);
        if (options.dosCompatibility)
            FUZZ_CHECK(event.song == 0);
    }
    FUZZ_CHECK(twfuzz::boxCount() == 0); // the parser never shows anything
    return 0;
}
