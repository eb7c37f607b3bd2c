// SPDX-License-Identifier: MIT
#include "calendar_command.h"

#include "platform/program_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace tw {

// Replaces the running process with tickwise-ics when a calendar option is among the arguments,
// trying the candidate paths in turn and listing the failures on stderr when none of them starts.
int runCalendarCommand(int argc, const char* const* argv)
{
    bool asked = false;
    for (int i = 1; i < argc && !asked; ++i)
        asked = argv[i] != nullptr && (std::string_view(argv[i]) == "--export-ics" ||
                                       std::string_view(argv[i]) == "--import-ics");
    if (!asked)
        return -1;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(const_cast<char*>(argv[i]));
    // execv finds the end of the argument list by this null pointer.
    arguments.push_back(nullptr);
    std::string tried;
    for (const std::string& path : platform::programFilePaths("tickwise-ics")) {
        ::execv(path.c_str(), arguments.data());
        // A successful execv does not return, so getting here means this path failed and errno
        // says why.
        tried += "\n  " + path + ": " + std::strerror(errno);
    }
    std::fprintf(stderr, "tickwise: cannot run the calendar program tickwise-ics:%s\n", tried.c_str());
    return 1;
}

} // namespace tw
