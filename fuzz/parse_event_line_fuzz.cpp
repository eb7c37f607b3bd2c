// SPDX-License-Identifier: MIT
// parseEventLine and the quick reading of a usual line's numbers on
// arbitrary bytes, in both formats, against the plain reading of the line
// one byte at a time; and the pass over written lines on the bytes as the
// lines of a buffer. The input's first bytes set the clock (clockFromBytes),
// so that the due tests meet the turn of a year, a leap day and a day's
// last minute as well as any other time; the rest is the line.
#include "fuzz_support.h"

#include "events/date_time.h"
#include "files/event_line.h"
#include "files/text_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

std::vector<tw::Event>& shownToTheFilter()
{
    static std::vector<tw::Event> events;
    return events;
}

// The due test in plain arithmetic, without the due test's quick answer for
// deadlines in a year gone by: what that answer must agree with.
bool dueByArithmetic(const tw::Event& event)
{
    const std::int64_t d = tw::secondsFromNow(event.deadline);
    return d >= 0 && d <= static_cast<std::int64_t>(event.delay);
}

bool oddSongs(const tw::Event& event)
{
    shownToTheFilter().push_back(event);
    return event.song % 2 == 1;
}

// How long the line at the start of `text` is as the text reader cuts it:
// up to and with its line feed, or of the line limit where it is longer.
std::size_t readerLineLength(std::string_view text)
{
    const std::size_t lineFeed = text.substr(0, tw::TextReader::kLineLimit).find('\n');
    return lineFeed != std::string_view::npos ? lineFeed + 1 : std::min(text.size(), tw::TextReader::kLineLimit);
}

// The input as the start of a reader's buffer, its lines cut as the reader
// cuts them, then comment lines, at which a pass over lines stops: every
// line that a pass over written lines lets go, with any width of vectors
// and either filter, is a good line of the plain reading that the filter
// does not keep, and the filter was shown its numbers.
void checkPassOver(std::string_view input, bool dos)
{
    std::string padded(input);
    padded += '\n' + std::string(tw::kPassSpan, '#') + '\n';
    const std::vector<char> text(padded.begin(), padded.end()); // its exact size, for the sanitizer
    for (const tw::Vectors vectors : {tw::Vectors::kBytes, tw::Vectors::kSixteen, tw::Vectors::kThirtyTwo}) {
        if (!tw::vectorsUsable(vectors))
            continue;
        for (bool (*keep)(const tw::Event&) : {tw::isDue, oddSongs}) {
            std::size_t at = 0;
            while (at < text.size()) {
                shownToTheFilter().clear();
                tw::Event scratch;
                const tw::LinesPassed pass = tw::passOverWrittenLines(
                    std::string_view(text.data() + at, text.size() - at), dos, keep, scratch, vectors);
                const std::size_t start = at;
                for (std::int32_t i = 0; i < pass.lines; ++i) {
                    std::string_view line(text.data() + at, text.size() - at);
                    line = line.substr(0, readerLineLength(line));
                    at += line.size();
                    tw::Options options;
                    options.dosCompatibility = dos;
                    tw::Event plain;
                    FUZZ_CHECK(tw::parseEventLinePlain(line.substr(0, strnlen(line.data(), line.size())), plain,
                                                       options) == tw::kLineRead);
                    if (keep == tw::isDue) {
                        FUZZ_CHECK(!dueByArithmetic(plain));
                        continue;
                    }
                    FUZZ_CHECK(static_cast<std::size_t>(i) < shownToTheFilter().size());
                    const tw::Event& shown = shownToTheFilter()[static_cast<std::size_t>(i)];
                    FUZZ_CHECK(shown.deadline == plain.deadline);
                    FUZZ_CHECK(shown.delay == plain.delay);
                    FUZZ_CHECK(shown.song == plain.song);
                }
                FUZZ_CHECK(at - start == pass.bytes); // whole lines
                // The caller reads the line the pass stopped at.
                at += readerLineLength(std::string_view(text.data() + at, text.size() - at));
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    twfuzz::quietPlatform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < twfuzz::kClockBytes)
        return 0;
    tw::setClockReadingForTesting(twfuzz::clockFromBytes(data));
    const std::string_view line(reinterpret_cast<const char*>(data) + twfuzz::kClockBytes, size - twfuzz::kClockBytes);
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
        FUZZ_CHECK(tw::isDue(plain) == dueByArithmetic(plain));
        FUZZ_CHECK(event.message.find('\n') == std::string::npos);
        if (options.dosCompatibility)
            FUZZ_CHECK(event.song == 0);
    }
    for (const bool dos : {false, true})
        checkPassOver(line, dos);
    FUZZ_CHECK(twfuzz::boxCount() == 0); // the parser never shows anything
    return 0;
}
