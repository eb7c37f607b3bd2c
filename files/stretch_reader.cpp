// SPDX-License-Identifier: MIT
#include "stretch_reader.h"

#include "processors.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tw {
namespace {

constexpr std::size_t kStretchReadSize = std::size_t{1} << 20;
constexpr unsigned kMostThreads = 8;

struct StretchSetting {
    std::size_t minimumSize = kStretchReadSize;
    unsigned threads = 0; // 0: one a usable processor
};

StretchSetting& setting()
{
    static StretchSetting instance;
    return instance;
}

// The events a stretch keeps before it leaves the rest of the file to a
// read in order: check mode keeps the due events, which are few.
constexpr std::size_t kKeptInStretch = 1024;

// One stretch of the file: the lines that start in [start, end), both line
// starts (or the file's end), read on a thread of its own.
struct Stretch {
    std::size_t start = 0, end = 0;
    TextReader reader;       // of the stretch alone
    LinesRead lines;
    std::vector<Event> kept; // in file order, up to kKeptInStretch
    bool shortened = false;  // the file ended before `end`
};

// Takes the storage a stretch is read with, so that reading it takes
// none: a thread of its own never calls the allocator. Throws
// std::bad_alloc when there is none.
void prepareStretch(const TextReader& file, Stretch& stretch)
{
    stretch.reader.openRange(file, stretch.start, stretch.end);
    stretch.kept.reserve(kKeptInStretch);
}

// Reads the stretch's lines as the reader of the whole file reads them,
// with the DOS format on or off at its start. Touches nothing shared but
// the file and the clock snapshot, which is taken.
void readStretch(const TextReader& file, bool dos, EventFilter keep, Stretch& stretch)
{
    stretch.kept.clear();
    Options options;
    options.dosCompatibility = dos ? 1 : 0;
    stretch.reader.openRange(file, stretch.start, stretch.end); // its storage is there already
    auto add = [&stretch](const Event& event) {
        if (stretch.kept.size() == stretch.kept.capacity())
            return false;
        stretch.kept.push_back(event);
        return true;
    };
    KeptEvents<decltype(add)> sink{keep, add, Event{}};
    stretch.lines = readLines(stretch.reader, options, sink);
    stretch.shortened = stretch.reader.shortened();
}

// How far past a stretch's end a line start is looked for; a file with no
// line feed for that long is read in order instead.
constexpr std::size_t kLineStartSearch = std::size_t{1} << 20;

// The first line start at or after `offset`, offset < fileEnd: the file's
// start or end, or a byte after a line feed. npos when none lies within
// the search distance, a read failed, or the file has become shorter.
std::size_t lineStartFrom(const TextReader& reader, std::size_t offset, std::size_t fileEnd)
{
    if (offset == 0)
        return 0;
    char buffer[4096];
    std::size_t at = offset - 1; // a line starts at `offset` when the byte before it is a line feed
    while (at < fileEnd && at - (offset - 1) < kLineStartSearch) {
        const std::size_t size = std::min(sizeof buffer, fileEnd - at);
        const std::ptrdiff_t n = reader.readRaw(at, buffer, size);
        if (n < 0 || static_cast<std::size_t>(n) < size)
            return std::string::npos;
        if (const void* lf = std::memchr(buffer, '\n', size))
            return at + static_cast<std::size_t>(static_cast<const char*>(lf) - buffer) + 1;
        at += size;
    }
    return at >= fileEnd ? fileEnd : std::string::npos;
}

// The stack of a reading thread: its frames are small, and a stack of the
// program's own is unmapped when the thread is joined, where the C
// library would keep one of its 8 MB stacks for later.
constexpr std::size_t kThreadStack = std::size_t{256} << 10;

// A thread that runs `work(index)` on a stack of its own.
template <typename Work>
class StackThread {
public:
    StackThread(const Work& work, std::size_t index) : work_(&work), index_(index) {}
    StackThread(const StackThread&) = delete;
    StackThread& operator=(const StackThread&) = delete;
    ~StackThread()
    {
        if (started_)
            pthread_join(thread_, nullptr);
        if (stack_ != MAP_FAILED)
            munmap(stack_, kThreadStack + guardSize());
    }

    // False when it cannot start: no memory for its stack, or no more
    // processes or threads allowed.
    bool start()
    {
        stack_ = mmap(nullptr, kThreadStack + guardSize(), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (stack_ == MAP_FAILED)
            return false;
        // The lowest page stays unmapped to the thread: an overflow faults.
        mprotect(stack_, guardSize(), PROT_NONE);
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0)
            return false;
        started_ = pthread_attr_setstack(&attr, static_cast<char*>(stack_) + guardSize(), kThreadStack) == 0 &&
                   pthread_create(&thread_, &attr, &StackThread::run, this) == 0;
        pthread_attr_destroy(&attr);
        return started_;
    }

private:
    static std::size_t guardSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
    static void* run(void* self)
    {
        auto* thread = static_cast<StackThread*>(self);
        (*thread->work_)(thread->index_);
        return nullptr;
    }

