// SPDX-License-Identifier: MIT
// Reading data files: golden files in data/read, then parseEventLine and
// the field converters on their own.
//
// Each data/read/<case>.dat is read with readDataFile and compared with
// data/read/<case>.expected, whose lines are:
//   # ...                          a note on the case
//   options dos                    dosCompatibility is on before the read
//   event S M H D MON Y DELAY SONG |MESSAGE|
//                                  one per event, in list order: the fields
//                                  as stored ("*" a wildcard, month 0-11,
//                                  the delay unsigned), the message between
//                                  the first and the last bar
//   box |TEXT|                     one per message box, in order
//   dos 0|1                        dosCompatibility after the read
// In messages and box texts "\t", "\r", "\n", "\\" and "\xHH" stand for the
// byte, and "{path}" for the path of the .dat file.

#include "files/data_file.h"
#include "files/file_calls.h"
#include "files/stretch_reader.h"
#include "files/text_reader.h"
#include "files/event_line.h"

#include "platform/address_sanitizer.h"

#include "files_test_support.h"
#include "support/in_child.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <filesystem>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using filestest::describe;
using filestest::escape;
using filestest::kCaption;
using filestest::kOwner;
using tw::DateTime;
using tw::Event;
constexpr std::int32_t W = tw::kWildcard;

std::string unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        if (next == 't')
            out += '\t';
        else if (next == 'r')
            out += '\r';
        else if (next == 'n')
            out += '\n';
        else if (next == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += next;
    }
    return out;
}

std::string replacePath(std::string text, const std::string& path)
{
    for (std::size_t at; (at = text.find("{path}")) != std::string::npos;)
        text.replace(at, 6, path);
    return text;
}

struct Expected {
    bool dosBefore = false;
    std::vector<std::string> events;
    std::vector<std::string> boxes;
    int dosAfter = -1;
};

// The text between the first and the last bar of a line.
std::string barred(const std::string& line)
{
    std::size_t first = line.find('|');
    std::size_t last = line.rfind('|');
    if (first == std::string::npos || last == first)
        ADD_FAILURE() << "no |text| in: " << line;
    return first == std::string::npos || last == first ? "" : line.substr(first + 1, last - first - 1);
}

Expected readExpected(const std::string& file, const std::string& datPath)
{
    Expected expected;
    std::istringstream in(twtest::readFile(file));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line == "options dos") {
            expected.dosBefore = true;
        } else if (line.rfind("event ", 0) == 0) {
            // Numbers may be aligned with any number of spaces.
            std::istringstream fields(line.substr(0, line.find('|')));
            std::string word, normal;
            while (fields >> word)
                normal += word + " ";
            expected.events.push_back(normal + "|" + escape(unescape(barred(line))) + "|");
        } else if (line.rfind("box ", 0) == 0) {
            expected.boxes.push_back(replacePath(unescape(barred(line)), datPath));
        } else if (line.rfind("dos ", 0) == 0) {
            expected.dosAfter = std::stoi(line.substr(4));
        } else {
            ADD_FAILURE() << file << ": unknown line: " << line;
        }
    }
    EXPECT_NE(expected.dosAfter, -1) << file << " gives no dos line";
    return expected;
}

TEST(ReadDataFile, GoldenFiles)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    namespace fs = std::filesystem;
    std::vector<fs::path> cases;
    for (const auto& entry : fs::directory_iterator(filestest::dataDir() + "/read"))
        if (entry.path().extension() == ".dat")
            cases.push_back(entry.path());
    std::sort(cases.begin(), cases.end());
    ASSERT_FALSE(cases.empty());

    for (const fs::path& dat : cases) {
        const std::string name = dat.stem().string();
        SCOPED_TRACE("case " + name);
        fs::path expectedFile = dat;
        expectedFile.replace_extension(".expected");
        ASSERT_TRUE(fs::exists(expectedFile)) << name << ".dat has no " << name << ".expected";
        const Expected expected = readExpected(expectedFile.string(), dat.string());

        twtest::Recorder recorder;
        tw::Options options;
        options.dosCompatibility = expected.dosBefore ? 1 : 0;
        tw::DataFileRead whole;
        tw::EventList list = tw::readDataFile(kOwner, kCaption, dat.string(), options, &whole);

        EXPECT_EQ(describe(list), expected.events);
        EXPECT_EQ(recorder.texts(), expected.boxes);
        EXPECT_EQ(options.dosCompatibility, expected.dosAfter);
        filestest::expectErrorFrame(recorder.boxes());

        // A read that keeps some of the events, as check mode keeps the due
        // ones: the same boxes, and exactly those events, messages and all.
        recorder.clear();
        tw::Options filteredOptions;
        filteredOptions.dosCompatibility = expected.dosBefore ? 1 : 0;
        const tw::EventFilter oddSongs = [](const Event& e) { return e.song % 2 == 1 || e.deadline.sec == W; };
        std::vector<std::string> kept;
        for (std::int32_t i = 0; i < list.count(); ++i)
            if (oddSongs(list.at(i)))
                kept.push_back(describe(list.at(i)));
        tw::DataFileRead filtered;
        EXPECT_EQ(describe(tw::readDataFile(kOwner, kCaption, dat.string(), filteredOptions, &filtered, oddSongs)),
                  kept);
        EXPECT_EQ(recorder.texts(), expected.boxes);
        EXPECT_EQ(filteredOptions.dosCompatibility, expected.dosAfter);
        EXPECT_EQ(filtered.stoppedAtLine, whole.stoppedAtLine);
    }
}

