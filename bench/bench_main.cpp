// SPDX-License-Identifier: MIT
// Runs the benchmarks with the clock fixed, message boxes and tones counted
// instead of shown, and a scratch directory for the data files.
#include "bench_data.h"
#include "bench_dir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace twbench {

const std::string& benchDir()
{
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tickwise-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("tickwise_bench: cannot create a scratch directory");
            std::exit(1);
        }
        return pattern;
    }();
    return dir;
}

} // namespace twbench

int main(int argc, char** argv)
{
    twbench::quietPlatform();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::fprintf(stderr, "scratch directory: %s\n", twbench::benchDir().c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(twbench::benchDir(), ec);
    if (long boxes = twbench::messageBoxCount(); boxes != 0)
        std::fprintf(stderr, "message boxes raised: %ld\n", boxes);
    return 0;
}
