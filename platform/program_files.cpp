// SPDX-License-Identifier: MIT
#include "program_files.h"

#include <unistd.h>

#ifndef TICKWISE_MODULE_DIR
#define TICKWISE_MODULE_DIR "/usr/local/lib/tickwise"
#endif
#ifndef TICKWISE_MODULE_RELATIVE_DIR
// Taken from the program's own folder: a program in /opt/t/bin looks in
// /opt/t/bin/../lib/tickwise.
#define TICKWISE_MODULE_RELATIVE_DIR "../lib/tickwise"
#endif

namespace platform {
namespace {

// The program's folder, or "" when the kernel does not say.
std::string executableDirectory()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    // readlink() adds no terminating null, so the length has to come from its result.
    const std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

} // namespace

std::vector<std::string> programFilePaths(const std::string& name)
{
    std::vector<std::string> paths;
    const std::string directory = executableDirectory();
    if (!directory.empty()) {
        paths.push_back(directory + "/" + name);
        // The adjacent literals join at compile time, so the macro must expand to a string
        // literal.
        paths.push_back(directory + "/" TICKWISE_MODULE_RELATIVE_DIR "/" + name);
    }
    // Outside the condition, so the list has an entry even when the program's folder is unknown.
    paths.push_back(TICKWISE_MODULE_DIR "/" + name);
    return paths;
}

} // namespace platform