// A long file read for a few of its events is read in pieces on several
// cores: what it keeps, every box and where it stopped are those of the
// plain read of the whole file, whatever the lines hold and wherever the
// pieces are cut.
TEST(ReadDataFile, AFilteredReadOfALongFileIsTheWholeReadFiltered)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    twtest::TempDir dir;
    const std::string path = dir.file("long.dat");
    auto lines = [](int from, int count, const char* eol) {
        std::string out;
        for (int i = from; i < from + count; ++i) {
            if (i % 97 == 0)
                out += "# a comment " + std::to_string(i) + eol;
            out += "  0  0  9  1  1  94  3600  " + std::to_string(i % 12) + "  event " + std::to_string(i) + eol;
        }
        return out;
    };
    // Lines as the program writes them, a few of them due, with NULs, lines
    // longer than a line may be and comments.
    auto written = [](int from, int count, const char* eol) {
        std::string out;
        for (int i = from; i < from + count; ++i) {
            Event e;
            e.deadline = DateTime(i % 60, 30, 9, 1 + i % 28, i % 12, i % 5 == 0 ? 94 : 93 + i % 8 / 7 * 10);
            e.delay = i % 5 == 0 ? 99999999u : 3600u;
            e.song = i % 12;
            e.message = "event " + std::to_string(i);
            std::string line;
            tw::appendEventLine(line, e, false);
            line.pop_back(); // its newline
            if (i % 101 == 0)
                line += std::string("\0 hidden", 8);
            if (i % 211 == 0)
                line += std::string(250, 'y') + " 0 0 9 1 1 94 60 7 rest";
            if (i % 97 == 0)
                out += "# a comment " + std::to_string(i) + eol;
            out += line + eol;
        }
        return out;
    };
    const std::string dosLine = "  0  0  9  1  1  94  3600  first word of a DOS line\n";
    const std::string longLine = std::string(300, '7') + " 1 2 3 4 5 6 7 long\n";
    const std::string withNul = std::string("  0  0  9  1  1  94  3600  3  cut") + '\0' + " here\n";
    struct Case {
        const char* why;
        std::string file;
        bool dosBefore;
    } cases[] = {
        {"lines and comments", lines(0, 60000, "\n"), false},
        {"a DOS line halfway switches the rest", lines(0, 30000, "\n") + dosLine + lines(30000, 30000, "\n"), false},
        {"a bad line late stops it there", lines(0, 50000, "\n") + "\n" + lines(50000, 10000, "\n"), false},
        {"already DOS", lines(0, 60000, "\n"), true},
        {"CR LF lines, Ctrl-Z at the end", lines(0, 50000, "\r\n") + "\x1a", false},
        {"long lines and NULs", lines(0, 20000, "\n") + longLine + withNul + lines(20000, 20000, "\n") + longLine,
         false},
        {"a stretch without lines longer than a block",
         lines(0, 1000, "\n") + std::string(9 << 20, 'x') + "\n" + lines(1000, 1000, "\n"), false},
        {"no newline at the end", lines(0, 40000, "\n") + "  0  0  9  1  1  94  3600  5  last", false},
        {"written lines", written(0, 30000, "\n"), false},
        {"written lines, CR LF", written(0, 30000, "\r\n"), false},
        {"written lines, a DOS line halfway", written(0, 15000, "\n") + dosLine + written(15000, 15000, "\n"), false},
        {"written lines, a bad line late", written(0, 25000, "\n") + "\n" + written(25000, 5000, "\n"), false},
        {"written lines, already DOS", written(0, 30000, "\n"), true},
    };
    // Few enough kept for each stretch to hold its own, as check mode keeps
    // the few that are due.
    const tw::EventFilter fewSongs = [](const Event& e) { return e.song == 5 || e.song == 7; };
    for (const Case& c : cases) {
        twtest::writeFile(path, c.file);
        ASSERT_GE(c.file.size(), std::size_t{1} << 20) << c.why << ": long enough to be read in pieces";
        for (const tw::EventFilter keep : {fewSongs, tw::EventFilter{tw::isDue}}) {
            // In stretches, whatever the machine has, and in order.
            for (const unsigned threads : {8u, 1u}) {
                SCOPED_TRACE(testing::Message() << c.why << (keep == tw::isDue ? ", due" : ", few songs")
                                                << ", threads " << threads);
                tw::setStretchReadForTesting(std::size_t{1} << 20, threads, 0);
                twtest::Recorder whole;
                tw::Options wholeOptions;
                wholeOptions.dosCompatibility = c.dosBefore;
                tw::DataFileRead wholeRead;
                const tw::EventList all = tw::readDataFile(kOwner, kCaption, path, wholeOptions, &wholeRead);
                std::vector<std::string> expected;
                for (std::int32_t i = 0; i < all.count(); ++i)
                    if (keep(all.at(i)))
                        expected.push_back(describe(all.at(i)));
                const std::vector<std::string> wholeBoxes = whole.texts();
                whole.clear();

                tw::Options options;
                options.dosCompatibility = c.dosBefore;
                tw::DataFileRead read;
                const tw::EventList kept = tw::readDataFile(kOwner, kCaption, path, options, &read, keep);
                EXPECT_EQ(describe(kept), expected);
                EXPECT_EQ(whole.texts(), wholeBoxes);
                EXPECT_EQ(read.stoppedAtLine, wholeRead.stoppedAtLine);
                EXPECT_EQ(options.dosCompatibility, wholeOptions.dosCompatibility);
            }
        }
    }
    tw::setStretchReadForTesting(std::size_t{1} << 20, 0, 0);
}

TEST(ReadDataFile, UnreadablePathGivesAnEmptyList)
{
    twtest::TempDir dir;
    struct Case {
        const char* why;
        std::string path;
    } cases[] = {
        {"no such file", dir.file("missing.dat")},
        {"no such folder", dir.file("none/tickwise.dat")},
        {"a directory", dir.path()},
        {"a FIFO, which would wait for a writer", dir.file("fifo")},
    };
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const auto& c : cases) {
        twtest::Recorder recorder;
        tw::Options options;
        tw::EventList list = tw::readDataFile(kOwner, kCaption, c.path, options);
        EXPECT_EQ(list.count(), 0) << c.why;
        EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error: unable to open " + c.path}) << c.why;
        filestest::expectErrorFrame(recorder.boxes());
        EXPECT_EQ(options.dosCompatibility, 0) << c.why;
    }
    EXPECT_FALSE(twtest::fileExists(dir.file("missing.dat")));
}

std::string eventLines(int count)
{
    std::string out;
    for (int i = 1; i <= count; ++i)
        out += "  0  0  9  1  1  94  3600  0  event " + std::to_string(i) + "\n";
    return out;
}

