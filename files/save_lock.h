// SPDX-License-Identifier: MIT
// The lock that orders the saves of one data file, across processes.
#pragma once

#include <chrono>
#include <string>

namespace tw {

// Held from a save's test of whether the file has changed since it was read
// until its new contents are in place, so that of two saves of the same
// file, the later one sees what the earlier one wrote.
//
// The lock is an flock on the data file itself: every name of the file,
// its hard links in other folders included, leads to that one inode, so
// two in-place copies into it can never interleave, and no lock file is
// ever left beside it (nor needed in a folder the user may not write).
// While there is no data file yet, the lock is one on the folder it is to
// be made in. A save that replaces the file gives it a new inode: whoever
// was waiting on the old one finds that the name has moved on and locks
// the new one. The kernel releases the lock when the process holding it
// ends, however it ends.
class SaveLock {
public:
    SaveLock() = default;
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    // Takes the lock for saves of the file `path` names, links followed.
    // True when it is held, or when there is nothing that could be locked
    // or the file system keeps no locks (the save then goes on as it would
    // without one). False when another save held it for longer than the
    // lock timeout; the save must then not go on.
    bool acquire(const std::string& path);

    // Lets the lock go; acquire may be called again.
    void release();

private:
    int fd_ = -1;
};

// How long acquire waits for a lock held by another save: a few seconds
// by default, so that a save never hangs behind a stuck one. For tests.
void setSaveLockTimeout(std::chrono::milliseconds timeout);

} // namespace tw
