// SPDX-License-Identifier: MIT
// readDataFile on an arbitrary file, in both formats, then what the program
// does with what it read: the due and expired tests, the alert text, a save
// and a second read of the saved file, and the sort. A filtered read of the
// same file, in order and in stretches on several threads (files of any
// size are cut into them here), keeps the same events with the same boxes.
#include "fuzz_support.h"

#include "events/check_pass.h"
#include "files/data_file.h"
#include "files/stretch_reader.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string inputPath;
std::string savedPath;

// The message with its control bytes as \xNN, for the failure report.
std::string escaped(std::string_view text)
{
    std::string out;
    char hex[8];
    for (unsigned char ch : text) {
        if (ch < 0x20 || ch >= 0x7f || ch == '\\') {
            std::snprintf(hex, sizeof hex, "\\x%02x", ch);
            out += hex;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

void report(const char* when, std::int32_t i, const tw::Event& e)
{
    const tw::DateTime& d = e.deadline;
    std::fprintf(stderr, "event %d %s: %d %d %d %d %d %d delay %u song %d [%s]\n", i, when, d.sec, d.min, d.hour,
                 d.day, d.month, d.year, e.delay, e.song, escaped(e.message).c_str());
}

void writeInput(const std::uint8_t* data, std::size_t size)
{
    int fd = open(inputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        twfuzz::fail("cannot write the input file");
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0)
            twfuzz::fail("cannot write the input file");
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    close(fd);
}

// A save of `list` read back with the options the first read left gives the
// same events, but for the songs, which the DOS format does not keep.
void checkSaveAndReload(const tw::EventList& list, const tw::Options& options)
{
    if (tw::writeDataFile(NULLHANDLE, "TickWise", savedPath, list, options) != 0)
        twfuzz::fail("the save failed");
    twfuzz::clearBoxes();
    tw::Options again = options;
    const tw::EventList reread = tw::readDataFile(NULLHANDLE, "TickWise", savedPath, again);
    if (twfuzz::boxCount() != 0) {
        std::fprintf(stderr, "reading the saved file showed:\n%s", twfuzz::lastBoxes().c_str());
        twfuzz::fail("a saved file does not read back without messages");
    }
    FUZZ_CHECK(again.dosCompatibility == options.dosCompatibility);
    FUZZ_CHECK(reread.count() == list.count());
    for (std::int32_t i = 0; i < list.count(); ++i) {
        const tw::Event& a = list.at(i);
        const tw::Event& b = reread.at(i);
        if (a.deadline != b.deadline || a.delay != b.delay || !(a.message == b.message) ||
            (!options.dosCompatibility && a.song != b.song)) {
            report("before", i, a);
            report("after ", i, b);
            twfuzz::fail("an event changed on the way through a save");
        }
    }
}

// A filter that keeps some events by their fields, as check mode keeps the
// due ones.
bool oddSeconds(const tw::Event& event)
{
    return (event.deadline.sec & 1) != 0 || event.song == 3;
}

// The filtered read on `threads` threads, in `stretches` stretches of one
// length (0: cut as the program cuts them): the events as text, the boxes,
// where it stopped and the format after it.
std::string filteredRead(unsigned threads, unsigned stretches, std::uint8_t dos)
{
    tw::setStretchReadForTesting(0, threads, stretches);
    tw::Options options;
    options.dosCompatibility = dos;
    tw::DataFileRead read;
    twfuzz::clearBoxes();
    const tw::EventList list = tw::readDataFile(NULLHANDLE, "TickWise", inputPath, options, &read, oddSeconds);
    std::string out = twfuzz::lastBoxes();
    char line[64];
    std::snprintf(line, sizeof line, "stopped %d dos %d\n", read.stoppedAtLine, options.dosCompatibility);
    out += line;
    for (std::int32_t i = 0; i < list.count(); ++i) {
        const tw::Event& e = list.at(i);
        const tw::DateTime& d = e.deadline;
        std::snprintf(line, sizeof line, "%d %d %d %d %d %d %u %d ", d.sec, d.min, d.hour, d.day, d.month, d.year,
                      e.delay, e.song);
        out += line + escaped(e.message) + "\n";
    }
    return out;
}

// The stretches meet where a read in order goes on without a seam.
void checkStretchRead(std::uint8_t dos)
{
    const std::string inOrder = filteredRead(1, 1, dos);
    const struct {
        unsigned threads, stretches;
    } cuts[] = {{2, 2}, {5, 5}, {2, 7}, {3, 0}};
    for (const auto& cut : cuts) {
        const std::string inStretches = filteredRead(cut.threads, cut.stretches, dos);
        if (inStretches != inOrder) {
            std::fprintf(stderr, "in order:\n%s\non %u threads, %u stretches:\n%s", inOrder.c_str(), cut.threads,
                         cut.stretches, inStretches.c_str());
            twfuzz::fail("a read in stretches differs from the read in order");
        }
    }
    tw::setStretchReadForTesting(std::size_t{1} << 20, 0, 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    twfuzz::quietPlatform();
    // Every run saves a file, flushed to disk: keep the scratch files in
    // memory unless TMPDIR says otherwise.
    std::filesystem::path base = std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm")
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string dir = (base / "tickwise-fuzz-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr)
        twfuzz::fail("cannot create a scratch directory");
    inputPath = dir + "/input.dat";
    savedPath = dir + "/saved.dat";
    // The directory stays behind while the fuzzer runs; remove it at exit.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(inputPath).parent_path(), ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    writeInput(data, size);
    for (std::uint8_t dos : {0, 1}) {
        tw::Options options;
        options.dosCompatibility = dos;
        twfuzz::clearBoxes();
        tw::EventList list = tw::readDataFile(NULLHANDLE, "TickWise", inputPath, options);
        for (std::int32_t i = 0; i < list.count(); ++i) {
            const tw::Event& event = list.at(i);
            FUZZ_CHECK(event.message.size() <= tw::kMessageLimit);
            FUZZ_CHECK(event.message.find('\n') == std::string::npos);
            (void)tw::isDue(event);
            (void)tw::isExpired(event.deadline);
            FUZZ_CHECK(!tw::alertText(event).empty());
        }
        checkSaveAndReload(list, options);
        checkStretchRead(dos);
        list.sortByDeadline();
        FUZZ_CHECK(!list.sortByDeadline()); // a sorted list stays put
    }
    return 0;
}