// How far a read got, for a later save that must not drop what it missed.
TEST(ReadDataFile, OutcomeSaysWhereReadingStopped)
{
    twtest::TempDir dir;
    const std::string path = dir.file("tickwise.dat");
    const std::string three = eventLines(3);
    struct Case {
        const char* why;
        std::string file;
        int failAllocation; // the k-th event's storage runs out; 0 never
        std::int32_t stoppedAt;
        int events;
        std::vector<std::string> boxes;
    } cases[] = {
        {"the whole file", "# note\n" + three, 0, 0, 3, {}},
        {"a bad line counts data lines, as its message does", "# note\n" + three + "\n" + three, 0, 4, 3,
         {"Error in line 4 of " + path}},
        {"memory runs out at the second event", three, 2, 2, 1,
         {"Error: not enough memory to read all of " + path}},
        {"memory runs out at the first event", three, 1, 1, 0,
         {"Error: not enough memory to read all of " + path}},
    };
    for (const auto& c : cases) {
        twtest::writeFile(path, c.file);
        twtest::Recorder recorder;
        tw::Options options;
        int allocations = 0;
        tw::fsys::setFaultHook([&](tw::fsys::Call call) {
            return call == tw::fsys::Call::Allocate && ++allocations == c.failAllocation ? ENOMEM : 0;
        });
        tw::DataFileRead read;
        read.stoppedAtLine = 99; // the read sets it whatever it held
        tw::EventList list = tw::readDataFile(kOwner, kCaption, path, options, &read);
        tw::fsys::setFaultHook({});
        EXPECT_EQ(read.stoppedAtLine, c.stoppedAt) << c.why;
        EXPECT_EQ(list.count(), c.events) << c.why;
        EXPECT_EQ(recorder.texts(), c.boxes) << c.why;
        filestest::expectErrorFrame(recorder.boxes());
        EXPECT_TRUE(read.identity.exists) << c.why;
        EXPECT_EQ(read.identity, tw::identityOf(path)) << c.why;
    }

    tw::DataFileRead missing;
    twtest::Recorder recorder;
    tw::Options options;
    tw::readDataFile(kOwner, kCaption, dir.file("missing.dat"), options, &missing);
    EXPECT_FALSE(missing.identity.exists);
    EXPECT_EQ(missing.stoppedAtLine, 0) << "a file that is not there has no lines to lose";
}

TEST(ReadDataFile, FailedReadMidFileKeepsWhatWasRead)
{
    twtest::TempDir dir;
    const std::string path = dir.file("tickwise.dat");
    // Longer than the reader's first buffer, so there is a second read.
    const std::string file = eventLines(4000);
    ASSERT_GT(file.size(), std::size_t{70000});
    twtest::writeFile(path, file);
    int reads = 0;
    tw::fsys::setFaultHook([&](tw::fsys::Call call) { return call == tw::fsys::Call::Read && ++reads == 2 ? EIO : 0; });
    twtest::Recorder recorder;
    tw::Options options;
    tw::DataFileRead read;
    tw::EventList list = tw::readDataFile(kOwner, kCaption, path, options, &read);
    tw::fsys::setFaultHook({});
    ASSERT_GT(list.count(), 0);
    EXPECT_LT(list.count(), 4000);
    EXPECT_EQ(read.stoppedAtLine, list.count() + 1);
    EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error: unable to open " + path});
}

// The file's size is only a hint: a huge sparse file is read as far as its
// lines go, without asking for room for all the events it could hold.
TEST(ReadDataFile, HugeSparseFileIsReadLikeAnyOther)
{
    twtest::TempDir dir;
    const std::string path = dir.file("sparse.dat");
    twtest::writeFile(path, "  0  0  9  1  1  94  3600  0  first\n");
    if (truncate(path.c_str(), off_t{1} << 40) != 0)
        GTEST_SKIP() << "the file system holds no 1 TB sparse file";
    twtest::Recorder recorder;
    tw::Options options;
    tw::EventList list = tw::readDataFile(kOwner, kCaption, path, options);
    // The second line is all NULs, which end it at once: an empty line.
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error in line 2 of " + path});
}

