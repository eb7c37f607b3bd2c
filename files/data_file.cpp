// SPDX-License-Identifier: MIT
#include "data_file.h"

#include "file_calls.h"
#include "message_boxes.h"
#include "safe_file.h"
#include "text_reader.h"

#include "events/songs.h"

#include "platform/pm_win.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace tw {
namespace {

void appendNumber(std::string& out, std::int64_t value, std::size_t width)
{
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    std::size_t length = static_cast<std::size_t>(end - digits);
    out.append("  ");
    if (length < width)
        out.append(width - length, ' ');
    out.append(digits, length);
}

void appendField(std::string& out, std::int64_t value)
{
    if (value == kWildcard)
        out.append("   *");
    else
        appendNumber(out, value, 2);
}

constexpr const char* kDosNotice = "Datafile appears to be from a DOS version.  Switching to DOS compatibility mode.  "
                                   "Change MODE from Options menu before saving.";
constexpr const char* kDosSongWarning =
    "WARNING:  An item contains a sound selection and DOS compatibility has been selected.  Sound data will be "
    "lost.  Select Options, change setting and save again.";

// The most events the reader makes room for before it has read any: a
// million, 8 MB of the list's own storage.
constexpr std::size_t kReservedEventsLimit = std::size_t{1} << 20;

// Files from this size on are read on several cores when few of their
// events are kept; below it, starting the threads costs more than it saves.
constexpr std::size_t kParallelReadSize = std::size_t{1} << 20;

} // namespace

EventList readDataFile(HWND owner, const std::string& caption, const std::string& path, Options& options,
                       DataFileRead* outcome)
{
    return readDataFile(owner, caption, path, options, outcome, nullptr);
}

namespace {

// A read of the data file as it goes: what it has kept, and where it is.
struct ReadState {
    EventList list;
    std::int32_t lineNumber = 0; // data lines read so far
    bool switchedToDos = false;
    bool outOfMemory = false;
    bool stopped = false; // at a bad line, or for lack of memory
};

// A NUL ends the line for the parser, as it ends a C string.
std::string_view parsedPart(std::string_view line, bool hasNul)
{
    return hasNul ? line.substr(0, strnlen(line.data(), line.size())) : line;
}

// What a run of lines read in order gave.
struct LinesRead {
    bool dosAtStart = false;
    std::int32_t dataLines = 0; // data lines read, a bad one included
    std::int32_t badLine = 0;   // the first bad line, counted in the run; 0: none
    bool switchedToDos = false;
    bool outOfMemory = false;   // at the last line counted, or before the first
    bool failed = false;        // a read failed after the lines counted
};

// Reads the reader's lines in order, up to their end, a bad line or memory
// running out, in the format `options` says. Each good line's event is
// parsed into `sink.slot()` and handed on with `sink.take(text, message)`,
// which stores its message if it keeps it.
template <typename Sink>
LinesRead readLines(TextReader& reader, Options& options, Sink& sink)
{
    LinesRead out;
    out.dosAtStart = options.dosCompatibility != 0;
    std::string_view line;
    try {
        while (reader.readLine(line)) {
            if (line.front() == '#')
                continue;
            ++out.dataLines;
            const std::string_view text = parsedPart(line, reader.lineHasNul());
            Event& event = sink.slot();
            MessageStart message;
            const int result = parseEventLine(text, event, options, message);
            if (result == kBadLine) {
                out.badLine = out.dataLines;
                break;
            }
            if (result == kLineSwitchedToDos)
                out.switchedToDos = true;
            sink.take(text, message);
        }
    } catch (const std::bad_alloc&) {
        // Keep what was read and say so, rather than end the program.
        out.outOfMemory = true;
    }
    out.failed = !reader.ok();
    return out;
}

// Every event, each parsed straight into storage of its own in the list.
struct EveryEvent {
    EventList& list;
    std::unique_ptr<Event> event;

    Event& slot()
    {
        fsys::allocation();
        event = std::make_unique<Event>();
        return *event;
    }
    void take(std::string_view text, MessageStart message)
    {
        storeMessage(text, message, event->message);
        list.append(std::move(event));
    }
};

// The events that `keep` accepts: each line is parsed into one scratch
// event, and only a kept one gets its message and is handed to `add`.
template <typename Add>
struct KeptEvents {
    EventFilter keep;
    Add add;
    Event scratch;

