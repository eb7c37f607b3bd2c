// SPDX-License-Identifier: MIT
#include "processors.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include <sched.h>

namespace tw {
namespace {

// Whole processors for `quota` microseconds of CPU time in every `period`;
// 0 for none.
unsigned processorsFor(std::int64_t quota, std::int64_t period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    return static_cast<unsigned>(std::min<std::int64_t>((quota + period - 1) / period, 1 << 20));
}

// cgroup v2: "max 100000" is no quota, "150000 100000" one and a half.
unsigned quotaInCpuMax(const std::string& file)
{
    std::ifstream in(file);
    std::string quota;
    std::int64_t period = 0;
    if (!(in >> quota >> period) || quota == "max")
        return 0;
    try {
        return processorsFor(std::stoll(quota), period);
    } catch (const std::exception&) {
        return 0;
    }
}

// cgroup v1: the quota is -1 when there is none.
unsigned quotaInCfsFiles(const std::string& folder)
{
    std::ifstream quotaFile(folder + "/cpu.cfs_quota_us");
    std::ifstream periodFile(folder + "/cpu.cfs_period_us");
    std::int64_t quota = 0, period = 0;
    if (!(quotaFile >> quota) || !(periodFile >> period))
        return 0;
    return processorsFor(quota, period);
}

// The lowest quota of `path`'s folders below `mountPoint`, up to the
// mount point itself; 0 when none has one.
template <typename Quota>
unsigned lowestQuotaUp(const std::string& mountPoint, std::string path, Quota quotaOf)
{
    unsigned lowest = 0;
    for (;;) {
        const unsigned quota = quotaOf(mountPoint + path);
        if (quota != 0)
            lowest = lowest == 0 ? quota : std::min(lowest, quota);
        if (path.empty() || path == "/")
            return lowest;
        const std::size_t slash = path.rfind('/');
        path.resize(slash == std::string::npos ? 0 : slash);
    }
}

struct Mount {
    std::string root;  // the folder of the hierarchy mounted there
    std::string point; // where it is mounted
    bool found = false;
};

// The cgroup mounts a CPU quota is read from: cgroup v2's hierarchy and
// cgroup v1's with the cpu controller, each the first in `mountinfo`.
struct CgroupMounts {
    Mount v2, cpu;
};

CgroupMounts findMounts(const std::string& mountinfo)
{
    CgroupMounts mounts;
    std::ifstream in(mountinfo);
    for (std::string line; std::getline(in, line) && !(mounts.v2.found && mounts.cpu.found);) {
        // id parent major:minor root point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options, word;
        if (!(fields >> id >> parent >> device >> root >> point >> options))
            continue;
        while (fields >> word && word != "-") {
        }
        std::string type, source, super;
        if (!(fields >> type >> source >> super))
            continue;
        Mount* mount = nullptr;
        if (type == "cgroup2") {
            mount = &mounts.v2;
        } else if (type == "cgroup") {
            std::istringstream items(super);
            for (std::string item; std::getline(items, item, ',');)
                if (item == "cpu")
                    mount = &mounts.cpu;
        }
        if (mount != nullptr && !mount->found)
            *mount = {root, point, true};
    }
    return mounts;
}

// `path` as seen below the mount's root, or false when it lies outside.
bool belowRoot(const Mount& mount, std::string& path)
{
    if (mount.root == "/")
        return true;
    if (path.compare(0, mount.root.size(), mount.root) != 0)
        return false;
    path.erase(0, mount.root.size());
    return true;
}

} // namespace

unsigned cgroupCpuQuota(const std::string& root)
{
    std::ifstream cgroups(root + "/proc/self/cgroup");
    unsigned lowest = 0;
    auto take = [&lowest](unsigned quota) {
        if (quota != 0)
            lowest = lowest == 0 ? quota : std::min(lowest, quota);
    };
    // The mount table, read once, when a line of the process's cgroups needs it.
    std::optional<CgroupMounts> mounts;
    auto mountOf = [&](bool v2) -> const Mount& {
        if (!mounts)
            mounts = findMounts(root + "/proc/self/mountinfo");
        return v2 ? mounts->v2 : mounts->cpu;
    };
    // Each line: hierarchy-id:controllers:path; cgroup v2's is "0::path".
    for (std::string line; std::getline(cgroups, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        std::istringstream items(controllers);
        bool cpu = false;
        for (std::string item; std::getline(items, item, ',');)
            cpu = cpu || item == "cpu";
        if (controllers.empty() && line.compare(0, first, "0") == 0) {
            const Mount& mount = mountOf(true);
            if (mount.found && belowRoot(mount, path))
                take(lowestQuotaUp(root + mount.point, path, [](const std::string& folder) {
                    return quotaInCpuMax(folder + "/cpu.max");
                }));
        } else if (cpu) {
            const Mount& mount = mountOf(false);
            if (mount.found && belowRoot(mount, path))
                take(lowestQuotaUp(root + mount.point, path, quotaInCfsFiles));
        }
    }
    return lowest;
}

unsigned usableProcessors()
{
    unsigned count = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        count = static_cast<unsigned>(CPU_COUNT(&set));
    if (count == 0) {
        // More processors than a cpu_set_t holds: ask for a bigger set.
        const int bits = 1 << 14;
        cpu_set_t* big = CPU_ALLOC(bits);
        if (big != nullptr) {
            const std::size_t size = CPU_ALLOC_SIZE(bits);
            if (sched_getaffinity(0, size, big) == 0)
                count = static_cast<unsigned>(CPU_COUNT_S(size, big));
            CPU_FREE(big);
        }
    }
    if (count <= 1)
        return 1; // a quota cannot raise it
    const unsigned quota = cgroupCpuQuota("");
    return quota != 0 ? std::min(count, quota) : count;
}

} // namespace tw

namespace tw {

ThreadPlacement threadPlacement()
{
    ThreadPlacement placement;
    CPU_ZERO(&placement.allowed);
    placement.known = sched_getaffinity(0, sizeof placement.allowed, &placement.allowed) == 0;
    placement.others = placement.allowed;
    const int current = sched_getcpu();
    if (current >= 0 && current < CPU_SETSIZE)
        CPU_CLR(current, &placement.others);
    return placement;
}

} // namespace tw
