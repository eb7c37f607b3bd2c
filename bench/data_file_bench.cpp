// SPDX-License-Identifier: MIT
// Reading and saving data files of 1k, 10k and 100k events.
#include "bench_data.h"
#include "bench_dir.h"

#include "events/event.h"
#include "files/data_file.h"
#include "files/event_line.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <sys/stat.h>

namespace {

std::int64_t fileSize(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

// The file to read is written once per size, by the program's own writer.
const std::string& readFixture(int count)
{
    static std::map<int, std::string> paths;
    auto [it, added] = paths.try_emplace(count);
    if (added) {
        it->second = twbench::benchDir() + "/read_" + std::to_string(count) + ".dat";
        const tw::EventList list = twbench::makeEvents(count, twbench::Mix::Everyday);
        tw::writeDataFile(NULLHANDLE, "TickWise", it->second, list, tw::Options{});
    }
    return it->second;
}

// The whole reader: open, split into lines, parse, build the list, free it.
void BM_ReadDataFile(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string& path = readFixture(count);
    const long boxesBefore = twbench::messageBoxCount();
    for (auto _ : state) {
        tw::Options options;
        tw::EventList list = tw::readDataFile(NULLHANDLE, "TickWise", path, options);
        if (list.count() != count) {
            state.SkipWithError("the reader did not return every event");
            break;
        }
        benchmark::DoNotOptimize(list);
    }
    if (twbench::messageBoxCount() != boxesBefore)
        state.SkipWithError("the reader showed a message box");
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
BENCHMARK(BM_ReadDataFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One Save: the header and every line to a temporary file, flushed to disk,
// then moved over the data file (and the directory flushed).
void BM_WriteDataFile(benchmark::State& state, bool backup)
{
    const int count = static_cast<int>(state.range(0));
    const tw::EventList list = twbench::makeEvents(count, twbench::Mix::Everyday);
    const std::string path = twbench::benchDir() + "/write_" + std::to_string(count) + ".dat";
    tw::Options options;
    options.backupDataFile = backup ? 1 : 0;
    const long boxesBefore = twbench::messageBoxCount();
    tw::writeDataFile(NULLHANDLE, "TickWise", path, list, options); // so a backup has something to copy
    for (auto _ : state) {
        if (tw::writeDataFile(NULLHANDLE, "TickWise", path, list, options) != 0) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    if (twbench::messageBoxCount() != boxesBefore)
        state.SkipWithError("the writer showed a message box");
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
BENCHMARK_CAPTURE(BM_WriteDataFile, plain, false)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteDataFile, with_backup, true)->Arg(100000)->Unit(benchmark::kMillisecond);

// The parser alone on one typical line, without the file around it: the
// fast one (separator masks, eight digits at once) and the plain reading it
// must agree with, to show what the fast path gains.
void BM_ParseEventLine(benchmark::State& state, int (*parse)(std::string_view, tw::Event&, tw::Options&))
{
    const std::string line = "   0  30   9  25  12  94    259200   3  Christmas dinner at Anna's, bring the cake\n";
    tw::Event event;
    for (auto _ : state) {
        tw::Options options;
        benchmark::DoNotOptimize(parse(line, event, options));
        benchmark::DoNotOptimize(event);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_ParseEventLine, fast, static_cast<int (*)(std::string_view, tw::Event&, tw::Options&)>(
                                               tw::parseEventLine));
BENCHMARK_CAPTURE(BM_ParseEventLine, plain, tw::parseEventLinePlain);

// The pass over written lines that check mode makes, on the text of a file
// of events long gone (none due), already in memory: the work of a line
// without the reads around it, for each width of vector this processor has.
void BM_PassOverWrittenLines(benchmark::State& state, tw::Vectors vectors)
{
    if (!tw::vectorsUsable(vectors)) {
        state.SkipWithError("this processor lacks these vectors");
        return;
    }
    static const std::string text = [] {
        const std::string path = twbench::benchDir() + "/pass.dat";
        tw::writeDataFile(NULLHANDLE, "TickWise", path, twbench::makeEvents(100000, twbench::Mix::PastOnly),
                          tw::Options{});
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    // The comment lines at the top are the reader's to pass.
    const std::size_t first = text.find("\n ") + 1;
    const std::string_view lines(text.data() + first, text.size() - first);
    std::size_t passed = 0;
    for (auto _ : state) {
        tw::Event scratch;
        const tw::LinesPassed out = tw::passOverWrittenLines(lines, false, &tw::isDue, scratch, vectors);
        passed = out.lines;
        benchmark::DoNotOptimize(out);
    }
    // It leaves the last lines, closer to the end than it looks ahead, to
    // the reader.
    if (passed + 3 < 100000)
        state.SkipWithError("the pass stopped early");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(passed));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK_CAPTURE(BM_PassOverWrittenLines, bytes, tw::Vectors::kBytes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PassOverWrittenLines, sixteen, tw::Vectors::kSixteen)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PassOverWrittenLines, thirty_two, tw::Vectors::kThirtyTwo)->Unit(benchmark::kMillisecond);

} // namespace