    const Work* work_;
    std::size_t index_;
    void* stack_ = MAP_FAILED;
    pthread_t thread_{};
    bool started_ = false;
};

// Runs `work(i)` for i from `from` to `count` - 1, each on a thread of its
// own but the first, which runs on this one, and so does every other for
// which no thread can be started (too many processes, no memory for a
// stack): fewer threads, down to this one alone.
template <typename Work>
void onThreads(std::size_t from, std::size_t count, const Work& work)
{
    // At most kMostThreads stretches, so no allocation here either.
    std::optional<StackThread<Work>> threads[kMostThreads];
    bool started[kMostThreads] = {};
    for (std::size_t i = from + 1; i < count; ++i)
        started[i - from] = threads[i - from].emplace(work, i).start();
    if (from < count)
        work(from);
    for (std::size_t i = from + 1; i < count; ++i)
        if (!started[i - from])
            work(i);
} // the threads are joined as they go

// True when a stretch read with the DOS format off gives what it gives
// with it on, as it must be read after an earlier stretch switched: its
// first data line switched the format (a DOS line reads alike either way),
// or it has no data line.
bool readsAlikeInDos(const LinesRead& lines)
{
    return lines.firstLineSwitched || (lines.dataLines == 0 && !lines.outOfMemory && !lines.full);
}

// Moves the stretch's kept events into the list; false, with the list as it
// was, when memory runs out.
bool takeEvents(Stretch& stretch, EventList& list)
{
    try {
        std::vector<std::unique_ptr<Event>> events;
        events.reserve(stretch.kept.size());
        for (const Event& event : stretch.kept) {
            fsys::throwIfAllocationFaulted();
            events.push_back(std::make_unique<Event>(event));
        }
        list.reserve(static_cast<std::size_t>(list.count()) + events.size());
        for (std::unique_ptr<Event>& event : events)
            list.append(std::move(event));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<Event>().swap(stretch.kept);
    return true;
}

} // namespace

unsigned stretchReadThreads(std::size_t size)
{
    if (size == 0 || size < setting().minimumSize)
        return 1;
    if (setting().threads != 0)
        return setting().threads;
    return std::min(usableProcessors(), kMostThreads);
}

void setStretchReadForTesting(std::size_t minimumSize, unsigned threads)
{
    setting() = {minimumSize, std::min(threads, kMostThreads)};
}

bool readInStretches(ReadingContext& reading, unsigned threads)
{
    threads = std::clamp(threads, 1u, kMostThreads);
    TextReader& reader = reading.reader;
    currentSeconds(); // the clock snapshot, taken before anyone else looks at it
    const std::size_t fileEnd = reader.fileSize();
    std::deque<Stretch> stretches;
    // Where a stretch whose end could not be found starts; the lines from
    // there on are read in order.
    std::size_t inOrderFrom = std::string::npos;
    try {
        // The stretches' bounds are found here, each once, so that
        // neighbours agree on them whatever the file does meanwhile.
        std::size_t start = 0;
        for (unsigned i = 1; i <= threads; ++i) {
            // The last stretch goes on to wherever the file ends, as a read
            // in order does when the file has grown since it was opened.
            const std::size_t end =
                i == threads ? std::string::npos : lineStartFrom(reader, fileEnd / threads * i, fileEnd);
            if (end == std::string::npos && i < threads) {
                inOrderFrom = start;
                break;
            }
            if (end > start) { // else no line starts in it: the stretch before holds them
                stretches.emplace_back();
                stretches.back().start = start;
                stretches.back().end = end;
                prepareStretch(reader, stretches.back());
            }
            start = std::max(start, end);
        }
    } catch (const std::bad_alloc&) {
        // Not even the stretches' buffers: one buffer reads it all in order.
        std::deque<Stretch>().swap(stretches);
        reader.seekTo(0);
        return false;
    }
    const bool dosAtStart = reading.options.dosCompatibility != 0;
    onThreads(0, stretches.size(),
              [&](std::size_t i) { readStretch(reader, dosAtStart, reading.keep, stretches[i]); });

    for (std::size_t i = 0; i < stretches.size(); ++i) {
        Stretch& stretch = stretches[i];
        // The stretches from one after a switch to the DOS format on are
        // read again in it, as the file is read in order.
        const bool dos = reading.options.dosCompatibility != 0;
        if (stretch.lines.dosAtStart != dos && !readsAlikeInDos(stretch.lines))
            onThreads(i, stretches.size(), [&](std::size_t k) {
                if (stretches[k].lines.dosAtStart != dos && !readsAlikeInDos(stretches[k].lines))
                    readStretch(reader, dos, reading.keep, stretches[k]);
            });
        if (stretch.lines.outOfMemory || stretch.lines.full || !takeEvents(stretch, reading.list)) {
            // Too many kept, or memory ran out: read in order from here, with
            // the memory of the stretches given back, as far as a read in
            // order gets.
            const std::size_t from = stretch.start;
            std::deque<Stretch>().swap(stretches);
            reader.seekTo(from);
            return false;
        }
        if (!takeLines(stretch.lines, reading))
            return true;
        if (stretch.lines.failed) {
            // The lines before the failed read are in; the reader tells of the rest.
            reader.fail();
            return true;
        }
        if (stretch.shortened)
            return true; // the file's end now, as a read in order would find it
    }
    if (inOrderFrom != std::string::npos) {
        reader.seekTo(inOrderFrom);
        return false;
    }
    return true;
}

} // namespace tw