#if !TICKWISE_ADDRESS_SANITIZER
// Memory that really runs out: the address space of a child process is
// limited to little more than it uses, and the file holds more events than
// fit. The program keeps what fit, says so, and lives on.
TEST(ReadDataFile, RunningOutOfMemoryKeepsTheEventsReadSoFar)
{
    twtest::TempDir dir;
    const std::string path = dir.file("tickwise.dat");
    {
        std::string file;
        for (int i = 0; i < 1500000; ++i)
            file += "0 0 9 1 1 94 3600 0 x\n";
        twtest::writeFile(path, file);
    }
    const twtest::ChildResult child = twtest::runInChild([&] {
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + (std::size_t{64} << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 2;
        twtest::Recorder recorder;
        tw::Options options;
        tw::DataFileRead read;
        tw::EventList list = tw::readDataFile(kOwner, kCaption, path, options, &read);
        for (const std::string& text : recorder.texts())
            std::printf("box %s\n", text.c_str());
        std::printf("events %d stopped %d\n", list.count(), read.stoppedAtLine);
        return 0;
    });
    ASSERT_EQ(child.exitCode, 0) << child.err;
    int events = 0, stopped = 0;
    const std::size_t at = child.out.find("events ");
    ASSERT_NE(at, std::string::npos) << child.out;
    ASSERT_EQ(std::sscanf(child.out.c_str() + at, "events %d stopped %d", &events, &stopped), 2) << child.out;
    EXPECT_EQ(child.out.substr(0, at), "box Error: not enough memory to read all of " + path + "\n");
    EXPECT_GT(events, 0);
    EXPECT_LT(events, 1500000);
    EXPECT_EQ(stopped, events + 1) << "the event that did not fit is where reading stopped";
}
#endif

// A DOS file of numbered event lines in which one CR LF is split across
// `boundary`: its CR is the last byte before it.
std::string dosFileSplitAt(std::size_t boundary)
{
    std::string file;
    int number = 0;
    auto dataLine = [&] { return "  0  0  9  1  1  94  3600  0  event " + std::to_string(++number) + "\r\n"; };
    while (file.size() + 300 < boundary)
        file += dataLine();
    // Comment lines of 3 to 200 bytes fill the gap up to where the next
    // line's CR falls on boundary - 1.
    const std::size_t next = ("  0  0  9  1  1  94  3600  0  event " + std::to_string(number + 1) + "\r\n").size();
    std::size_t gap = boundary + 1 - next - file.size();
    while (gap > 0) {
        std::size_t length = std::min<std::size_t>(gap, 200);
        if (gap - length > 0 && gap - length < 3)
            length -= 3;
        file.append("#").append(length - 3, '-').append("\r\n");
        gap -= length;
    }
    file += dataLine();
    for (int i = 0; i < 3; ++i)
        file += dataLine();
    return file;
}

TEST(ReadDataFile, CrLfAndCtrlZAcrossReadBuffers)
{
    twtest::TempDir dir;
    const std::string path = dir.file("big.dat");
    for (std::size_t boundary : {std::size_t{4096}, std::size_t{8192}, std::size_t{65536}, std::size_t{131072}}) {
        const std::string file = dosFileSplitAt(boundary);
        ASSERT_EQ(file.substr(boundary - 1, 2), "\r\n");
        const std::string upToCr = file.substr(0, boundary - 1);
        struct Case {
            std::string why;
            std::string contents;
        } cases[] = {
            {"CR LF split", file + "\x1a"},
            {"Ctrl-Z the last byte before", upToCr + "\x1a"},
            {"Ctrl-Z the first byte after", upToCr + "\n\x1a"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.why + " at " + std::to_string(boundary));
            std::int32_t lines = 0;
            for (std::size_t at = 0; (at = c.contents.find("  event ", at)) != std::string::npos; ++at)
                ++lines;
            twtest::writeFile(path, c.contents);
            twtest::Recorder recorder;
            tw::Options options;
            tw::EventList list = tw::readDataFile(kOwner, kCaption, path, options);
            EXPECT_TRUE(recorder.texts().empty());
            EXPECT_EQ(list.count(), lines);
            for (std::int32_t i = 0; i < list.count(); ++i)
                ASSERT_EQ(list.at(i).message, "event " + std::to_string(i + 1)) << "entry " << i;
        }
    }
}

// A NUL ends a line's text for the parser. Lines with and without one
// alternate in long runs, so some lie across the read buffer's edges.
TEST(ReadDataFile, NulEndsTheLineWhereverItFalls)
{
    twtest::TempDir dir;
    const std::string path = dir.file("nul.dat");
    std::string file;
    std::vector<std::string> expected;
    for (int i = 0; file.size() < 200000; ++i) {
        const std::string message = "event " + std::to_string(i);
        std::string line = "  0  0  9  1  1  94  3600  0  " + message;
        switch (i % 7) {
        case 0: line += std::string("\0 hidden", 8); break;
        case 1: line += std::string("\0\0 two\0", 7); break;
        case 2: line += std::string(i % 200, '.').insert(0, 1, '\0'); break;
        default: break;
        }
        file += line + "\n";
        expected.push_back(message);
    }
    twtest::writeFile(path, file);
    twtest::Recorder recorder;
    tw::Options options;
    tw::EventList list = tw::readDataFile(kOwner, kCaption, path, options);
    EXPECT_TRUE(recorder.texts().empty());
    ASSERT_EQ(list.count(), static_cast<std::int32_t>(expected.size()));
    for (std::int32_t i = 0; i < list.count(); ++i)
        ASSERT_EQ(list.at(i).message, expected[static_cast<std::size_t>(i)]) << "entry " << i;
}

// The state an event has before parseEventLine: every field distinct from
// what the lines below parse, so a field left alone shows.
Event before()
{
    Event e;
    e.deadline = DateTime(11, 22, 23, 24, 10, 77);
    e.delay = 4242;
    e.song = 9;
    e.message = "old";
    return e;
}

// For a line the quick reading took into `quick`: whether the plain
// reading agrees, the line good, the same numbers, the format not switched.
::testing::AssertionResult agreesWithThePlainReading(const std::string& line, bool dos, const Event& quick)
{
    Event plain = before();
    tw::Options options;
    options.dosCompatibility = dos ? 1 : 0;
    const int result = tw::parseEventLinePlain(line, plain, options);
    if (result != tw::kLineRead)
        return ::testing::AssertionFailure() << "the plain reading gives " << result;
    if (!(quick.deadline == plain.deadline))
        return ::testing::AssertionFailure() << "deadline " << ::testing::PrintToString(quick.deadline)
                                             << " against " << ::testing::PrintToString(plain.deadline);
    if (quick.delay != plain.delay)
        return ::testing::AssertionFailure() << "delay " << quick.delay << " against " << plain.delay;
    if (quick.song != plain.song)
        return ::testing::AssertionFailure() << "song " << quick.song << " against " << plain.song;
    if ((options.dosCompatibility != 0) != dos)
        return ::testing::AssertionFailure() << "the plain reading switched the format";
    return ::testing::AssertionSuccess();
}

const std::string kNinetyEightLetters(98, 'x');
const std::string kCrAtTheCut = "0 0 0 1 1 94 60 0 " + kNinetyEightLetters + "\r\ryz\n";

TEST(ParseEventLine, ResultsAndFieldsWrittenUpToTheFailure)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    struct Case {
        const char* why;
        const char* line;
        bool dosBefore;
        int result;
        DateTime deadline;
        std::uint32_t delay;
        std::int32_t song;
        const char* message;
        bool dosAfter;
    } cases[] = {
        {"nothing at all", "", false, -1, DateTime(11, 22, 23, 24, 10, 77), 4242, 9, "old", false},
        {"separators only", " \t, ", false, -1, DateTime(11, 22, 23, 24, 10, 77), 4242, 9, "old", false},
        {"fails at the day", "1 2 3", false, -1, DateTime(1, 2, 3, 24, 10, 77), 4242, 9, "old", false},
        {"month parsed and shifted, year missing", "1 2 3 4 5", false, -1, DateTime(1, 2, 3, 4, 4, 77), 4242, 9,
         "old", false},
        {"year parsed, delay missing", "1 2 3 4 5 6", false, -1, DateTime(1, 2, 3, 4, 4, 6), 4242, 9, "old",
         false},
        {"delay parsed, song missing", "1 2 3 4 5 6 7", false, -1, DateTime(1, 2, 3, 4, 4, 6), 7, 9, "old", false},
        {"song parsed, message missing", "1 2 3 4 5 6 7 8", false, -1, DateTime(1, 2, 3, 4, 4, 6), 7, 8, "old",
         false},
        {"DOS: song cleared, message missing", "1 2 3 4 5 6 7", true, -1, DateTime(1, 2, 3, 4, 4, 6), 7, 0, "old",
         true},
        {"complete line", "1 2 3 4 5 6 7 8 new text", false, 0, DateTime(1, 2, 3, 4, 4, 6), 7, 8, "new text",
         false},
        {"switches to DOS", "1 2 3 4 5 6 7 new text", false, 5, DateTime(1, 2, 3, 4, 4, 6), 7, 0, "new text",
         true},
        {"star song switches to DOS", "1 2 3 4 5 6 7 *8 x", false, 5, DateTime(1, 2, 3, 4, 4, 6), 7, 0, "*8 x",
         true},
        {"already DOS: no switch result", "1 2 3 4 5 6 7 new text", true, 0, DateTime(1, 2, 3, 4, 4, 6), 7, 0,
         "new text", true},
        {"month * stays the wildcard", "0 0 0 1 * 94 60 0 m", false, 0, DateTime(0, 0, 0, 1, W, 94), 60, 0, "m",
         false},
        {"month 1 is January", "0 0 0 1 1 94 60 0 m", false, 0, DateTime(0, 0, 0, 1, 0, 94), 60, 0, "m", false},
        {"month minus 1 in 32 bits", "0 0 0 1 -2147483648 94 60 0 m", false, 0,
         DateTime(0, 0, 0, 1, INT32_MAX, 94), 60, 0, "m", false},
        {"message cut at a newline", "1 2 3 4 5 6 7 8 two\nlines", false, 0, DateTime(1, 2, 3, 4, 4, 6), 7, 8,
         "two", false},
        {"delay saturates high", "0 0 0 1 1 94 99999999999 0 m", false, 0, DateTime(0, 0, 0, 1, 0, 94),
         2147483647u, 0, "m", false},
        {"delay saturates low", "0 0 0 1 1 94 -99999999999 0 m", false, 0, DateTime(0, 0, 0, 1, 0, 94),
         2147483648u, 0, "m", false},
        // 98 letters, then a CR as the 99th byte: the cut leaves it last, and a
        // saved CR would not read back.
        {"carriage return left last by the cut", kCrAtTheCut.c_str(), false, 0, DateTime(0, 0, 0, 1, 0, 94), 60, 0,
         kNinetyEightLetters.c_str(), false},
    };
    // The fast parser and the plain reading it must agree with.
    for (auto parse : {tw::parseEventLine, tw::parseEventLinePlain}) {
        for (const auto& c : cases) {
            Event e = before();
            tw::Options options;
            options.dosCompatibility = c.dosBefore ? 1 : 0;
            EXPECT_EQ(parse(c.line, e, options), c.result) << c.why;
            EXPECT_EQ(e.deadline, c.deadline) << c.why;
            EXPECT_EQ(e.delay, c.delay) << c.why;
            EXPECT_EQ(e.song, c.song) << c.why;
            EXPECT_EQ(e.message, c.message) << c.why;
            EXPECT_EQ(options.dosCompatibility != 0, c.dosAfter) << c.why;
        }
    }
}

