// SPDX-License-Identifier: MIT
// tickwise-ics: what tickwise runs for --export-ics and --import-ics.
#include "calendar_tool.h"

#include <csignal>

int main(int argc, char** argv)
{
    // A reader gone from a pipe is a failed write, reported as such.
    std::signal(SIGPIPE, SIG_IGN);
    return tw::ics::runCalendarTool(argc, argv);
}
