// SPDX-License-Identifier: MIT
// Start-up: the run mode and the program's entry point.
#pragma once

#include "platform/end_requests.h"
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

// Edit mode told from outside to end. A signal (a logout's SIGHUP, a
// shutdown's SIGTERM, Ctrl+C) ends the program at once, its unsaved changes
// kept for the next start. At the session's end the user is asked "Exit
// without saving?" (owned by `client`) where the session manager lets the
// program ask: Cancel keeps the program, and the session, going; where
// nobody may be asked, the changes are kept as for a signal. The message
// loop then ends as on a confirmed quit (WM_QUIT is posted, nothing left
// unsaved). True when the program ends.
bool endOnRequest(const platform::EndRequest& request, HWND client);

// Runs the program; the exit code is 0, or 1 when edit mode finds no
// display to show its window on.
int runTickWise(int argc, const char* const* argv);

} // namespace tw