// Lines made of the bytes that matter to a parser (digits, separators,
// signs, stars, letters, line ends, 8-bit bytes), of every length up to a
// read line's, are read alike by the fast parser and the plain reading.
TEST(ParseEventLine, FastAndPlainReadingsAgree)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    const std::string alphabet = "0123456789000111999     \t\t,,**+-a\r\n\x82\xc3\xa4";
    std::mt19937 random(20261222);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int round = 0; round < 30000; ++round) {
        std::string line;
        const std::size_t length = pick(254);
        // Mostly lines shaped like events, so that every field is reached,
        // a third like the lines the program writes, each token now and
        // then of another kind, so that the usual line's quick reading and
        // every way out of it are taken.
        const bool shaped = round % 3 == 0;
        if (round % 3 == 1) {
            const char* separators[] = {" ", "  ", "   ", "\t", ",", " ,", ", \t"};
            const char* odd[] = {"+5", "-3", "*7", "1234567890", "7a", "", "\n", "08", "\r", "x"};
            for (int field = 0; field < 10; ++field) {
                line += separators[pick(std::size(separators))];
                if (pick(12) == 0)
                    line += odd[pick(std::size(odd))];
                else if (pick(6) == 0)
                    line += "*";
                else
                    line += std::to_string(pick(field == 6 ? 100000000 : 100));
            }
            while (line.size() < length)
                line += alphabet[pick(alphabet.size())];
            line.resize(std::min(line.size(), length + 20));
        }
        while (line.size() < length) {
            if (shaped && pick(3) == 0)
                line += std::to_string(pick(100000)) + " ";
            else
                line += alphabet[pick(alphabet.size())];
        }
        for (std::uint8_t dos : {0, 1}) {
            Event fast = before(), plain = before();
            tw::Options fastOptions, plainOptions;
            fastOptions.dosCompatibility = plainOptions.dosCompatibility = dos;
            const int fastResult = tw::parseEventLine(line, fast, fastOptions);
            ASSERT_EQ(fastResult, tw::parseEventLinePlain(line, plain, plainOptions)) << escape(line);
            ASSERT_EQ(fast.deadline, plain.deadline) << escape(line);
            ASSERT_EQ(fast.delay, plain.delay) << escape(line);
            ASSERT_EQ(fast.song, plain.song) << escape(line);
            ASSERT_EQ(fast.message, plain.message) << escape(line);
            ASSERT_EQ(fastOptions.dosCompatibility, plainOptions.dosCompatibility) << escape(line);
        }
    }
}

// A filtered read takes a usual line's numbers without the message and
// hands every other line back to the parser. What it takes must be what
// the plain reading gives; what it hands back is read in full.
TEST(ReadUsualNumbers, TakesUsualLinesAndHandsBackTheRest)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    const std::string written = "   0  39   0  30   8  103    259200   0  up client, budget\n";
    struct Case {
        const char* why;
        std::string line;
        bool dos;
        bool taken;
    } cases[] = {
        {"a line as the program writes it", written, false, true},
        {"the same in the DOS format", "   0  39   0  30   8  103    259200  up client\n", true, true},
        {"single spaces, no newline at the end", "1 2 3 4 5 6 7 8 m", false, true},
        {"tabs and commas between fields", "1\t2,3 ,\t4,5 6\t\t7,8\tm\n", false, true},
        {"a comma after the message's first word", "1 2 3 4 5 6 7 8 first,second\n", false, true},
        {"separators before the first field", "  \t,1 2 3 4 5 6 7 8 m\n", false, true},
        {"nine digits, leading zeros", "000000001 2 3 4 5 6 999999999 8 m\n", false, true},
        {"month 0 wraps to the wildcard's value", "0 0 0 1 0 94 60 0 m\n", false, true},
        {"a message of a newline alone", "1 2 3 4 5 6 7 8 \n", false, true},
        {"ten digits may overflow", "0 0 0 1 1 94 1234567890 0 m\n", false, false},
        {"huge numbers saturate", "0 0 0 1 1 94 99999999999999999999 0 m\n", false, false},
        {"a wildcard", "0 0 * 1 1 94 60 0 m\n", false, false},
        {"a wildcard with digits", "0 0 *5 1 1 94 60 0 m\n", false, false},
        {"a plus sign", "0 0 +5 1 1 94 60 0 m\n", false, false},
        {"a minus sign", "0 0 0 1 1 94 -60 0 m\n", false, false},
        {"digits then a letter", "0 0 0 1 1 94 60a 0 m\n", false, false},
        {"a CR after a field", "0\r 0 0 1 1 94 60 0 m\n", false, false},
        {"a CR LF line that ends after the song", "0 0 0 1 1 94 60 0\r\n", false, false},
        {"no message: a bad line", "0 0 0 1 1 94 60 0\n", false, false},
        {"no message, spaces after the song", "0 0 0 1 1 94 60 0   ", false, false},
        {"too few fields", "0 0 0 1 1 94\n", false, false},
        {"a song that switches to the DOS format", "0 0 0 1 1 94 60 hello there\n", false, false},
        {"a DOS line whose message starts with digits", "0 0 0 1 1 94 60 12 eggs\n", true, true},
        {"fields beyond the first 64 bytes", std::string(60, ' ') + "1 2 3 4 5 6 7 8 m\n", false, false},
        {"the message beyond the first 64 bytes", "1 2 3 4 5 6 7 8" + std::string(60, ' ') + "m\n", false, false},
        {"an empty line", "", false, false},
        {"a line of separators", " \t,,  \n", false, false},
    };
    for (const Case& c : cases) {
        Event quick = before();
        const bool taken = tw::readUsualNumbers(c.line, c.dos, quick);
        EXPECT_EQ(taken, c.taken) << c.why;
        if (taken) {
            EXPECT_TRUE(agreesWithThePlainReading(c.line, c.dos, quick)) << c.why;
        }
    }
    Event e = before();
    ASSERT_TRUE(tw::readUsualNumbers(written, false, e));
    EXPECT_EQ(e.deadline, DateTime(0, 39, 0, 30, 7, 103));
    EXPECT_EQ(e.delay, 259200u);
    EXPECT_EQ(e.song, 0);
}