    Event& slot()
    {
        scratch = Event{};
        return scratch;
    }
    void take(std::string_view text, MessageStart message)
    {
        if (keep(scratch)) {
            storeMessage(text, message, scratch.message);
            add(scratch);
        }
    }
};

// Takes what a run of lines gave into the read that it continues: the DOS
// switch, the line numbers, and where reading stopped, with the bad line's
// box. False when reading stops there.
bool takeLines(const LinesRead& lines, HWND owner, const std::string& caption, const std::string& path,
               Options& options, ReadState& state, DataFileRead& read)
{
    if (lines.switchedToDos) {
        state.switchedToDos = true;
        options.dosCompatibility = 1;
    }
    if (lines.outOfMemory) {
        read.stoppedAtLine = state.lineNumber + std::max(lines.dataLines, 1);
        state.outOfMemory = state.stopped = true;
    } else if (lines.badLine != 0) {
        const std::int32_t lineNumber = state.lineNumber + lines.badLine;
        read.stoppedAtLine = lineNumber;
        state.stopped = true;
        showMessage(owner, caption, formatText("Error in line %d of %s", lineNumber, path.c_str()));
    }
    state.lineNumber += lines.dataLines;
    return !state.stopped;
}

// Reads the rest of the file line by line, in order.
void readInOrder(HWND owner, const std::string& caption, const std::string& path, Options& options,
                 EventFilter keep, TextReader& reader, ReadState& state, DataFileRead& read)
{
    LinesRead lines;
    if (keep == nullptr) {
        EveryEvent sink{state.list, nullptr};
        lines = readLines(reader, options, sink);
    } else {
        auto add = [&state](const Event& event) {
            fsys::allocation();
            state.list.append(std::make_unique<Event>(event));
        };
        KeptEvents<decltype(add)> sink{keep, add, Event{}};
        lines = readLines(reader, options, sink);
    }
    takeLines(lines, owner, caption, path, options, state, read);
}

// What one piece of a file gave, read on its own.
struct PieceRead {
    LinesRead lines;
    std::vector<Event> kept; // in file order
};

// Reads the lines of the stretch [start, end) of the file, which starts at
// a line's start, as the reader of the whole file reads them, with the DOS
// format on or off at its start. Touches nothing shared but the file and
// the clock snapshot, which is taken.
PieceRead readPiece(const TextReader& file, std::size_t start, std::size_t end, bool dos, EventFilter keep)
{
    PieceRead out;
    out.lines.dosAtStart = dos;
    Options options;
    options.dosCompatibility = dos ? 1 : 0;
    TextReader reader;
    try {
        reader.openRange(file, start, end);
    } catch (const std::bad_alloc&) {
        out.lines.outOfMemory = true;
        return out;
    }
    auto add = [&out](const Event& event) { out.kept.push_back(event); };
    KeptEvents<decltype(add)> sink{keep, add, Event{}};
    out.lines = readLines(reader, options, sink);
    return out;
}

// One of the stretches a file is cut into: the lines that start in it,
// read on a thread of its own.
struct Piece {
    std::size_t from = 0, to = 0;   // the stretch, in file offsets
    std::size_t start = 0, end = 0; // its lines: from the first line start at or after `from` to the next piece's
    bool failed = false;            // a read failed
    bool unbounded = false;         // no line start was found near `to`: no line feed for a long stretch
    PieceRead read;
};

// How far past a stretch's end a line start is looked for; a file with no
// line feed for that long is read in order instead.
constexpr std::size_t kLineStartSearch = std::size_t{1} << 20;

// The first line start at or after `offset`: the file's end, or a byte
// after a line feed. npos when none lies within the search distance, or a
// read failed (`failed` is then set).
std::size_t lineStartFrom(const TextReader& reader, std::size_t offset, std::size_t fileEnd, bool& failed)
{
    if (offset == 0 || offset >= fileEnd)
        return std::min(offset, fileEnd);
    char buffer[4096];
    std::size_t at = offset - 1; // a line starts at `offset` when the byte before it is a line feed
    while (at < fileEnd && at - (offset - 1) < kLineStartSearch) {
        const std::ptrdiff_t n = reader.readRaw(at, buffer, std::min(sizeof buffer, fileEnd - at));
        if (n < 0) {
            failed = true;
            return std::string::npos;
        }
        if (n == 0)
            return fileEnd;
        if (const void* lf = std::memchr(buffer, '\n', static_cast<std::size_t>(n)))
            return at + static_cast<std::size_t>(static_cast<const char*>(lf) - buffer) + 1;
        at += static_cast<std::size_t>(n);
    }
    return at >= fileEnd ? fileEnd : std::string::npos;
}

// Finds a piece's lines and reads them.
void readPieceOfFile(const TextReader& reader, std::size_t fileEnd, bool dos, EventFilter keep, Piece& piece)
{
    piece.start = lineStartFrom(reader, piece.from, fileEnd, piece.failed);
    piece.end = lineStartFrom(reader, piece.to, fileEnd, piece.failed);
    if (piece.failed)
        return;
    if (piece.start == std::string::npos || piece.end == std::string::npos) {
        piece.unbounded = true;
        return;
    }
    if (piece.end > piece.start) // else no line starts here: the piece before holds them
        piece.read = readPiece(reader, piece.start, piece.end, dos, keep);
    piece.failed = piece.read.lines.failed;
}

// Runs `work(i)` for i from `from` to `count` - 1, each on a thread of its
// own but the first, which runs on this one.
template <typename Work>
void onEachCore(std::size_t from, std::size_t count, const Work& work)
{
    std::vector<std::thread> threads;
    for (std::size_t i = from + 1; i < count; ++i)
        threads.emplace_back([&work, i] { work(i); });
    if (from < count)
        work(from);
    for (std::thread& t : threads)
        t.join();
}

// A filtered read of a long file, cut into one stretch a core, each read
// and parsed on its own; what it keeps, the line numbers and every message
// come out as from readInOrder. Only the kept events are held, so memory
// does not grow with the file. False when the lines of a stretch have no
// line feed near its end (a sparse file, say): the reader is then set to
// the start of those lines for readInOrder to go on with.
bool readInParallel(HWND owner, const std::string& caption, const std::string& path, Options& options,
                    EventFilter keep, TextReader& reader, ReadState& state, DataFileRead& read, unsigned cores)
{
    currentSeconds(); // the clock snapshot, taken before anyone else looks at it
    const std::size_t fileEnd = reader.fileSize();
    const bool dosAtStart = options.dosCompatibility != 0;
    std::vector<Piece> pieces(cores);
    for (unsigned i = 0; i < cores; ++i) {
        pieces[i].from = fileEnd * i / cores;
        pieces[i].to = fileEnd * (i + 1) / cores;
    }
    onEachCore(0, pieces.size(),
               [&](std::size_t i) { readPieceOfFile(reader, fileEnd, dosAtStart, keep, pieces[i]); });
    for (std::size_t i = 0; i < pieces.size() && !state.stopped; ++i) {
        Piece& piece = pieces[i];
        if (piece.unbounded) {
            // Its start is known: a search that fails for a piece's start
            // fails first for the end of the piece before.
            reader.seekTo(piece.start);
            return false;
        }
        // Pieces after the one that switched to the DOS format are read
        // again in it, as the file is read in order.
        const bool dos = options.dosCompatibility != 0;
        if (!piece.failed && piece.end > piece.start && piece.read.lines.dosAtStart != dos)
            onEachCore(i, pieces.size(), [&](std::size_t k) {
                if (!pieces[k].unbounded && pieces[k].end > pieces[k].start) {
                    pieces[k].read = readPiece(reader, pieces[k].start, pieces[k].end, dos, keep);
                    pieces[k].failed = pieces[k].read.lines.failed;
                }
            });
        try {
            for (const Event& event : piece.read.kept) {
                fsys::allocation();
                state.list.append(std::make_unique<Event>(event));
            }
        } catch (const std::bad_alloc&) {
            read.stoppedAtLine = state.lineNumber + 1;
            state.outOfMemory = state.stopped = true;
            return true;
        }
        if (!takeLines(piece.read.lines, owner, caption, path, options, state, read))
            return true;
        if (piece.failed) {
            // The lines before the failed read are in; the reader tells of the rest.
            reader.fail();
            return true;
        }
    }
    return true;
}

} // namespace

