// SPDX-License-Identifier: MIT
// A filtered read of a long file on several threads, one stretch each,
// against the read in order of the same file: whatever fails, whatever the
// limits and whatever the file does meanwhile, the same events, the same
// boxes and the same place where reading stopped.

#include "files/data_file.h"
#include "files/file_calls.h"
#include "files/stretch_reader.h"

#include "platform/address_sanitizer.h"

#include "files_test_support.h"
#include "support/in_child.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using filestest::describe;
using filestest::kCaption;
using filestest::kOwner;

// How a file is cut: on so many threads, into so many stretches of one
// length (0: cut as the threads claim them, shorter as less is left).
struct Cut {
    unsigned threads, stretches;
    const char* name;
};
const Cut kInOrder{1, 1, "in order"};
const Cut kFour{4, 4, "4 threads, 4 stretches"};
// Every stretch end of kFour is one of these too.
const Cut kCuts[] = {kFour, {2, 8, "2 threads, 8 stretches"}, {3, 0, "3 threads, stretches cut as claimed"}};

// While alive, files of any size are read as `cut` says.
class Stretches {
public:
    explicit Stretches(const Cut& cut) { tw::setStretchReadForTesting(0, cut.threads, cut.stretches); }
    ~Stretches() { tw::setStretchReadForTesting(std::size_t{1} << 20, 0, 0); }
    Stretches(const Stretches&) = delete;
    Stretches& operator=(const Stretches&) = delete;
};

// What a read gave, as text, so that a child can print it.
std::string outcome(const tw::EventList& list, const std::vector<std::string>& boxes, const tw::DataFileRead& read,
                    const tw::Options& options, bool withEvents = true)
{
    std::string out = "events " + std::to_string(list.count()) + "\n";
    // Many events, in a child short of memory, are told apart by a checksum.
    std::size_t checksum = 0;
    for (std::int32_t i = 0; i < list.count(); ++i) {
        if (withEvents)
            out += describe(list.at(i)) + "\n";
        else
            checksum = checksum * 1000003 ^ std::hash<std::string>{}(describe(list.at(i)));
    }
    if (!withEvents)
        out += "checksum " + std::to_string(checksum) + "\n";
    for (const std::string& box : boxes)
        out += "box " + box + "\n";
    return out + "stopped " + std::to_string(read.stoppedAtLine) + " dos " +
           std::to_string(options.dosCompatibility) + "\n";
}

// Few enough that each stretch holds its events, as check mode keeps the
// few that are due.
bool onThe7th(const tw::Event& e)
{
    return e.deadline.day == 7;
}

// Reads `path` for the events `keep` accepts, cut as `cut` says.
std::string readIn(const Cut& cut, const std::string& path, tw::EventFilter keep = onThe7th, bool withEvents = true)
{
    Stretches setting(cut);
    twtest::Recorder recorder;
    tw::Options options;
    tw::DataFileRead read;
    const tw::EventList list = tw::readDataFile(kOwner, kCaption, path, options, &read, keep);
    return outcome(list, recorder.texts(), read, options, withEvents);
}

// Event line n: its day 1 + n % 28, its song n % 12, its message "event n".
std::string eventLine(int n, bool dos = false)
{
    return "  0  0  9  " + std::to_string(1 + n % 28) + "  1  94  3600  " + (dos ? "" : std::to_string(n % 12) + "  ") +
           "event " + std::to_string(n) + "\n";
}

std::string eventLines(int from, int count, bool dos = false)
{
    std::string out;
    for (int n = from; n < from + count; ++n)
        out += eventLine(n, dos);
    return out;
}

// The kept lines of `file` that end before `offset`.
int keptBefore(const std::string& file, std::size_t offset)
{
    int kept = 0;
    for (std::size_t start = 0, end; (end = file.find('\n', start)) < offset; start = end + 1) {
        std::istringstream fields(file.substr(start, end - start));
        int sec, min, hour, day;
        if (file[start] != '#' && fields >> sec >> min >> hour >> day && day == 7)
            ++kept;
    }
    return kept;
}

// A bad block of 4 KB at `at`: a read that starts on it fails, one that
// runs into it stops short before it, as the system reads a failing disk.
void badBlockAt(std::size_t at)
{
    const off_t from = static_cast<off_t>(at), to = from + 4096;
    tw::fsys::setReadLimitHook([from, to](off_t offset, std::size_t size) -> ssize_t {
        if (offset >= from && offset < to)
            return -1;
        if (offset < from && offset + static_cast<off_t>(size) > from)
            return static_cast<ssize_t>(from - offset);
        return static_cast<ssize_t>(size);
    });
}