// Random lines shaped like events, half of them usual, the others with
// now and then an odd token, a missing field or an odd byte after the
// numbers: every usual line is taken, and every line the quick reading
// takes, the plain reading reads as a good line with the same numbers.
TEST(ReadUsualNumbers, AgreesWithThePlainReading)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    std::mt19937 random(20261225);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const char* separators[] = {" ", "  ", "   ", "\t", ",", " ,", ", \t"};
    const char* odd[] = {"+5", "-3", "*", "*7", "1234567890", "99999999999", "7a", "", "\n", "\r", "x", "0\r",
                         "\x82", "000000000", "\xc3\xa4"};
    const char* messages[] = {"m", "up client, budget", "x\r", ",lead", "\t", "\n", "", "12 eggs", "\x82\xc3\xa4"};
    int taken = 0;
    for (int round = 0; round < 40000; ++round) {
        const bool usual = round % 2 == 0;
        const bool dos = round % 4 >= 2;
        std::string line = pick(5) == 0 ? separators[pick(std::size(separators))] : "";
        const std::size_t fields = usual ? (dos ? 7 : 8) : pick(10);
        for (std::size_t field = 0; field < fields; ++field) {
            if (field > 0)
                line += separators[pick(std::size(separators))];
            if (!usual && pick(8) == 0)
                line += odd[pick(std::size(odd))];
            else
                line += std::to_string(pick(field == 6 ? 1000000000 : 200));
        }
        line += usual || pick(6) != 0 ? separators[pick(std::size(separators))] : "";
        line += usual ? "msg" : messages[pick(std::size(messages))];
        if (pick(2) == 0)
            line += pick(2) == 0 ? "\n" : "\r\n";
        Event quick = before();
        const bool quickly = tw::readUsualNumbers(line, dos, quick);
        if (usual && line.size() <= 64) {
            EXPECT_TRUE(quickly) << escape(line);
        }
        if (!quickly)
            continue;
        ++taken;
        ASSERT_TRUE(agreesWithThePlainReading(line, dos, quick)) << escape(line);
    }
    EXPECT_GT(taken, 15000); // both ways out are taken often
}

// Lines as the program writes them, of random events (wildcards, negative
// and huge numbers, years of two and three digits, delays of every width),
// each also with one byte changed: whatever the quick reading takes agrees
// with the plain reading, and it takes every written line of plain numbers.
TEST(ReadUsualNumbers, WrittenLinesAgreeWithThePlainReading)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    std::mt19937 random(1225);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto number = [&](std::int32_t usual) -> std::int32_t {
        switch (pick(12)) {
        case 0: return W;
        case 1: return -static_cast<std::int32_t>(pick(100));
        case 2: return static_cast<std::int32_t>(pick(2000000000));
        default: return static_cast<std::int32_t>(pick(static_cast<std::size_t>(usual)));
        }
    };
    const std::string bytes = " \t,*+-0123456789\r\nx";
    int taken = 0;
    for (int round = 0; round < 20000; ++round) {
        Event e;
        e.deadline = DateTime(number(60), number(60), number(24), number(32), number(12), number(140));
        e.delay = pick(8) == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(number(pick(2) ? 100000000 : 1000));
        e.song = number(12);
        e.message = std::string("message ") + std::to_string(round);
        const bool dos = round % 3 == 0;
        std::string line;
        tw::appendEventLine(line, e, dos);
        const bool plainNumbers = line.find_first_of("*-") == std::string::npos && e.delay < 100000000u &&
                                  e.deadline.year < 1000 && e.deadline.sec < 100 && e.deadline.min < 100 &&
                                  e.deadline.hour < 100 && e.deadline.day < 100 && e.deadline.month < 99 &&
                                  e.song < 100;
        for (int changed = 0; changed < 2; ++changed) {
            if (changed == 1)
                line[pick(std::min<std::size_t>(line.size(), 48))] = bytes[pick(bytes.size())];
            Event quick = before();
            const bool quickly = tw::readUsualNumbers(line, dos, quick);
            if (changed == 0 && plainNumbers) {
                EXPECT_TRUE(quickly) << escape(line);
            }
            if (!quickly)
                continue;
            ++taken;
            ASSERT_TRUE(agreesWithThePlainReading(line, dos, quick)) << escape(line);
        }
    }
    EXPECT_GT(taken, 4000);
}

// The lines of a buffer as the text reader delivers them: each up to and
// with its line feed, or of the line limit where it is longer.
std::vector<std::string_view> readerLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t lineFeed = text.substr(0, tw::TextReader::kLineLimit).find('\n');
        const std::size_t size = lineFeed != std::string_view::npos ? lineFeed + 1
                                                                     : std::min(text.size(), tw::TextReader::kLineLimit);
        lines.push_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return lines;
}

std::vector<Event>& shownToTheFilter()
{
    static std::vector<Event> events;
    return events;
}

// A line laid out as the program writes it, of any numbers, also those the
// program never writes (a month of 0, fields past their ranges).
std::string writtenLine(const std::int32_t n[8], bool dos, const std::string& message)
{
    char fields[80];
    std::snprintf(fields, sizeof fields, "%4d%4d%4d%4d%4d%*d%10d", n[0], n[1], n[2], n[3], n[4], n[5] >= 100 ? 5 : 4,
                  n[5], n[6]);
    std::string line = fields;
    if (!dos)
        line += "  " + std::to_string(n[7]).insert(0, n[7] < 10 ? " " : "");
    return line + "  " + message;
}