EventList readDataFile(HWND owner, const std::string& caption, const std::string& path, Options& options,
                       DataFileRead* outcome, EventFilter keep)
{
    DataFileRead ignored;
    DataFileRead& read = outcome != nullptr ? *outcome : ignored;
    read = DataFileRead{};
    ReadState state;
    TextReader reader;
    if (!reader.open(path)) {
        showError(owner, caption, "Error: unable to open %s", path);
        return std::move(state.list);
    }
    read.identity = reader.identity();
    try {
        // Room for as many events as the file could hold (an event line
        // takes at least 15 bytes), up to a bound: the size is only a hint,
        // and a sparse or huge file must not ask for more than the list
        // will ever need. Room that is never used is never touched.
        if (keep == nullptr)
            state.list.reserve(std::min<std::size_t>(reader.fileSize() / 15 + 1, kReservedEventsLimit));
    } catch (const std::bad_alloc&) {
        // Not even that: the list grows as lines come, as far as it can.
    }
    // A long file read for a few of its events goes faster on several cores.
    const unsigned cores = std::min(std::thread::hardware_concurrency(), 8u);
    const bool parallel = keep != nullptr && cores > 1 && reader.fileSize() >= kParallelReadSize;
    if (!parallel || !readInParallel(owner, caption, path, options, keep, reader, state, read, cores))
        if (!state.stopped && reader.ok())
            readInOrder(owner, caption, path, options, keep, reader, state, read);
    if (state.outOfMemory) {
        showError(owner, caption, "Error: not enough memory to read all of %s", path);
    } else if (!reader.ok()) {
        // The file vanished or failed mid-read: keep what was read, but say so.
        read.stoppedAtLine = state.lineNumber + 1;
        showError(owner, caption, "Error: unable to open %s", path);
    }
    if (state.switchedToDos)
        showMessage(owner, caption, kDosNotice);
    return std::move(state.list);
}

