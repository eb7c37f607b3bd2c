// SPDX-License-Identifier: MIT
// A save when the address space is nearly used up, as after a read that ran
// out of memory: in a child under RLIMIT_AS, with a list that leaves too
// little room for the file's new contents. The save gives the write error,
// returns, and leaves the old file whole.

#include "files/data_file.h"

#include "files_test_support.h"
#include "support/in_child.h"
#include "support/temp_dir.h"

#include "platform/address_sanitizer.h"
#include "platform/test_hooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace {


// The process's address space in bytes, from /proc/self/statm.
long long addressSpace()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    statm >> pages;
    return pages * 4096;
}

TEST(SaveOutOfMemory, GivesTheWriteErrorAndLeavesTheOldFile)
{
    if (platform::kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
    twtest::TempDir dir;
    const std::string path = dir.file("tickwise.dat");
    const std::string old = "   0   0   9   1   1  99    259200   0  The old file\n";
    twtest::writeFile(path, old);

    const twtest::ChildResult child = twtest::runInChild([&] {
        std::vector<std::string> boxes;
        platform::setMessageBoxHook([&boxes](const platform::MessageBoxRequest& box) {
            boxes.push_back(box.text);
            return MBID_OK;
        });
        // A million events: their file takes about 60 MB, more than the
        // room the limit leaves.
        tw::EventList list;
        for (int i = 0; i < 1000000; ++i) {
            tw::Event* e = list.insertAfter(list.count() - 1);
            e->message = "An event among a million, with a message of some length";
        }
        boxes.reserve(8);
        const long long room = 16ll << 20;
        const rlimit limit{static_cast<rlim_t>(addressSpace() + room), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 3;
        tw::Options options{};
        int status = 0;
        try {
            status = tw::writeDataFile(filestest::kOwner, filestest::kCaption, path, list, options);
        } catch (const std::bad_alloc&) {
            std::_Exit(4); // the fault itself: it escaped the save
        }
        for (const std::string& box : boxes)
            std::printf("box %s\n", box.c_str());
        return status;
    });
    EXPECT_EQ(child.exitCode, 1) << child.err;
    EXPECT_EQ(child.out, "box Error: unable to write data file " + path + "\n") << child.err;
    EXPECT_EQ(twtest::readFile(path), old);
    EXPECT_EQ(twtest::namesIn(dir.path()), std::vector<std::string>{"tickwise.dat"}) << "nothing left beside it";
}

} // namespace
