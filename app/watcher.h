// SPDX-License-Identifier: MIT
// The watcher (tickwise --watch): check passes at the seconds at which
// events turn due, asleep in between.
#pragma once

#include "platform/pm_types.h"

#include <ctime>
#include <string>

namespace tw {

// What a watcher sleeps on and the clock it reads: the real-time timer,
// the data file's folder and the signals, or a test's script.
class WatchWaiter {
public:
    enum class Wake {
        Time,            // the clock reached the second asked for
        ClockSet,        // the clock was set, or the machine slept, meanwhile
        DataFileChanged, // the data file was written, replaced or removed, and has settled
        End,             // nothing more will come: the watcher ends
    };

    virtual ~WatchWaiter() = default;

    // The real-time clock, in whole seconds.
    virtual std::time_t now() = 0;

    // Sleeps until the clock reads `until` or something else happens.
    virtual Wake wait(std::time_t until) = 0;

    // True when the clock was set, or the machine slept, since the last
    // wait() or the last call of this; for time spent in the boxes.
    virtual bool clockJumped() = 0;
};

// Runs the watcher's passes, the first at once, until `waiter` says End.
// Each pass reads the initialization file and the data file again and
// alerts, one after the other in list order, the events that turned due
// since the pass before, as the check pass alerts them (owned by `owner`).
void runWatcher(HWND owner, const std::string& iniPath, const std::string& dataPath, WatchWaiter& waiter);

// The real waiter: a timer on the real-time clock that ends early when the
// clock is set, an inotify watch on the data file's folder, and SIGTERM
// and SIGHUP, which end the program at once with status 0.
int runWatchMode(HWND owner, const std::string& iniPath, const std::string& dataPath);

// Takes the one-watcher-per-data-file lock in $XDG_RUNTIME_DIR. False when
// another watcher holds it (said on standard error); true when taken, or
// when there is no runtime folder to keep it in (said too).
bool takeWatcherLock(const std::string& dataPath);

} // namespace tw