// One piece of a buffer for a pass over written lines: mostly a line laid
// out as the program writes it, of numbers at and past their limits, around
// the clock's year and the due test's edges, of every length up to past the
// reader's limit, some with a NUL; now and then with a byte changed or a
// message that starts with a separator, a NUL or the line's end; between
// them comments, lines of separated numbers and empty ones. `written`: it is
// laid out as the program writes it, as far as its first line, so that a
// pass lets it go where the plain reading reads it as a good line that the
// filter does not keep.
struct Piece {
    std::string line;
    bool written;
};

Piece randomPiece(std::mt19937& random, bool dos, int index)
{
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto oneOf = [&](std::initializer_list<std::int32_t> values) { return values.begin()[pick(values.size())]; };
    auto field = [&](std::initializer_list<std::int32_t> edges) {
        return pick(2) == 0 ? oneOf(edges) : static_cast<std::int32_t>(pick(100));
    };
    std::int32_t n[8] = {field({0, 59, 60, 99}), field({0, 59, 60, 99}), field({0, 23, 24, 99}),
                         field({0, 1, 31, 32, 99}), field({0, 1, 12, 13, 24, 25, 99}),
                         oneOf({0, 94, 99, 100, 119, 125, 126, 126, 126, 127, 128, 129, 999}),
                         oneOf({0, 7, 3600, 86400, 259200, 1000000, 99999999}), field({0, 1, 11})};
    if (pick(4) == 0) {
        // Every field inside its range, in the years around this one, some
        // due within the longest delay.
        const std::int32_t usual[] = {static_cast<std::int32_t>(pick(60)), static_cast<std::int32_t>(pick(60)),
                                      static_cast<std::int32_t>(pick(24)), static_cast<std::int32_t>(1 + pick(31)),
                                      static_cast<std::int32_t>(1 + pick(12))};
        std::copy(std::begin(usual), std::end(usual), n);
        n[5] = oneOf({99, 119, 126, 127, 128, 129});
        n[6] = 99999999;
    } else if (pick(3) == 0) {
        // The last second of a year gone by, or a field of it one past its
        // limit: the first second of this year.
        const std::int32_t last[] = {59, 59, 23, 31, 12};
        std::copy(std::begin(last), std::end(last), n);
        n[5] = oneOf({99, 126});
        n[pick(6)] += 1;
    }
    const std::string messageStarts[] = {"m",  "",   "\n", {"\0x", 2}, " x",       ",x",       "\tx",
                                         "\rx", "9", ",\n", {",\0", 2}, {" \0", 2}, {"\t\0", 2}};
    const std::string changes = std::string(" \t,*+-0123456789\r\nx") + '\0';
    std::string message = "message " + std::to_string(index);
    const std::size_t kind = pick(20);
    if (kind == 0)
        message = messageStarts[pick(std::size(messageStarts))] + message.substr(1);
    else if (kind == 1)
        message += std::string(pick(2) ? 300 : 213 + pick(3), 'y'); // around the reader's line limit
    else if (kind == 2)
        message += std::string("\0 hidden", 8);
    else
        message += std::string(pick(220), 'z'); // lines of every length
    Piece piece{writtenLine(n, dos, message) + "\n", kind == 1 || kind == 2 || kind >= 7};
    if (kind == 3)
        piece.line[pick(48)] = changes[pick(changes.size())];
    else if (kind == 4)
        piece.line = "# a comment\n";
    else if (kind == 5)
        piece.line = "1 2 3 4 5 6 7 8 separated\n";
    else if (kind == 6)
        piece.line = "\n";
    return piece;
}

// A pass over the lines of a buffer lets exactly those lines go that the
// plain reading reads as good lines whose events the filter does not keep,
// whole lines as the reader cuts them, with their numbers shown to the
// filter; and it stops at no line laid out as the program writes it that
// it should pass over. Random buffers of pieces (randomPiece), with each
// width of vectors, in both formats, with the due test and another filter,
// at the turn of the year.
TEST(PassOverWrittenLines, PassesOverExactlyTheGoodLinesTheFilterDoesNotKeep)
{
    twtest::setClock(2027, 1, 1, 0, 0, 0);
    std::mt19937 random(2012);
    const tw::EventFilter recordOddSongs = [](const Event& e) {
        shownToTheFilter().push_back(e);
        return e.song % 2 == 1;
    };
    for (const tw::Vectors vectors : {tw::Vectors::kBytes, tw::Vectors::kSixteen, tw::Vectors::kThirtyTwo}) {
        if (!tw::vectorsUsable(vectors)) {
            std::printf("vectors %d: not on this processor or build, not tested\n", static_cast<int>(vectors));
            continue;
        }
        for (const bool dos : {false, true}) {
            for (const tw::EventFilter keep : {tw::EventFilter{tw::isDue}, recordOddSongs}) {
                SCOPED_TRACE(testing::Message() << "vectors " << static_cast<int>(vectors) << ", dos " << dos
                                                << (keep == tw::isDue ? ", the due test" : ", odd songs"));
                std::string text;
                std::vector<std::size_t> mustPass; // where lines start that are to be passed over
                std::int32_t passed = 0;
                for (int index = 0; text.size() < 400000; ++index) {
                    const Piece piece = randomPiece(random, dos, index);
                    if (piece.written) {
                        const std::string_view first = readerLines(piece.line).front();
                        Event plain;
                        tw::Options options;
                        options.dosCompatibility = dos;
                        const int result = tw::parseEventLinePlain(
                            first.substr(0, strnlen(first.data(), first.size())), plain, options);
                        if (result == tw::kLineRead && !(keep == tw::isDue ? tw::isDue(plain) : plain.song % 2 == 1))
                            mustPass.push_back(text.size());
                    }
                    text += piece.line;
                }
                std::sort(mustPass.begin(), mustPass.end());

                // Held in exactly its size, so that a sanitizer sees a read past its end.
                const std::vector<char> exact(text.begin(), text.end());
                const std::vector<std::string_view> lines = readerLines(text);
                std::size_t at = 0, line = 0;
                Event scratch;
                while (line < lines.size()) {
                    shownToTheFilter().clear();
                    const std::string_view rest(exact.data() + at, exact.size() - at);
                    const tw::LinesPassed pass = tw::passOverWrittenLines(rest, dos, keep, scratch, vectors);
                    std::size_t bytes = 0;
                    for (std::int32_t i = 0; i < pass.lines; ++i, ++line) {
                        ASSERT_LT(line, lines.size());
                        const std::string_view whole = lines[line];
                        bytes += whole.size();
                        Event plain;
                        tw::Options options;
                        options.dosCompatibility = dos;
                        ASSERT_EQ(tw::parseEventLinePlain(whole.substr(0, strnlen(whole.data(), whole.size())), plain,
                                                          options),
                                  tw::kLineRead)
                            << escape(std::string(whole));
                        if (keep == tw::isDue) {
                            ASSERT_FALSE(tw::isDue(plain)) << escape(std::string(whole));
                            continue;
                        }
                        ASSERT_LT(static_cast<std::size_t>(i), shownToTheFilter().size());
                        const Event& shown = shownToTheFilter()[static_cast<std::size_t>(i)];
                        ASSERT_EQ(shown.deadline, plain.deadline) << escape(std::string(whole));
                        ASSERT_EQ(shown.delay, plain.delay) << escape(std::string(whole));
                        ASSERT_EQ(shown.song, plain.song) << escape(std::string(whole));
                    }
                    ASSERT_EQ(pass.bytes, bytes) << "whole lines";
                    passed += pass.lines;
                    at += bytes;
                    if (line == lines.size())
                        break;
                    // It stopped at a line that is not to be passed over, or
                    // too near the end of the text to look at it.
                    if (rest.size() - bytes >= tw::kPassSpan) {
                        ASSERT_FALSE(std::binary_search(mustPass.begin(), mustPass.end(), at))
                            << escape(std::string(lines[line]));
                    }
                    at += lines[line++].size();
                }
                EXPECT_GT(passed, static_cast<std::int32_t>(mustPass.size()) * 9 / 10);
            }
        }
    }
}

