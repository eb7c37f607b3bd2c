// SPDX-License-Identifier: MIT
// The work begun beside the toolkit's start: the processor each of its
// threads is begun on.
#include "platform/qt/qt_start_up.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

cpu_set_t processors(std::initializer_list<int> cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    return set;
}

TEST(StartUpThreads, BegunOnAnotherAllowedProcessor)
{
    struct Case {
        const char* why;
        cpu_set_t allowed;
        int current;
        int rank;
        int expected;
    };
    const Case cases[] = {
        {"the next one up", processors({0, 1, 2, 3}), 1, 1, 2},
        {"the second one up", processors({0, 1, 2, 3}), 1, 2, 3},
        {"counting round past the last", processors({0, 1, 2, 3}), 3, 1, 0},
        {"fewer others than the rank: round them again", processors({0, 1, 2}), 0, 3, 1},
        {"gaps in the set are passed over", processors({2, 9, 40}), 9, 1, 40},
        {"the current one outside the set", processors({4, 6}), 5, 1, 6},
        {"a processor of a large machine", processors({3, 1000}), 3, 1, 1000},
        {"no other processor", processors({5}), 5, 1, -1},
        {"the current one unknown", processors({0, 1}), -1, 1, -1},
        {"no rank", processors({0, 1}), 0, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::qt::otherProcessor(c.allowed, c.current, c.rank), c.expected) << c.why;
}

} // namespace
