// SPDX-License-Identifier: MIT
#include "stretch_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace tw {
namespace {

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

} // namespace

bool readInStretches(ReadingContext& reading, unsigned threads)
{
    TextReader& reader = reading.reader;
    const EventFilter keep = reading.keep;
    currentSeconds(); // the clock snapshot, taken before anyone else looks at it
    const std::size_t fileEnd = reader.fileSize();
    const bool dosAtStart = reading.options.dosCompatibility != 0;
    std::vector<Piece> pieces(threads);
    for (unsigned i = 0; i < threads; ++i) {
        pieces[i].from = fileEnd * i / threads;
        pieces[i].to = fileEnd * (i + 1) / threads;
    }
    onEachCore(0, pieces.size(),
               [&](std::size_t i) { readPieceOfFile(reader, fileEnd, dosAtStart, keep, pieces[i]); });
    for (std::size_t i = 0; i < pieces.size() && !reading.stopped; ++i) {
        Piece& piece = pieces[i];
        if (piece.unbounded) {
            // Its start is known: a search that fails for a piece's start
            // fails first for the end of the piece before.
            reader.seekTo(piece.start);
            return false;
        }
        // Pieces after the one that switched to the DOS format are read
        // again in it, as the file is read in order.
        const bool dos = reading.options.dosCompatibility != 0;
        if (!piece.failed && piece.end > piece.start && piece.read.lines.dosAtStart != dos)
            onEachCore(i, pieces.size(), [&](std::size_t k) {
                if (!pieces[k].unbounded && pieces[k].end > pieces[k].start) {
                    pieces[k].read = readPiece(reader, pieces[k].start, pieces[k].end, dos, keep);
                    pieces[k].failed = pieces[k].read.lines.failed;
                }
            });
        try {
            for (const Event& event : piece.read.kept) {
                fsys::throwIfAllocationFaulted();
                reading.list.append(std::make_unique<Event>(event));
            }
        } catch (const std::bad_alloc&) {
            reading.read.stoppedAtLine = reading.lineNumber + 1;
            reading.outOfMemory = reading.stopped = true;
            return true;
        }
        if (!takeLines(piece.read.lines, reading))
            return true;
        if (piece.failed) {
            // The lines before the failed read are in; the reader tells of the rest.
            reader.fail();
            return true;
        }
    }
    return true;
}

} // namespace tw