// The parser looks at a line 64 bytes at a time: fields, their ends and the
// message's first separator land on every side of those edges here.
TEST(ParseEventLine, FieldsAcrossTheWholeLine)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    const std::string separators = " \t,";
    for (std::size_t lead = 0; lead <= 140; ++lead) {
        for (std::size_t gap : {1, 2, 9, 64}) {
            std::string sep;
            for (std::size_t i = 0; i < gap; ++i)
                sep += separators[(lead + i) % 3];
            const std::string line = std::string(lead, ' ') + "7" + sep + "59" + sep + "*" + sep + "31" + sep +
                                     "12" + sep + "00000094" + sep + "12345678" + sep + "11" + sep +
                                     "first\tsecond,third\n";
            SCOPED_TRACE("lead " + std::to_string(lead) + ", gap " + std::to_string(gap));
            Event e = before();
            tw::Options options;
            ASSERT_EQ(tw::parseEventLine(line, e, options), tw::kLineRead);
            EXPECT_EQ(e.deadline, DateTime(7, 59, W, 31, 11, 94));
            EXPECT_EQ(e.delay, 12345678u);
            EXPECT_EQ(e.song, 11);
            EXPECT_EQ(e.message, "first second,third");
        }
    }
    // A token longer than the 64 bytes looked at together.
    Event e = before();
    tw::Options options;
    const std::string zeros(150, '0');
    ASSERT_EQ(tw::parseEventLine("0 0 0 1 1 " + zeros + "94 " + zeros + "60 0 m", e, options), tw::kLineRead);
    EXPECT_EQ(e.deadline, DateTime(0, 0, 0, 1, 0, 94));
    EXPECT_EQ(e.delay, 60u);
    EXPECT_EQ(e.message, "m");
    // A line that ends on the edge, and one that runs out of fields there.
    for (const std::string& end : {std::string("m"), std::string("")}) {
        std::string line = "0 0 0 1 1 94 60 0 ";
        line += std::string(64 - line.size() - end.size(), ' ') + end;
        ASSERT_EQ(line.size(), 64u);
        e = before();
        EXPECT_EQ(tw::parseEventLine(line, e, options), end.empty() ? tw::kBadLine : tw::kLineRead);
    }
}

// A number field is read the same wherever it stands: as the last bytes of
// the line, or with the rest of a long line behind it.
TEST(ParseEventLine, NumberFieldsAsTheConvertersReadThem)
{
    for (const char* token : {"0", "9", "42", "00000000", "00000001", "1234567", "12345678", "99999999",
                              "123456789", "2147483647", "2147483648", "4294967295", "*", "*12", "abc", "12abc",
                              "1a345678", "1234567a", "+7", "-7", "--7", "5\n", "\n", "/", ":", "\x80",
                              "\xb9", "-2147483649", "0000000000000042", "\r1"}) {
        std::string_view view = token;
        std::int32_t expected = 0;
        tw::parseIntField(&view, expected);
        for (const std::string& rest : {std::string(" 0 m"), std::string(" 0 a long message behind the field")}) {
            const std::string line = std::string("0 0 0 1 1 94 ") + token + rest;
            Event e = before();
            tw::Options options;
            ASSERT_EQ(tw::parseEventLine(line, e, options), tw::kLineRead) << line;
            EXPECT_EQ(e.delay, static_cast<std::uint32_t>(expected)) << line;
        }
        // As the day, the last field before the line ends.
        Event e = before();
        tw::Options options;
        tw::parseEventLine(std::string("0 0 0 ") + token, e, options);
        EXPECT_EQ(e.deadline.day, expected) << token;
    }
}

TEST(ParseEventLine, FieldConverters)
{
    struct Case {
        const char* why;
        const char* token;
        std::int32_t value;
    } cases[] = {
        {"plain", "42", 42},
        {"star", "*", -1},
        {"star then digits", "*12", -1},
        {"letters", "abc", 0},
        {"digits then letters", "12abc", 12},
        {"plus sign", "+7", 7},
        {"minus sign", "-7", -7},
        {"two signs", "--7", 0},
        {"leading white space", " \t\n 9", 9},
        {"newline after the digits", "5\n", 5},
        {"a lone newline", "\n", 0},
        {"largest", "2147483647", 2147483647},
        {"one past the largest", "2147483648", 2147483647},
        {"smallest", "-2147483648", INT32_MIN},
        {"one past the smallest", "-2147483649", INT32_MIN},
        {"far too large", "4294967295", 2147483647},
        {"many digits", "123456789012345678901234", 2147483647},
        {"many digits, negative", "-123456789012345678901234", INT32_MIN},
        {"leading zeros", "0000000000000042", 42},
        {"leading zeros, negative", "-00000000000002147483648", INT32_MIN},
        {"zeros only", "0000000000000000", 0},
    };
    for (const auto& c : cases) {
        std::string_view token = c.token;
        std::int32_t intValue = 1234, longValue = 1234;
        EXPECT_EQ(tw::parseIntField(&token, intValue), 0) << c.why;
        EXPECT_EQ(intValue, c.value) << c.why;
        EXPECT_EQ(tw::parseLongField(&token, longValue), 0) << c.why;
        EXPECT_EQ(longValue, c.value) << c.why;
    }
    std::int32_t untouched = 1234;
    EXPECT_EQ(tw::parseIntField(nullptr, untouched), -1);
    EXPECT_EQ(tw::parseLongField(nullptr, untouched), -1);
    EXPECT_EQ(untouched, 1234);
}

} // namespace
