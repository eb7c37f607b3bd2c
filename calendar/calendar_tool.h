// SPDX-License-Identifier: MIT
// tickwise --export-ics and --import-ics: the data file's events to and
// from an iCalendar file, in a program of their own (tickwise-ics) so that
// check mode and edit mode never load the calendar library.
#pragma once

#include <ctime>
#include <string>

namespace tw::ics {

// The files a run works on.
struct ToolFiles {
    std::string dataPath;
    std::string iniPath;
};

// Writes the calendar of the data file's events to `calendarPath`, or to
// standard output when it is empty, seen at `now`; each event left out is
// named on standard error. 0 when written; 1 when the data file could not
// be read whole (nothing is written) or the calendar could not be written.
int exportEvents(const ToolFiles& files, const std::string& calendarPath, std::time_t now);

// Adds the events of the calendar `calendarPath` that the data file can
// hold and does not hold yet to the data file, through the data file's
// safe save with the options of the initialization file, and prints how
// many were added and skipped; each event skipped for what it is named on
// standard error. 0 when the data file holds them (nothing to add
// included); 1 when nothing was added: the calendar could not be read, the
// data file could not be read whole, changed meanwhile or could not be
// saved, and it is then as it was.
int importEvents(const ToolFiles& files, const std::string& calendarPath, std::time_t now);

// The program's entry: the arguments as tickwise got them. The exit code:
// 0, 1 as above, 2 for arguments it does not take.
int runCalendarTool(int argc, const char* const* argv);

} // namespace tw::ics
