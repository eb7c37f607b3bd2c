// SPDX-License-Identifier: MIT
#include "processors.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace tw {
namespace {

// The text of a small file of the system's (/proc, a cgroup's), empty when
// it cannot be read. Read with the system's calls alone, and as few as may
// be: the thread count is decided on the way to a read that it is to make
// faster. `inOneRead`: the file is made whole at each read (a cgroup's
// value, /proc/self/cgroup), so a read that leaves room in the buffer has
// reached its end; else reading goes on to the end (the mount table, made
// a line at a time).
std::string smallFile(const std::string& path, bool inOneRead)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    constexpr std::size_t kMost = std::size_t{1} << 20; // a mount table of a busy machine fits many times over
    while (text.size() < kMost) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (inOneRead && static_cast<std::size_t>(n) < sizeof buffer)
            break;
    }
    ::close(fd);
    return text;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next word of `text`, the words being separated by white space; the
// word and what comes before it are taken off `text`. Empty at the end.
std::string_view nextWord(std::string_view& text)
{
    std::size_t from = 0;
    while (from < text.size() && isSpace(text[from]))
        ++from;
    std::size_t to = from;
    while (to < text.size() && !isSpace(text[to]))
        ++to;
    const std::string_view word = text.substr(from, to - from);
    text.remove_prefix(to);
    return word;
}

// The next line of `text`, without its line feed, taken off `text`.
std::string_view nextLine(std::string_view& text)
{
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

// The number a word starts with, as a stream reads it; nothing when it
// starts with none.
std::optional<std::int64_t> numberIn(std::string_view word)
{
    std::int64_t value = 0;
    const char* from = word.data();
    if (!word.empty() && word.front() == '+')
        ++from;
    const auto [end, error] = std::from_chars(from, word.data() + word.size(), value);
    if (error != std::errc() || end == from)
        return std::nullopt;
    return value;
}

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
    const std::string text = smallFile(file, true);
    std::string_view rest = text;
    const std::string_view quota = nextWord(rest);
    const std::optional<std::int64_t> period = numberIn(nextWord(rest));
    if (!period || quota == "max")
        return 0;
    const std::optional<std::int64_t> time = numberIn(quota);
    return time ? processorsFor(*time, *period) : 0;
}

// The number at the start of a file, as in cgroup v1's files.
std::optional<std::int64_t> numberInFile(const std::string& file)
{
    const std::string text = smallFile(file, true);
    std::string_view rest = text;
    return numberIn(nextWord(rest));
}

// cgroup v1: the quota is -1 when there is none, and then the period is
// not read.
unsigned quotaInCfsFiles(const std::string& folder)
{
    const std::optional<std::int64_t> quota = numberInFile(folder + "/cpu.cfs_quota_us");
    if (!quota || *quota <= 0)
        return 0;
    const std::optional<std::int64_t> period = numberInFile(folder + "/cpu.cfs_period_us");
    return period ? processorsFor(*quota, *period) : 0;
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

// True when `item` is one of the comma-separated items of `list`.
bool listHas(std::string_view list, std::string_view item)
{
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        if (list.substr(0, comma) == item)
            return true;
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
    return false;
}

CgroupMounts findMounts(const std::string& mountinfo)
{
    CgroupMounts mounts;
    const std::string text = smallFile(mountinfo, false);
    std::string_view lines = text;
    while (!lines.empty() && !(mounts.v2.found && mounts.cpu.found)) {
        // id parent major:minor root point options [optional...] - type source super-options
        std::string_view line = nextLine(lines);
        std::string_view fields[6];
        for (std::string_view& field : fields)
            field = nextWord(line);
        if (fields[5].empty())
            continue;
        std::string_view word;
        while (!(word = nextWord(line)).empty() && word != "-") {
        }
        const std::string_view type = nextWord(line), source = nextWord(line), super = nextWord(line);
        if (super.empty())
            continue;
        (void)source;
        Mount* mount = nullptr;
        if (type == "cgroup2")
            mount = &mounts.v2;
        else if (type == "cgroup" && listHas(super, "cpu"))
            mount = &mounts.cpu;
        if (mount != nullptr && !mount->found)
            *mount = {std::string(fields[3]), std::string(fields[4]), true};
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
    const std::string cgroups = smallFile(root + "/proc/self/cgroup", true);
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
    for (std::string_view lines = cgroups; !lines.empty();) {
        const std::string_view line = nextLine(lines);
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        std::string path(line.substr(second + 1));
        if (controllers.empty() && line.substr(0, first) == "0") {
            const Mount& mount = mountOf(true);
            if (mount.found && belowRoot(mount, path))
                take(lowestQuotaUp(root + mount.point, path, [](const std::string& folder) {
                    return quotaInCpuMax(folder + "/cpu.max");
                }));
        } else if (listHas(controllers, "cpu")) {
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
