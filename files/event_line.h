// SPDX-License-Identifier: MIT
// One line of the data file turned into one Event.
#pragma once

#include "events/event.h"
#include "events/options.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tw {

// Line results of parseEventLine.
inline constexpr int kBadLine = -1;
inline constexpr int kLineRead = 0;
inline constexpr int kLineSwitchedToDos = 5;

// Fills `event` from one line, field by field as each is parsed, so a bad
// line leaves the fields before the failing one set. kBadLine when a field
// is missing, kLineRead, or kLineSwitchedToDos when the song position held
// a token not starting with a digit (options.dosCompatibility is then on).
// Tokens are runs of bytes other than a space, a tab or a comma; the
// newline is no separator, so it stays in the line's last token.
int parseEventLine(std::string_view line, Event& event, Options& options);

// Where a line's message lies: from its first token's start to the line's
// first newline, the byte at tokenEnd being the separator after that token.
struct MessageStart {
    std::size_t start = 0;
    std::size_t tokenEnd = 0;
};

// As parseEventLine, leaving the message alone: `message` learns where it
// lies, for storeMessage, so that a reader keeping few of the events it
// reads stores the messages of those alone.
int parseEventLine(std::string_view line, Event& event, Options& options, MessageStart& message);

// The numbers of a usual line, for a reader that keeps few of the lines it
// reads and needs no message for the others: every number field a run of
// one to nine digits ended by a separator, and a message token after them,
// all within the line's first 64 bytes. Fills the deadline, the delay and
// the song as parseEventLine does (which would return kLineRead) and is
// true; false for any other line, which parseEventLine alone reads (the
// event may then be partly written). `dos`: the lines have no song field.
bool readUsualNumbers(std::string_view line, bool dos, Event& event);

// What passOverWrittenLines passed over: that many whole lines, in as many
// bytes.
struct LinesPassed {
    std::size_t bytes = 0;
    std::int32_t lines = 0;
};

// The text passOverWrittenLines needs from a line's start on to look at it.
inline constexpr std::size_t kPassSpan = 288;

// The vectors a pass over lines works with: bytes one at a time, 16 bytes
// (SSE2) or 32 (AVX2, where the processor has it). kBestVectors: the widest
// this build and processor have.
enum class Vectors { kBestVectors, kBytes, kSixteen, kThirtyTwo };

// True when this build and this processor can use `vectors`.
bool vectorsUsable(Vectors vectors);

// Passes over the lines at the start of `text`, a reader's buffered text
// from one of its line starts (a line being at most 253 bytes, as the
// reader cuts them), as long as each is laid out as the program writes its
// lines (readUsualNumbers) and `keep` does not keep its event, and at
// least kPassSpan bytes are left from its start. Each line passed over is
// a good line that parseEventLine would read in the format `dos` says; its
// numbers go into `scratch`, whose message is left alone, as far as `keep`
// needs them (all of them, unless `keep` is isDue and the deadline lies in
// a year gone by). Stops at the first line it cannot pass over, which the
// caller reads.
LinesPassed passOverWrittenLines(std::string_view text, bool dos, bool (*keep)(const Event&), Event& scratch,
                                 Vectors vectors = Vectors::kBestVectors);

// Stores the message at `at` in `line`: up to the first newline, the
// separator after its first token read as a space, cut to the message
// limit, carriage returns at its end dropped.
void storeMessage(std::string_view line, MessageStart at, Message& message);

// The same, read one byte at a time in the plainest way: what the fast
// parseEventLine must agree with on every line, field for field.
int parseEventLinePlain(std::string_view line, Event& event, Options& options);

// Converts one token: "*..." gives -1, anything else its leading decimal
// number (0 without digits), saturated to 32 bits. 0, or -1 when there is
// no token (`token` is null).
int parseIntField(const std::string_view* token, std::int32_t& value);
int parseLongField(const std::string_view* token, std::int32_t& value);

} // namespace tw