// The first line start at or after `offset`.
std::size_t lineStartAfter(const std::string& file, std::size_t offset)
{
    return offset == 0 ? 0 : file.find('\n', offset - 1) + 1;
}

TEST(StretchRead, AReadErrorKeepsEveryEventBeforeTheBadBlock)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    twtest::TempDir dir;
    const std::string path = dir.file("tickwise.dat");
    const std::string plain = eventLines(0, 6000);
    const std::string dos = eventLines(0, 700) + eventLine(700, true) + eventLines(701, 5299);
    // Four stretches: their ends are looked for from a quarter, half and
    // three quarters of the file on.
    const std::size_t half = plain.size() / 4 * 2;
    struct Case {
        const char* why;
        const std::string& file;
        std::size_t badBlock;
    } cases[] = {
        {"in the first stretch", plain, plain.size() / 10},
        {"in the middle of the third stretch", plain, plain.size() * 5 / 8},
        {"where the second stretch's end is looked for", plain, half - 1},
        {"on the first line of the third stretch", plain, lineStartAfter(plain, half)},
        {"in the last stretch", plain, plain.size() * 15 / 16},
        {"a DOS line in the first stretch, the bad block on the third's first line", dos,
         lineStartAfter(dos, dos.size() / 4 * 2)},
        {"a DOS line in the first stretch, the bad block in the middle of the third", dos, dos.size() * 5 / 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        twtest::writeFile(path, c.file);
        badBlockAt(c.badBlock);
        const std::string inOrder = readIn(kInOrder, path);
        for (const Cut& cut : kCuts)
            EXPECT_EQ(readIn(cut, path), inOrder) << cut.name;
        tw::fsys::setReadLimitHook({});
        EXPECT_EQ(inOrder.substr(0, inOrder.find('\n')), "events " + std::to_string(keptBefore(c.file, c.badBlock)));
        EXPECT_NE(inOrder.find("box Error: unable to open " + path + "\n"), std::string::npos) << inOrder;
    }
}

// A DOS file read in stretches is parsed once, not once in the format the
// read started with and again in the DOS format: a stretch whose first
// line switched reads alike in both.
TEST(StretchRead, ADosFileIsReadOnce)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    twtest::TempDir dir;
    const std::string path = dir.file("tickwise.dat");
    twtest::writeFile(path, eventLines(0, 30000, true));
    std::atomic<int> reads = 0;
    tw::fsys::setFaultHook([&reads](tw::fsys::Call call) {
        if (call == tw::fsys::Call::Read)
            ++reads;
        return 0;
    });
    const std::string inOrder = readIn(kInOrder, path);
    const int inOrderReads = reads.exchange(0);
    const std::string inStretches = readIn(kFour, path);
    const int stretchReads = reads.load();
    tw::fsys::setFaultHook({});
    EXPECT_EQ(inStretches, inOrder);
    EXPECT_NE(inOrder.find("box Datafile appears to be from a DOS version."), std::string::npos);
    // The same blocks, each stretch's last one partly and its end, and the
    // searches for the stretches' ends; a second pass would take as many again.
    EXPECT_LE(stretchReads, inOrderReads + 4 * 3) << "in order " << inOrderReads;
}

// The threads of a read share the stretches out by what each claims, and
// each goes on with the whole affinity of the process, though it was
// started away from its creator's processor: here the thread that starts
// the others waits in its first read of a stretch until another has read.
// A DOS line halfway has the stretches after it read again, on threads
// started anew.
TEST(StretchRead, ThreadsShareTheStretchesWithTheWholeAffinity)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    twtest::TempDir dir;
    const std::string path = dir.file("tickwise.dat");
    twtest::writeFile(path, eventLines(0, 20000) + eventLine(20000, true) + eventLines(20001, 19999));
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const std::string inOrder = readIn(kInOrder, path);
    for (const Cut& cut : {Cut{2, 8, "2 threads, 8 stretches"}, Cut{4, 0, "4 threads, stretches cut as claimed"}}) {
        const pid_t first = gettid();
        std::atomic<int> othersReads = 0, narrowReads = 0;
        std::atomic<bool> waitedInVain = false;
        tw::fsys::setReadLimitHook([&](off_t, std::size_t size) -> ssize_t {
            if (gettid() != first) {
                cpu_set_t mine;
                CPU_ZERO(&mine);
                if (sched_getaffinity(0, sizeof mine, &mine) != 0 || !CPU_EQUAL(&mine, &all))
                    ++narrowReads;
                ++othersReads;
            } else if (size > 4096 && othersReads == 0 && !waitedInVain) {
                // A read of a stretch, not a search for a stretch's end.
                for (int i = 0; i < 10000 && othersReads == 0; ++i)
                    usleep(1000);
                waitedInVain = othersReads == 0;
            }
            return static_cast<ssize_t>(size);
        });
        const std::string inStretches = readIn(cut, path);
        tw::fsys::setReadLimitHook({});
        EXPECT_EQ(inStretches, inOrder) << cut.name;
        EXPECT_FALSE(waitedInVain) << cut.name << ": no other thread read for 10 s";
        EXPECT_GT(othersReads, 0) << cut.name;
        EXPECT_EQ(narrowReads, 0) << cut.name << ": reads on a thread held to fewer processors";
    }
    EXPECT_NE(inOrder.find("box Datafile appears to be from a DOS version."), std::string::npos);
}

