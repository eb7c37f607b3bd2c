// Start-up: the run mode and the program's entry point.
#pragma once

namespace tw {

enum class RunMode { Check = 0, Edit = 1 };

// The run mode the arguments choose: the last "-c" or "-e" (only the letter
// after the "-" counts, in either case); check mode without one. Every
// element is examined, the program name included.
RunMode scanSwitches(int argc, const char* const* argv);

// The mode chosen at start-up; read when the main window is created.
RunMode runMode();

// Runs the program; the exit code is always 0.
int runTickWise(int argc, const char* const* argv);

} // namespace tw
