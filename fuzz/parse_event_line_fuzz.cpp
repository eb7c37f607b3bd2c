// SPDX-License-Identifier: MIT
// parseEventLine and the quick reading of a usual line's numbers on
// arbitrary bytes, in both formats, against the plain reading of the line
// one byte at a time.
#include "fuzz_support.h"

#include "files/event_line.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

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
        tw::Options plainOptions;
        plainOptions.dosCompatibility = dos;
        tw::Event plain;
        FUZZ_CHECK(tw::parseEventLinePlain(line, plain, plainOptions) == result);
        FUZZ_CHECK(event.deadline == plain.deadline);
        FUZZ_CHECK(event.delay == plain.delay);
        FUZZ_CHECK(event.song == plain.song);
        FUZZ_CHECK(event.message == plain.message);
        FUZZ_CHECK(options.dosCompatibility == plainOptions.dosCompatibility);
        FUZZ_CHECK(result == tw::kBadLine || result == tw::kLineRead || result == tw::kLineSwitchedToDos);
        // A line the quick reading takes is a good line of the same numbers.
        tw::Event quick;
        if (tw::readUsualNumbers(line, dos != 0, quick)) {
            FUZZ_CHECK(result == tw::kLineRead);
            FUZZ_CHECK(quick.deadline == plain.deadline);
            FUZZ_CHECK(quick.delay == plain.delay);
            FUZZ_CHECK(quick.song == plain.song);
        }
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
