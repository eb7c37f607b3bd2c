// SPDX-License-Identifier: MIT
// How many processors the program may keep busy at once, and where its
// threads start.
#pragma once

#include <string>

#include <sched.h>

namespace tw {

// The processors this process may run on (its CPU affinity), fewer when its
// control group's CPU quota allows less time than that: a quota of 1.5
// processors counts as 2. At least 1. The quota is not looked for when the
// affinity allows one processor, since it can only lower the count.
unsigned usableProcessors();

// The CPU quota of this process's control group, in processors rounded up,
// the lowest along its path of cgroup v2 (cpu.max) or v1 (cpu.cfs_quota_us
// over cpu.cfs_period_us); 0 when there is none or it cannot be read. The
// files are read below `root` ("" for the system's own: /proc/self/cgroup,
// /proc/self/mountinfo and the mount points named there).
unsigned cgroupCpuQuota(const std::string& root);

// Where new threads start. A thread created as it comes is queued on its
// creator's processor, and on some virtual machines reaches an idle one
// only a millisecond or two later, or once the creator is done; one
// created with an affinity that leaves out its creator's processor starts
// at once on another, and may then widen its affinity back to the whole.
struct ThreadPlacement {
    cpu_set_t allowed;  // the process's affinity, when `known`
    cpu_set_t others;   // the same without the creator's processor
    bool known = false; // false: the affinity could not be read, or has more processors than cpu_set_t holds

    // The processors a new thread starts on, or null where the system is
    // to choose: the affinity is unknown, or holds the creator's alone.
    const cpu_set_t* startOn() const { return known && CPU_COUNT(&others) > 0 ? &others : nullptr; }
};

// The placement for threads created by the calling thread, on the
// processor it runs on now.
ThreadPlacement threadPlacement();

} // namespace tw
