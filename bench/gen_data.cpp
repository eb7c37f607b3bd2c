// SPDX-License-Identifier: MIT
// tickwise_gen_data: writes a data file of generated events for timing runs,
// and optionally the same events as remind(1) reminders.
#include "bench_data.h"

#include "files/data_file.h"
#include "files/safe_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns command-line options into one generated list and writes it as a data file and, if asked,
// as reminder text too. main checks the arguments before it writes anything, then calls
// quietPlatform so that a message box during the write is counted instead of shown. Exit status 2
// means bad arguments, 1 a failed write.
int usage()
{
    std::fprintf(stderr,
                 "usage: tickwise_gen_data [--past] [--seed N] [--remind REMFILE] COUNT DATAFILE\n"
                 "  --past     fixed dates in the past with small delays: nothing is due\n"
                 "  --remind   also write the events as one-line reminders for remind(1)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    twbench::Mix mix = twbench::Mix::Everyday;
    std::uint32_t seed = 1994;
    std::string remindPath;
    int i = 1;
    // Options must come first: the loop stops at the first argument without a dash, and a count
    // such as -5 is taken as an unknown option.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "--past") == 0)
            mix = twbench::Mix::PastOnly;
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--remind") == 0 && i + 1 < argc)
            remindPath = argv[++i];
        else
            return usage();
    }
    if (argc - i != 2)
        return usage();
    const int count = std::atoi(argv[i]);
    const std::string path = argv[i + 1];
    if (count < 0)
        return usage();

    twbench::quietPlatform();
    const tw::EventList list = twbench::makeEvents(count, mix, seed);
    // A box raised during the write means failure even when the result is 0.
    if (tw::writeDataFile(NULLHANDLE, "TickWise", path, list, tw::Options{}) != 0 ||
        twbench::messageBoxCount() != 0) {
        std::fprintf(stderr, "tickwise_gen_data: cannot write %s\n", path.c_str());
        return 1;
    }
    if (!remindPath.empty()) {
        tw::SafeFile file(remindPath);
        // commit runs only after open succeeds; a failure here leaves the data file already
        // written.
        if (!file.open() || !file.commit(twbench::remindLines(list))) {
            std::fprintf(stderr, "tickwise_gen_data: cannot write %s\n", remindPath.c_str());
            return 1;
        }
    }
    return 0;
}
