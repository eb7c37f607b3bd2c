// SPDX-License-Identifier: MIT
// How many processors the program may keep busy at once.
#pragma once

#include <string>

namespace tw {

// The processors this process may run on (its CPU affinity), fewer when its
// control group's CPU quota allows less time than that: a quota of 1.5
// processors counts as 2. At least 1.
unsigned usableProcessors();

// The CPU quota of this process's control group, in processors rounded up,
// the lowest along its path of cgroup v2 (cpu.max) or v1 (cpu.cfs_quota_us
// over cpu.cfs_period_us); 0 when there is none or it cannot be read. The
// files are read below `root` ("" for the system's own: /proc/self/cgroup,
// /proc/self/mountinfo and the mount points named there).
unsigned cgroupCpuQuota(const std::string& root);

} // namespace tw
