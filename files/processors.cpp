// SPDX-License-Identifier: MIT
#include "processors.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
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
};

// The mount of the cgroup hierarchy with `controller` ("" for cgroup v2).
bool findMount(const std::string& mountinfo, const std::string& controller, Mount& mount)
{
    std::ifstream in(mountinfo);
    for (std::string line; std::getline(in, line);) {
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
        bool match = false;
        if (controller.empty()) {
            match = type == "cgroup2";
        } else if (type == "cgroup") {
            std::istringstream items(super);
            for (std::string item; std::getline(items, item, ',');)
                match = match || item == controller;
        }
        if (match) {
            mount = {root, point};
            return true;
        }
    }
    return false;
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
        Mount mount;
        if (controllers.empty() && line.compare(0, first, "0") == 0) {
            if (findMount(root + "/proc/self/mountinfo", "", mount) && belowRoot(mount, path))
                take(lowestQuotaUp(root + mount.point, path, [](const std::string& folder) {
                    return quotaInCpuMax(folder + "/cpu.max");
                }));
        } else if (cpu) {
            if (findMount(root + "/proc/self/mountinfo", "cpu", mount) && belowRoot(mount, path))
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
    count = std::max(count, 1u);
    const unsigned quota = cgroupCpuQuota("");
    return quota != 0 ? std::min(count, quota) : count;
}

} // namespace tw