std::string dataFileHeader(bool dosCompatibility)
{
    std::string header = "# sec min hour day month year delay(sec) song message\n"
                         "#\n"
                         "# 1 day = 86400 seconds\n"
                         "#   default delay is 3 days or 259200 seconds\n"
                         "#\n"
                         "# sec:      0-59\n"
                         "# min:      0-59\n"
                         "# hour:     0-23\n"
                         "# day:      1-31 (maximum)\n"
                         "# month:    1-12\n"
                         "# year:     80-??  (Year is express as a 2 digit number since 1900)\n"
                         "#\n";
    if (!dosCompatibility) {
        header += "# Valid Songs:\n";
        for (int i = 0; i < kSongCount; ++i)
            header += formatText("#    %d - %s\n", i, songTable[i].name);
        header += "#\n";
    }
    header += "# A '*' in any field is substituted with the current day/time\n"
              "# The delay cannot be left out!\n"
              "# Fields can be separated by a space, comma, or tab\n"
              "#\n"
              "# Any line beginning with a '#' is interpreted as a comment\n"
              "#\n"
              "# sec min hour day mon year delay(sec) message\n";
    return header;
}

int writeDataFile(HWND owner, const std::string& caption, const std::string& path, const EventList& list,
                  const Options& options)
{
    if (options.backupDataFile) {
        const std::string backup = path + ".bak";
        if (!makeBackup(path, backup))
            showError(owner, caption, "Error:  Unable to create backup file %s", backup);
    }

    SafeFile file(path);
    if (!file.open()) {
        showError(owner, caption, "Error: unable to open %s to write data file", path);
        return 1;
    }

    const bool dos = options.dosCompatibility != 0;
    std::string out = dataFileHeader(dos);
    out.reserve(out.size() + static_cast<std::size_t>(list.count()) * 64);
    for (std::int32_t i = 0; i < list.count(); ++i) {
        const Event& event = list.at(i);
        if (options.eliminateExpired && isExpired(event.deadline))
            continue;
        const DateTime& d = event.deadline;
        appendField(out, d.sec);
        appendField(out, d.min);
        appendField(out, d.hour);
        appendField(out, d.day);
        // Months are stored one less than written, wrapping in 32 bits as the
        // reader does, so every stored month reads back as it was.
        appendField(out, d.month == kWildcard ? kWildcard
                                              : static_cast<std::int32_t>(static_cast<std::uint32_t>(d.month) + 1u));
        appendField(out, d.year);
        if (event.delay == 0xFFFFFFFFu)
            out.append("         *");
        else
            appendNumber(out, static_cast<std::int32_t>(event.delay), 8);
        if (!dos)
            appendNumber(out, event.song, 2);
        else if (event.song != 0)
            showMessage(owner, caption, kDosSongWarning);
        out.append("  ");
        // A line break inside a message would end its line early.
        std::string_view message = event.message;
        out.append(message.substr(0, message.find('\n')));
        out.push_back('\n');
    }

    if (!file.commit(out)) {
        showError(owner, caption, "Error: unable to write data file %s", path);
        return 1;
    }
    return 0;
}

} // namespace tw
