// SPDX-License-Identifier: MIT
// How many threads a read may keep busy: the processors the process may
// run on and the CPU quota of its control group.

#include "files/processors.h"
#include "files/stretch_reader.h"

#include "support/in_child.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sched.h>

namespace {

// A folder tree that stands for /proc/self and the cgroup mounts.
struct FakeSystem {
    twtest::TempDir dir;

    void write(const std::string& file, const std::string& contents) const
    {
        const std::string path = dir.path() + file;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        twtest::writeFile(path, contents);
    }
};

TEST(CgroupCpuQuota, LowestQuotaAlongThePathRoundedUp)
{
    const std::string v2Mount = "30 1 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
    const std::string v1Mounts = "40 1 0:30 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
                                 "41 1 0:31 /docker/abc /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n";
    struct File {
        std::string path, contents;
    };
    struct Case {
        const char* why;
        std::vector<File> files;
        unsigned quota;
    } cases[] = {
        {"cgroup v2 without a quota",
         {{"/proc/self/cgroup", "0::/user.slice/app\n"},
          {"/proc/self/mountinfo", v2Mount},
          {"/sys/fs/cgroup/user.slice/app/cpu.max", "max 100000\n"}},
         0},
        {"cgroup v2, one and a half processors count as two",
         {{"/proc/self/cgroup", "0::/user.slice/app\n"},
          {"/proc/self/mountinfo", v2Mount},
          {"/sys/fs/cgroup/user.slice/app/cpu.max", "150000 100000\n"}},
         2},
        {"cgroup v2, a parent's lower quota holds",
         {{"/proc/self/cgroup", "0::/user.slice/app\n"},
          {"/proc/self/mountinfo", v2Mount},
          {"/sys/fs/cgroup/user.slice/app/cpu.max", "400000 100000\n"},
          {"/sys/fs/cgroup/user.slice/cpu.max", "100000 100000\n"}},
         1},
        {"cgroup v1, the cpu controller mounted from a container's folder",
         {{"/proc/self/cgroup", "5:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n"},
          {"/proc/self/mountinfo", v1Mounts},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "300000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         3},
        {"cgroup v1 without a quota",
         {{"/proc/self/cgroup", "4:cpu,cpuacct:/docker/abc\n"},
          {"/proc/self/mountinfo", v1Mounts},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         0},
        {"no cgroup files at all", {}, 0},
        {"a quota file that holds nonsense",
         {{"/proc/self/cgroup", "0::/\n"}, {"/proc/self/mountinfo", v2Mount}, {"/sys/fs/cgroup/cpu.max", "x y\n"}},
         0},
    };
    for (const Case& c : cases) {
        FakeSystem system;
        for (const File& f : c.files)
            system.write(f.path, f.contents);
        EXPECT_EQ(tw::cgroupCpuQuota(system.dir.path()), c.quota) << c.why;
    }
}

// Pinned to one processor (taskset -c 0), the program reads with one
// thread: a read in order.
TEST(UsableProcessors, FollowTheAffinity)
{
    const twtest::ChildResult child = twtest::runInChild([] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return 2;
        int first = 0;
        while (!CPU_ISSET(first, &set))
            ++first;
        const unsigned all = static_cast<unsigned>(CPU_COUNT(&set));
        if (tw::usableProcessors() > all)
            return 3;
        CPU_ZERO(&set);
        CPU_SET(first, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0)
            return 2;
        std::printf("%u %u\n", tw::usableProcessors(), tw::stretchReadThreads(std::size_t{64} << 20));
        return 0;
    });
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, "1 1\n");
}

// A file of less than 2 MB is read in order, and one of 3 MB on 3
// threads at most, whatever the processors.
TEST(StretchReadThreads, NoMoreThanOneAMegabyte)
{
    EXPECT_EQ(tw::stretchReadThreads(0), 1u);
    EXPECT_EQ(tw::stretchReadThreads((std::size_t{2} << 20) - 1), 1u);
    EXPECT_LE(tw::stretchReadThreads(std::size_t{3} << 20), 3u);
}

// Threads start on the processors of the affinity other than their
// creator's: pinned to two, on the other one; pinned to one, where the
// system puts them.
TEST(ThreadPlacement, LeavesOutTheCreatorsProcessor)
{
    const twtest::ChildResult child = twtest::runInChild([] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return 2;
        int cpus[2] = {-1, -1};
        for (int cpu = 0, found = 0; cpu < CPU_SETSIZE && found < 2; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus[found++] = cpu;
        if (cpus[1] < 0)
            return 4; // one processor: nothing to place on
        CPU_ZERO(&set);
        CPU_SET(cpus[0], &set);
        CPU_SET(cpus[1], &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0)
            return 2;
        // The creator may move between the two meanwhile; either way one is left.
        const tw::ThreadPlacement two = tw::threadPlacement();
        const cpu_set_t* on = two.startOn();
        std::printf("two: %d of %d", on == nullptr ? 0 : CPU_COUNT(on), CPU_COUNT(&two.allowed));
        if (on != nullptr)
            std::printf(", %s", CPU_ISSET(cpus[0], on) || CPU_ISSET(cpus[1], on) ? "one of them" : "another");
        CPU_CLR(cpus[1], &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0)
            return 2;
        std::printf("; one: %s\n", tw::threadPlacement().startOn() == nullptr ? "none" : "some");
        return 0;
    });
    if (child.exitCode == 4)
        GTEST_SKIP() << "one processor";
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, "two: 1 of 2, one of them; one: none\n");
}

} // namespace
