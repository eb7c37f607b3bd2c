// SPDX-License-Identifier: MIT
#include "calendar_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#ifndef TICKWISE_MODULE_DIR
#define TICKWISE_MODULE_DIR "/usr/local/lib/tickwise"
#endif
#ifndef TICKWISE_MODULE_RELATIVE_DIR
#define TICKWISE_MODULE_RELATIVE_DIR "../lib/tickwise"
#endif

namespace tw {
namespace {

std::string executableDirectory()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    const std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

} // namespace

int runCalendarCommand(int argc, const char* const* argv)
{
    bool asked = false;
    for (int i = 1; i < argc && !asked; ++i)
        asked = argv[i] != nullptr && (std::string_view(argv[i]) == "--export-ics" ||
                                       std::string_view(argv[i]) == "--import-ics");
    if (!asked)
        return -1;
    // Where the desktop module is looked for: beside the program (the build
    // tree), in the installation moved as a whole, where it was installed.
    const std::string directory = executableDirectory();
    std::vector<std::string> candidates;
    if (!directory.empty())
        candidates = {directory + "/tickwise-ics", directory + "/" TICKWISE_MODULE_RELATIVE_DIR "/tickwise-ics"};
    candidates.push_back(TICKWISE_MODULE_DIR "/tickwise-ics");
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(const_cast<char*>(argv[i]));
    arguments.push_back(nullptr);
    std::string tried;
    for (const std::string& path : candidates) {
        ::execv(path.c_str(), arguments.data());
        tried += "\n  " + path + ": " + std::strerror(errno);
    }
    std::fprintf(stderr, "tickwise: cannot run the calendar program tickwise-ics:%s\n", tried.c_str());
    return 1;
}

} // namespace tw
