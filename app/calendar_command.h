// SPDX-License-Identifier: MIT
// --export-ics and --import-ics: run by the calendar program tickwise-ics,
// so that check mode and edit mode never load the calendar library.
#pragma once

namespace tw {

// When one of the arguments (after the program name) is exactly
// "--export-ics" or "--import-ics", runs tickwise-ics in this process's
// place with the same arguments and, should that fail, says so and returns
// 1. -1 when neither is given.
int runCalendarCommand(int argc, const char* const* argv);

} // namespace tw
