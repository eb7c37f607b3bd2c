// SPDX-License-Identifier: MIT
#include "program_run.h"

#include <cstdlib>
#include <sstream>

#include <unistd.h>

namespace twtest {

// Tries the folders in PATH order and returns the first match that may be executed.
std::string findFaketime()
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry means the current directory, so "/a::/b" also tries ./faketime.
        const std::string candidate = (folder.empty() ? "." : folder) + "/faketime";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::map<std::string, std::string> childEnvironment(const std::map<std::string, std::string>& variables,
                                                    const std::string& path)
{
    // Later layers replace earlier ones, so a caller's TZ or sanitizer options win over those set
    // here.
    std::map<std::string, std::string> env = {{"PATH", path}, {"TZ", "UTC"}};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env[name] = value;
    for (const auto& [name, value] : variables)
        env[name] = value;
    return env;
}

ExecEnvironment::ExecEnvironment(const std::map<std::string, std::string>& environment)
{
    // All strings are stored before a pointer is taken. A growing vector moves its strings, which
    // would leave earlier pointers dangling.
    for (const auto& [name, value] : environment)
        entries_.push_back(name + "=" + value);
    for (std::string& entry : entries_)
        pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
}

ProgramRun runProgram(const std::string& faketime, const std::string& clock, const std::string& directory,
                      const std::vector<std::string>& arguments, const std::map<std::string, std::string>& variables)
{
    std::vector<std::string> argv = {"faketime", clock, TICKWISE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    // The caller's variables are left out here and merged last, so a caller's ASAN_OPTIONS
    // replaces the whole value, the option added below included.
    std::map<std::string, std::string> env = childEnvironment({}, "/usr/local/bin:/usr/bin:/bin");
    // The preloaded clock library must not upset a sanitizer build.
    env["ASAN_OPTIONS"] += env["ASAN_OPTIONS"].empty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
    for (const auto& [name, value] : variables)
        env[name] = value;
    ExecEnvironment envp(env);

    // Taken once argv has stopped growing, for the same reason as in ExecEnvironment.
    std::vector<char*> argvPointers;
    for (auto& s : argv)
        argvPointers.push_back(s.data());
    argvPointers.push_back(nullptr);

    // 125 means the directory could not be entered. execve returns only on failure, so 126 means
    // the wrapper did not start.
    return runInChild([&] {
        if (chdir(directory.c_str()) != 0)
            return 125;
        // A pending alarm survives execve, so it still counts down in the program that replaces
        // this process.
        alarm(30); // a program that waits for input would otherwise hang the test
        execve(faketime.c_str(), argvPointers.data(), envp.data());
        return 126;
    });
}

} // namespace twtest
