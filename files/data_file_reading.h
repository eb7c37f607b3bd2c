// SPDX-License-Identifier: MIT
// The parts of a data file read that the read in order and the read in
// stretches share: the reading context, and one loop over a run of lines.
// Used inside the files library only.
#pragma once

#include "data_file.h"
#include "file_calls.h"
#include "text_reader.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace tw {

// One read of the data file as it goes: where it reads, what it has kept,
// and where it is.
struct ReadingContext {
    HWND owner;
    const std::string& caption; // of the message boxes
    const std::string& path;
    Options& options;
    EventFilter keep; // null: every event
    TextReader& reader;
    DataFileRead& read; // what the caller learns
    EventList list;
    std::int32_t lineNumber = 0; // data lines read so far
    bool switchedToDos = false;
    bool outOfMemory = false;
    bool stopped = false; // at a bad line, or for lack of memory
};

// A NUL ends the line for the parser, as it ends a C string.
inline std::string_view parsedPart(std::string_view line, bool hasNul)
{
    return hasNul ? line.substr(0, strnlen(line.data(), line.size())) : line;
}

// What a run of lines read in order gave.
struct LinesRead {
    bool dosAtStart = false;
    std::int32_t dataLines = 0; // data lines read, a bad one included
    std::int32_t badLine = 0;   // the first bad line, counted in the run; 0: none
    bool switchedToDos = false;
    bool firstLineSwitched = false; // the switch came at the first data line
    bool outOfMemory = false;   // at the last line counted, or before the first
    bool full = false;          // the sink took no more at the last line counted
    bool failed = false;        // a read failed after the lines counted
};

// Reads the reader's lines in order, up to their end, a bad line or memory
// running out, in the format `options` says. Each good line's event is
// parsed into `sink.slot()` and handed on with `sink.take(text, message)`,
// which stores its message if it keeps it, and is false when it can take
// no more: the run ends there. A sink that keeps few of the lines may pass
// over a line before it is parsed, with `sink.passesOver(text, options)`
// true, where that line is surely good and not kept, and over a run of
// such lines in the reader's buffer, with `sink.passesOverLines(text,
// options)`, before each line that is read.
template <typename Sink>
LinesRead readLines(TextReader& reader, Options& options, Sink& sink)
{
    LinesRead out;
    out.dosAtStart = options.dosCompatibility != 0;
    std::string_view line;
    try {
        for (;;) {
            if constexpr (requires { sink.passesOverLines(reader.buffered(), options); }) {
                const LinesPassed passed = sink.passesOverLines(reader.buffered(), options);
                reader.passOver(passed.bytes);
                out.dataLines += passed.lines;
            }
            if (!reader.readLine(line))
                break;
            if (line.front() == '#')
                continue;
            ++out.dataLines;
            const std::string_view text = parsedPart(line, reader.lineHasNul());
            if constexpr (requires { sink.passesOver(text, options); })
                if (sink.passesOver(text, options))
                    continue;
            Event& event = sink.slot();
            MessageStart message;
            const int result = parseEventLine(text, event, options, message);
            if (result == kBadLine) {
                out.badLine = out.dataLines;
                break;
            }
            if (result == kLineSwitchedToDos) {
                out.firstLineSwitched = out.dataLines == 1;
                out.switchedToDos = true;
            }
            if (!sink.take(text, message)) {
                out.full = true;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // Keep what was read and say so, rather than end the program.
        out.outOfMemory = true;
    }
    out.failed = !reader.ok();
    return out;
}

// The events that `keep` accepts: each line is parsed into one scratch
// event, and only a kept one gets its message and is handed to `add`,
// which is false when it can take no more.
template <typename Add>
struct KeptEvents {
    EventFilter keep;
    Add add;
    Event scratch;

    // A good line writes every field but the message, which only a kept
    // event gets, and the filter does not look at; a bad line's event is
    // never kept. So the scratch event needs no reset between lines.
    Event& slot() { return scratch; }
    // A usual line's numbers are read quickly, and the message of a line
    // that is not kept is never looked at; any other line, and a kept one,
    // is parsed in full.
    bool passesOver(std::string_view text, const Options& options)
    {
        return readUsualNumbers(text, options.dosCompatibility != 0, scratch) && !keep(scratch);
    }
    // Most lines of a long file are laid out as the program writes them:
    // a run of those is passed over where it lies in the reader's buffer.
    LinesPassed passesOverLines(std::string_view text, const Options& options)
    {
        return passOverWrittenLines(text, options.dosCompatibility != 0, keep, scratch);
    }
    bool take(std::string_view text, MessageStart message)
    {
        if (!keep(scratch))
            return true;
        storeMessage(text, message, scratch.message);
        return add(scratch);
    }
};

// Takes what a run of lines gave into the read that it continues: the DOS
// switch, the line numbers, and where reading stopped, with the bad line's
// box. False when reading stops there.
bool takeLines(const LinesRead& lines, ReadingContext& reading);

// Reads the rest of the file line by line, in order.
void readInOrder(ReadingContext& reading);

} // namespace tw
