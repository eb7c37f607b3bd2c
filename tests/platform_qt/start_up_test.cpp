// SPDX-License-Identifier: MIT
// The work begun beside the toolkit's start: the processor each of its
// threads is begun on, and whether the session bus's connection will fork.
#include "platform/qt/qt_start_up.h"

#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A cpu_set_t starts with indeterminate contents, so it is cleared before any processor is added.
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
    // The candidates are the allowed processors other than the current one, counted upward from it
    // and round past the last. With {0, 1, 2} and current 0 they are 1 and 2, so ranks 1, 2 and 3
    // give 1, 2 and 1 again. The answer is -1 when there is no other processor, when the current
    // one is unknown and when the rank is 0.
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

// libdbus forks to look for a bus only when neither the address nor the
// user's bus socket tells it where one is.
TEST(StartUpThreads, SessionBusNeedsForkWhereNoBusIsNamed)
{
    // Each folder holds a different thing under the name "bus", or nothing at all. The rows below
    // keep only the paths, so these objects must live until the loop is done.
    twtest::TempDir withSocket;
    ASSERT_TRUE(twtest::makeSocket(withSocket.file("bus")));
    twtest::TempDir withFile;
    twtest::writeFile(withFile.file("bus"), "");
    twtest::TempDir withFolder;
    ASSERT_EQ(mkdir(withFolder.file("bus").c_str(), 0700), 0);
    twtest::TempDir empty;
    // Another user's socket, where this test may give one away.
    twtest::TempDir withOthers;
    ASSERT_TRUE(twtest::makeSocket(withOthers.file("bus")));
    // Giving a file away usually needs privileges. Where it succeeds, the socket belongs to
    // another user and the last row expects a fork; where it fails, the socket is still the test's
    // own and the same row expects none.
    const bool givenAway = chown(withOthers.file("bus").c_str(), getuid() + 1, getgid()) == 0;

    struct Case {
        const char* why;
        // nullopt leaves the variable unset, while "" sets it to an empty value; the rows expect
        // both to count as no address.
        std::optional<std::string> address;
        std::optional<std::string> runtime;
        bool forks;
    };
    // The first row pairs its address with the empty folder, so only the address can account for
    // the answer. The file and folder rows show that the name "bus" is not enough: it has to be a
    // socket.
    const Case cases[] = {
        {"an address", "unix:path=/run/user/1000/bus", empty.path(), false},
        {"the user's bus socket", std::nullopt, withSocket.path(), false},
        {"an empty address and the socket", "", withSocket.path(), false},
        {"no address, no socket", std::nullopt, empty.path(), true},
        {"an empty address, no socket", "", empty.path(), true},
        {"a plain file where the socket would be", std::nullopt, withFile.path(), true},
        {"a folder where the socket would be", std::nullopt, withFolder.path(), true},
        {"no runtime folder", std::nullopt, std::nullopt, true},
        {"another user's socket", std::nullopt, withOthers.path(), givenAway},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that one row's settings end before the next row makes its
        // own.
        twtest::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
        twtest::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(platform::qt::sessionBusNeedsFork(), c.forks) << c.why;
    }
}

} // namespace
