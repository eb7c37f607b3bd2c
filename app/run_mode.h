// SPDX-License-Identifier: MIT
// Start-up: the run mode and the program's entry point.
#pragma once

#include "platform/pm_types.h"

namespace tw {

// Check and edit mode come from the switch scan; the watcher from the one
// whole argument "--watch".
enum class RunMode { Check = 0, Edit = 1, Watch = 2 };

// The run mode the arguments choose: the last "-c" or "-e" (only the letter
// after the "-" counts, in either case); check mode without one. Every
// element is examined, the program name included.
RunMode scanSwitches(int argc, const char* const* argv);

// The run mode of the arguments: the watcher when one of them, after the
// program name, is exactly "--watch"; otherwise scanSwitches's.
RunMode chooseRunMode(int argc, const char* const* argv);

// The mode chosen at start-up; read when the main window is created.
RunMode runMode();

// Test seam: sets the mode as the switch scan would, for tests that start
// the main window themselves.
void setRunModeForTesting(RunMode mode);

// The help instance, created in edit mode; NULLHANDLE in check mode and
// whenever its creation failed.
HWND helpInstance();

// Runs the program; the exit code is 0, or 1 when edit mode finds no
// display to show its window on.
int runTickWise(int argc, const char* const* argv);

} // namespace tw