// Read after read on one processor with more threads than it can run at
// once, most threads start after the read that started them is done and
// are let go, or start while the next read is going on; none of them may
// touch a read other than its own, nor take a slot or stack still in use.
TEST(StretchRead, ThreadsThatStartLateTouchNoOtherRead)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    twtest::TempDir dir;
    const std::string path = dir.file("tickwise.dat");
    twtest::writeFile(path, eventLines(0, 3000) + eventLine(3000, true) + eventLines(3001, 2999));
    const std::string inOrder = readIn(kInOrder, path);
    const twtest::ChildResult child = twtest::runInChild([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            return 2;
        for (int i = 0; i < 200; ++i) {
            const Cut cut = i % 2 == 0 ? Cut{8, 16, "8 threads, 16 stretches"} : Cut{8, 0, "8 threads, cut as claimed"};
            const std::string read = readIn(cut, path);
            if (read != inOrder) {
                std::printf("read %d, %s:\n%s", i, cut.name, read.c_str());
                return 1;
            }
        }
        return 0;
    });
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
}

// A file cut short and written again while it is read (a sync tool, an
// editor saving in place) gives what a read in order gives: the events up
// to where it was cut, with no gap. The reads of the file from `cut` up to
// `wholeFrom` find it cut there, as a stretch read while it was short does;
// those from `wholeFrom` on find it whole again, as a stretch read later.
// The searches for the stretches' ends came before the cut, and find it
// whole.
TEST(StretchRead, AFileCutShortWhileReadGivesTheEventsUpToTheCut)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    twtest::TempDir dir;
    const std::string path = dir.file("tickwise.dat");
    const std::string file = eventLines(0, 20000);
    twtest::writeFile(path, file);
    const std::size_t quarter = file.size() / 4;
    struct Case {
        const char* why;
        std::size_t cut, wholeFrom;
    } cases[] = {
        {"cut inside the second stretch, whole for the fourth", lineStartAfter(file, quarter * 3 / 2), quarter * 3},
        {"cut where the third stretch starts, whole for the fourth", lineStartAfter(file, quarter * 2), quarter * 3},
        {"cut inside the first stretch, whole for the third", lineStartAfter(file, quarter / 2), quarter * 2},
        {"cut in the middle of a line", quarter * 3 / 2 + 7, quarter * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const off_t cut = static_cast<off_t>(c.cut), wholeFrom = static_cast<off_t>(c.wholeFrom);
        auto readCut = [&](const Cut& how) {
            // Where the searches for the ends of stretches of one length start.
            std::vector<off_t> searches;
            for (unsigned i = 1; i < how.stretches; ++i)
                searches.push_back(static_cast<off_t>(file.size() / how.stretches * i +
                                                      file.size() % how.stretches * i / how.stretches - 1));
            tw::fsys::setReadLimitHook([&](off_t offset, std::size_t size) -> ssize_t {
                const bool search = std::find(searches.begin(), searches.end(), offset) != searches.end();
                if (search || offset >= wholeFrom || offset + static_cast<off_t>(size) <= cut)
                    return static_cast<ssize_t>(size);
                return offset < cut ? static_cast<ssize_t>(cut - offset) : 0;
            });
            const std::string out = readIn(how, path);
            tw::fsys::setReadLimitHook({});
            return out;
        };
        const std::string inOrder = readCut(kInOrder);
        // Stretches of one length: where their ends are looked for is known here.
        for (const Cut& how : kCuts) {
            if (how.stretches != 0) {
                EXPECT_EQ(readCut(how), inOrder) << how.name;
            }
        }
        EXPECT_EQ(inOrder.substr(0, inOrder.find('\n')), "events " + std::to_string(keptBefore(file, c.cut + 1)));
    }
}

#if !TICKWISE_ADDRESS_SANITIZER
// The address space in use by this process, in bytes.
std::size_t addressSpace()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Prints what `read` gives, for a child: 0, or 5 when it throws, which
// must not reach the test framework's copy in the child.
int printed(const std::function<std::string()>& read)
{
    try {
        std::fputs(read().c_str(), stdout);
        return 0;
    } catch (...) {
        return 5;
    }
}

