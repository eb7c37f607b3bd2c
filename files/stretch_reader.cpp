// SPDX-License-Identifier: MIT
#include "stretch_reader.h"

#include "processors.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tw {
namespace {

constexpr std::size_t kStretchReadSize = std::size_t{1} << 20;
constexpr unsigned kMostThreads = 8;
// A thread for every megabyte of the file at most: starting one, about
// 60 us on the thread that starts it and as long again before it runs,
// costs about what it saves on less.
constexpr std::size_t kBytesPerThread = std::size_t{1} << 20;

// The file is cut as it is read: each thread that is free claims the next
// stretch, which is shorter the less of the file is left, so that a thread
// that starts late or runs on a slower processor takes fewer and the
// threads end close together. A stretch is at least kLeastStretch bytes
// long, or a 64th of a file too short for that; there are at most
// kMostStretches, so the memory they take does not grow with the file.
constexpr std::size_t kLeastStretch = std::size_t{128} << 10;
constexpr unsigned kMostStretches = 64;

struct StretchSetting {
    std::size_t minimumSize = kStretchReadSize;
    unsigned threads = 0;   // 0: one a usable processor
    unsigned stretches = 0; // 0: cut as the file is read; else that many of one length
};

StretchSetting& setting()
{
    static StretchSetting instance;
    return instance;
}

// The events the stretches keep between them before the rest of the file
// is left to a read in order: check mode keeps the due events, which are
// few. Each stretch holds its share.
constexpr std::size_t kKeptInStretches = 8192;

static_assert(std::is_trivially_copyable_v<Event> && std::is_trivially_destructible_v<Event>,
              "kept events are copied into storage taken for them beforehand");

// One stretch of the file: the lines that start in [start, end), both line
// starts (or the file's end), read by one thread.
struct Stretch {
    std::size_t start = 0, end = 0;
    LinesRead lines;
    Event* kept = nullptr;  // in file order: `keptCount` of room for `keptRoom`
    std::size_t keptCount = 0, keptRoom = 0;
    bool shortened = false; // the file ended before `end`
};

// Reads the stretch's lines with `reader`, whose storage is taken, as the
// reader of the whole file reads them, with the DOS format on or off at
// its start. Touches nothing shared but the file and the clock snapshot,
// which is taken, and allocates nothing.
void readStretch(const TextReader& file, bool dos, EventFilter keep, TextReader& reader, Stretch& stretch)
{
    stretch.keptCount = 0;
    Options options;
    options.dosCompatibility = dos ? 1 : 0;
    reader.openRange(file, stretch.start, stretch.end); // its storage is there already
    auto add = [&stretch](const Event& event) {
        if (stretch.keptCount == stretch.keptRoom)
            return false;
        std::construct_at(stretch.kept + stretch.keptCount++, event);
        return true;
    };
    KeptEvents<decltype(add)> sink{keep, add, Event{}};
    stretch.lines = readLines(reader, options, sink);
    stretch.shortened = reader.shortened();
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

// Where the search for the line start that ends stretch i of `count` of one
// length in a file of `size` bytes begins.
std::size_t boundary(std::size_t size, unsigned i, unsigned count)
{
    return size / count * i + size % count * i / count;
}

// The stretches of a file, cut as the threads claim them: each claim takes
// the lines from where the last stretch ended to the first line start at
// or after a target, found there and then, once, so that neighbours agree
// on their bound whatever the file does meanwhile. Where the stretches end
// depends on the file alone, not on which thread claims or when.
class Cursor {
public:
    // `even`: `slots` stretches of one length; else shrinking ones, up to
    // `slots`, for `threads` threads. Each claimed stretch is set in
    // `stretches`, which has room for `slots`.
    Cursor(const TextReader& file, Stretch* stretches, std::size_t slots, bool even, unsigned threads)
        : file_(file), fileEnd_(file.fileSize()), stretches_(stretches), slots_(slots), even_(even),
          threads_(threads)
    {
    }

    // The stretch to read next, or npos when the file is all claimed, or
    // when the end of the next stretch could not be found.
    std::size_t claim()
    {
        const std::lock_guard<std::mutex> hold(lock_);
        while (!done_) {
            const std::size_t target = nextTarget();
            if (target != std::string::npos && target <= at_)
                continue; // the stretch before reaches past it: no line starts before the target
            // The last stretch goes on to wherever the file ends, as a read
            // in order does when the file has grown since it was opened.
            const std::size_t end = target == std::string::npos ? target : lineStartFrom(file_, target, fileEnd_);
            if (end == std::string::npos && target != std::string::npos) {
                inOrderFrom_ = at_;
                done_ = true;
                break;
            }
            Stretch& stretch = stretches_[claimed_];
            stretch.start = at_;
            stretch.end = end;
            at_ = end;
            done_ = end == std::string::npos;
            return claimed_++;
        }
        return std::string::npos;
    }

    // The stretches claimed, from the first; once every thread is done.
    std::size_t claimed() const { return claimed_; }
    // Where a read in order takes over, or npos when the stretches reach the file's end.
    std::size_t inOrderFrom() const { return inOrderFrom_; }

private:
    // Where the search for the end of the stretch claimed now begins, or
    // npos when it takes the rest of the file.
    std::size_t nextTarget()
    {
        if (claimed_ + 1 >= slots_ || (even_ && targets_ + 1 >= slots_))
            return std::string::npos;
        if (even_)
            return boundary(fileEnd_, static_cast<unsigned>(++targets_), static_cast<unsigned>(slots_));
        const std::size_t left = fileEnd_ - target_;
        // Each thread's share of what is left, halved, and no more stretches than there is room for.
        const std::size_t least = std::min(kLeastStretch, std::max<std::size_t>(fileEnd_ / 64, 1));
        const std::size_t step = std::max({least, left / (2 * threads_), left / (slots_ - claimed_)});
        if (step >= left)
            return std::string::npos;
        target_ += step;
        return target_;
    }

    std::mutex lock_;
    const TextReader& file_;
    const std::size_t fileEnd_;
    Stretch* const stretches_;
    const std::size_t slots_;
    const bool even_;
    const unsigned threads_;
    std::size_t claimed_ = 0;
    std::size_t at_ = 0;     // where the next stretch starts
    std::size_t target_ = 0; // the last target
    std::size_t targets_ = 0;
    std::size_t inOrderFrom_ = std::string::npos;
    bool done_ = false;
};

// The stack of a reading thread: its frames are small.
constexpr std::size_t kThreadStack = std::size_t{256} << 10;

// One of the reading threads, kept from one read to the next with its
// stack. A read waits for the threads that have started on their work,
// and lets go of those that have not by the time it is done: such a
// thread runs whenever the system gets to it, finds it was let go and
// ends, touching nothing but its slot. Its slot and stack are taken again
// once it has ended; no read waits for a thread to end.
struct CrewSlot {
    enum State : int { kFree, kWaiting, kRunning, kDone, kLetGo };
    std::atomic<int> state{kFree};
    bool joinable = false; // a thread was started here and has not been joined
    pthread_t thread{};
    char* stack = nullptr;
    void (*call)(const void* work, std::size_t index) = nullptr;
    const void* work = nullptr;
    std::size_t index = 0;
    cpu_set_t widenTo; // the affinity it goes on with, when `widen`
    bool widen = false;

    // True when the slot may take a thread: none was started, or it has
    // ended.
    bool ready()
    {
        if (!joinable)
            return true;
        // A thread that was let go may not have run yet; one that is done
        // is on its way out.
        if (state.load(std::memory_order_acquire) == kLetGo ? pthread_tryjoin_np(thread, nullptr) != 0
                                                               : pthread_join(thread, nullptr) != 0)
            return false;
        joinable = false;
        state.store(kFree, std::memory_order_relaxed);
        return true;
    }

    static void* run(void* self)
    {
        CrewSlot& slot = *static_cast<CrewSlot*>(self);
        int waiting = kWaiting;
        if (!slot.state.compare_exchange_strong(waiting, kRunning, std::memory_order_acq_rel))
            return nullptr; // let go: the read is over
        // Started away from its creator, it may go on wherever the process may.
        if (slot.widen)
            sched_setaffinity(0, sizeof slot.widenTo, &slot.widenTo);
        slot.call(slot.work, slot.index);
        slot.state.store(kDone, std::memory_order_release); // the last it touches of the read
        return nullptr;
    }

    // Starts the thread, on one of the processors of `startOn` (null: where
    // the system puts it); where the system puts it when that is refused.
    // False when it cannot start: no more processes or threads allowed.
    bool start(const cpu_set_t* startOn)
    {
        state.store(kWaiting, std::memory_order_relaxed);
        widen = startOn != nullptr;
        if ((widen && create(startOn)) || create(nullptr)) {
            joinable = true;
            return true;
        }
        state.store(kFree, std::memory_order_relaxed);
        return false;
    }

private:
    bool create(const cpu_set_t* on)
    {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0)
            return false;
        const bool started = pthread_attr_setstack(&attr, stack, kThreadStack) == 0 &&
                             (on == nullptr || pthread_attr_setaffinity_np(&attr, sizeof *on, on) == 0) &&
                             pthread_create(&thread, &attr, &CrewSlot::run, this) == 0;
        pthread_attr_destroy(&attr);
        if (!started)
            widen = false;
        return started;
    }
};

// The reading threads' slots, with their stacks, each mapped when it is
// first needed above an unmapped page, so that an overflow faults, and
// kept from one read to the next unless memory is short.
struct CrewSlots {
    std::mutex lock; // held by the read that uses the slots
    CrewSlot slots[kMostThreads - 1];
};

std::size_t pageSize()
{
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

CrewSlots& crewSlots()
{
    static CrewSlots* const instance = [] {
        static CrewSlots slots;
        // A child process has none of its parent's threads.
        pthread_atfork(nullptr, nullptr, [] {
            CrewSlots& inChild = crewSlots();
            new (&inChild.lock) std::mutex;
            for (CrewSlot& slot : inChild.slots) {
                slot.joinable = false;
                slot.state.store(CrewSlot::kFree, std::memory_order_relaxed);
            }
        });
        return &slots;
    }();
    return *instance;
}

// Threads that run `work(1)` to `work(count - 1)`, started away from the
// creator's processor; when the crew goes, it waits for those that have
// started and lets go of the others. One that cannot be started (too many
// processes, no memory for the stacks, another read on threads going on)
// does not run, so the work must be shared out by what each claims, not
// by the index. Allocates nothing on the threads.
template <typename Work>
class Crew {
public:
    Crew(const Work& work, unsigned count) : slots_(crewSlots()), hold_(slots_.lock, std::try_to_lock)
    {
        count = std::min(count, kMostThreads);
        if (!hold_.owns_lock() || count < 2 || !mapStacks(count - 1))
            return;
        const ThreadPlacement placement = threadPlacement();
        std::size_t index = 1;
        for (CrewSlot& slot : slots_.slots) {
            if (index >= count)
                break;
            if (!slot.ready() || slot.stack == nullptr)
                continue;
            slot.call = [](const void* w, std::size_t i) { (*static_cast<const Work*>(w))(i); };
            slot.work = &work;
            slot.index = index;
            slot.widenTo = placement.allowed;
            if (slot.start(placement.startOn()))
                started_[index++] = &slot;
        }
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew()
    {
        for (CrewSlot* slot : started_) {
            if (slot == nullptr)
                continue;
            int waiting = CrewSlot::kWaiting;
            if (slot->state.compare_exchange_strong(waiting, CrewSlot::kLetGo, std::memory_order_acq_rel))
                continue; // it never started: its work is done
            while (slot->state.load(std::memory_order_acquire) != CrewSlot::kDone)
                sched_yield();
        }
    }

private:
    // Maps the stacks of the first `count` slots that may take a thread,
    // before any of them runs: mapping memory while the others fault in
    // their buffers would hold them up. False when none could be mapped.
    bool mapStacks(unsigned count)
    {
        CrewSlot* unmapped[kMostThreads];
        unsigned ready = 0, missing = 0;
        for (CrewSlot& slot : slots_.slots) {
            if (ready == count)
                break;
            if (!slot.ready())
                continue;
            if (slot.stack == nullptr)
                unmapped[missing++] = &slot;
            ++ready;
        }
        // The missing stacks in one mapping, each above a page of its own
        // left unmapped to the thread; a slot's stack is given back alone.
        const std::size_t each = kThreadStack + pageSize();
        void* stacks = missing == 0 ? MAP_FAILED
                                    : mmap(nullptr, each * missing, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (stacks == MAP_FAILED)
            return ready > missing;
        for (unsigned i = 0; i < missing; ++i) {
            char* const below = static_cast<char*>(stacks) + each * i;
            mprotect(below, pageSize(), PROT_NONE);
            unmapped[i]->stack = below + pageSize();
        }
        return ready > 0;
    }

    CrewSlots& slots_;
    std::unique_lock<std::mutex> hold_;
    CrewSlot* started_[kMostThreads] = {};
};

// Gives back the stacks of the threads that have ended, for a read in
// order that goes on to run short of memory as it would have alone.
void releaseStacks()
{
    CrewSlots& slots = crewSlots();
    const std::unique_lock<std::mutex> hold(slots.lock, std::try_to_lock);
    if (!hold.owns_lock())
        return;
    for (CrewSlot& slot : slots.slots)
        if (slot.stack != nullptr && slot.ready()) {
            munmap(slot.stack - pageSize(), kThreadStack + pageSize());
            slot.stack = nullptr;
        }
}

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
bool takeEvents(const Stretch& stretch, EventList& list)
{
    try {
        std::vector<std::unique_ptr<Event>> events;
        events.reserve(stretch.keptCount);
        for (std::size_t i = 0; i < stretch.keptCount; ++i) {
            fsys::throwIfAllocationFaulted();
            events.push_back(std::make_unique<Event>(stretch.kept[i]));
        }
        list.reserve(static_cast<std::size_t>(list.count()) + events.size());
        for (std::unique_ptr<Event>& event : events)
            list.append(std::move(event));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

unsigned stretchReadThreads(std::size_t size)
{
    if (size == 0 || size < setting().minimumSize)
        return 1;
    if (setting().threads != 0)
        return setting().threads;
    const std::size_t most = size / kBytesPerThread;
    if (most < 2)
        return 1; // nor are the processors looked up
    return static_cast<unsigned>(std::min<std::size_t>({usableProcessors(), kMostThreads, most}));
}

void setStretchReadForTesting(std::size_t minimumSize, unsigned threads, unsigned stretches)
{
    setting() = {minimumSize, std::min(threads, kMostThreads), std::min(stretches, kMostStretches)};
}

bool readInStretches(ReadingContext& reading, unsigned threads)
{
    threads = std::clamp(threads, 1u, kMostThreads);
    TextReader& reader = reading.reader;
    currentSeconds(); // the clock snapshot, taken before anyone else looks at it
    const bool even = setting().stretches != 0;
    const std::size_t slots = even ? std::max(setting().stretches, threads) : kMostStretches;
    const std::size_t keptEach = std::max<std::size_t>(kKeptInStretches / slots, 1);
    std::vector<Stretch> stretches;
    // Room for the kept events of every stretch, taken at once; only what
    // is kept is ever touched.
    std::unique_ptr<Event, void (*)(Event*)> keptRoom(nullptr, [](Event* events) {
        std::allocator<Event>().deallocate(events, kKeptInStretches);
    });
    // One reader a thread, used for every stretch its thread claims.
    TextReader readers[kMostThreads];
    unsigned crew = 0; // the threads with a reader
    try {
        stretches.resize(slots);
        keptRoom.reset(std::allocator<Event>().allocate(kKeptInStretches));
        for (std::size_t i = 0; i < slots; ++i) {
            stretches[i].kept = keptRoom.get() + i * keptEach;
            stretches[i].keptRoom = keptEach;
        }
        for (; crew < threads; ++crew)
            readers[crew].openRange(reader, 0, 0);
    } catch (const std::bad_alloc&) {
        // Fewer threads, down to this one alone.
    }
    if (!keptRoom || crew == 0) {
        // Not even the stretches' storage: one buffer reads it all in order.
        reader.seekTo(0);
        return false;
    }
    const bool dosAtStart = reading.options.dosCompatibility != 0;
    const EventFilter keep = reading.keep;
    Cursor cursor(reader, stretches.data(), slots, even, crew);
    {
        auto work = [&](std::size_t thread) {
            for (std::size_t i; (i = cursor.claim()) != std::string::npos;)
                readStretch(reader, dosAtStart, keep, readers[thread], stretches[i]);
        };
        const Crew<decltype(work)> others(work, crew);
        work(0);
    } // every thread that started is done here
    const std::size_t claimed = cursor.claimed();

    for (std::size_t i = 0; i < claimed; ++i) {
        Stretch& stretch = stretches[i];
        // The stretches from one after a switch to the DOS format on are
        // read again in it, as the file is read in order.
        const bool dos = reading.options.dosCompatibility != 0;
        if (stretch.lines.dosAtStart != dos && !readsAlikeInDos(stretch.lines)) {
            std::size_t again[kMostStretches];
            std::size_t agains = 0;
            for (std::size_t k = i; k < claimed; ++k)
                if (stretches[k].lines.dosAtStart != dos && !readsAlikeInDos(stretches[k].lines))
                    again[agains++] = k;
            std::atomic<std::size_t> next{0};
            auto work = [&](std::size_t thread) {
                for (std::size_t j; (j = next.fetch_add(1, std::memory_order_relaxed)) < agains;)
                    readStretch(reader, dos, keep, readers[thread], stretches[again[j]]);
            };
            const Crew<decltype(work)> others(work, static_cast<unsigned>(std::min<std::size_t>(crew, agains)));
            work(0);
        }
        if (stretch.lines.outOfMemory || stretch.lines.full || !takeEvents(stretch, reading.list)) {
            // Too many kept, or memory ran out: read in order from here, with
            // the memory of the stretches given back, as far as a read in
            // order gets.
            const std::size_t from = stretch.start;
            keptRoom.reset();
            std::vector<Stretch>().swap(stretches);
            releaseStacks();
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
    if (cursor.inOrderFrom() != std::string::npos) {
        releaseStacks();
        reader.seekTo(cursor.inOrderFrom());
        return false;
    }
    return true;
}

} // namespace tw