bool threadsStart()
{
    pthread_t thread;
    if (pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0)
        return false;
    pthread_join(thread, nullptr);
    return true;
}

// Under limits that leave no room for threads, or little for memory, the
// read goes on with fewer threads, down to a read in order, and gives what
// a read in order gives under the same limit; it never ends the program.
TEST(StretchRead, LimitsGiveWhatAReadInOrderGives)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    twtest::TempDir dir;
    const std::string path = dir.file("tickwise.dat");
    twtest::writeFile(path, eventLines(0, 40000));
    struct Case {
        const char* why;
        std::size_t addressSpaceLeft; // 0: no limit
        bool noThreads;               // no thread may be started
    } cases[] = {
        {"no process or thread may be started", 0, true},
        {"the address space leaves 256 KB", 256 << 10, false},
        {"the address space leaves 1 MB", 1 << 20, false},
        {"the address space leaves 4 MB", 4 << 20, false},
        {"the address space leaves 16 MB", 16 << 20, false},
    };
    chmod(dir.path().c_str(), 0755); // for the child that gives up root to be limited
    chmod(path.c_str(), 0644);
    for (const Case& c : cases) {
        auto readUnderLimit = [&](const Cut& cut) {
            return twtest::runInChild([&] {
                if (c.noThreads) {
                    // Root is not held to the limit on processes: be somebody else.
                    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                        return 3;
                    const rlimit none{0, 0};
                    if (setrlimit(RLIMIT_NPROC, &none) != 0)
                        return 2;
                    if (threadsStart())
                        return 4;
                }
                if (c.addressSpaceLeft != 0) {
                    const rlimit limit{addressSpace() + c.addressSpaceLeft, RLIM_INFINITY};
                    if (setrlimit(RLIMIT_AS, &limit) != 0)
                        return 2;
                }
                return printed([&] { return readIn(cut, path, onThe7th, false); });
            });
        };
        const twtest::ChildResult inOrder = readUnderLimit(kInOrder);
        if (inOrder.exitCode == 3 || inOrder.exitCode == 4) {
            ADD_FAILURE() << c.why << ": the child could not be kept from starting threads";
            continue;
        }
        ASSERT_EQ(inOrder.exitCode, 0) << c.why << ": " << inOrder.err;
        for (const Cut& cut : kCuts) {
            const twtest::ChildResult inStretches = readUnderLimit(cut);
            EXPECT_EQ(inStretches.exitCode, 0) << c.why << ", " << cut.name << ": " << inStretches.err;
            EXPECT_EQ(inStretches.out, inOrder.out) << c.why << ", " << cut.name;
        }
    }
    // Without a limit, for comparison: every event of the 7th, no box.
    EXPECT_EQ(readIn(kFour, path), readIn(kInOrder, path));
}

// Many kept events fill memory as a read in order fills it: at a limit
// where a read in order keeps them all, so does the read in stretches, and
// at one where it runs out, the read in stretches keeps as many.
TEST(StretchRead, ManyKeptEventsFitAsInOrder)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    twtest::TempDir dir;
    const std::string path = dir.file("tickwise.dat");
    {
        std::string file;
        for (int i = 0; i < 400000; ++i)
            file += "0 0 9 1 1 94 3600 0 x\n";
        twtest::writeFile(path, file);
    }
    const tw::EventFilter everyEvent = [](const tw::Event&) { return true; };
    for (std::size_t room : {std::size_t{160} << 20, std::size_t{40} << 20}) {
        auto readUnderLimit = [&](const Cut& cut) {
            return twtest::runInChild([&] {
                const rlimit limit{addressSpace() + room, RLIM_INFINITY};
                if (setrlimit(RLIMIT_AS, &limit) != 0)
                    return 2;
                return printed([&] { return readIn(cut, path, everyEvent, false); });
            });
        };
        const twtest::ChildResult inOrder = readUnderLimit(kInOrder);
        ASSERT_EQ(inOrder.exitCode, 0) << inOrder.err;
        for (const Cut& cut : kCuts) {
            const twtest::ChildResult inStretches = readUnderLimit(cut);
            EXPECT_EQ(inStretches.exitCode, 0) << cut.name << ": " << inStretches.err;
            EXPECT_EQ(inStretches.out, inOrder.out) << (room >> 20) << " MB of room, " << cut.name;
        }
        if (room == std::size_t{160} << 20)
            EXPECT_EQ(inOrder.out.substr(0, 14), "events 400000\n") << inOrder.out;
        else
            EXPECT_NE(inOrder.out.find("box Error: not enough memory to read all of " + path), std::string::npos)
                << inOrder.out;
    }
}
#endif

} // namespace
