// SPDX-License-Identifier: MIT
#include "program_run.h"

#include <cstdlib>
#include <sstream>

#include <unistd.h>

namespace twtest {

std::string findFaketime()
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/faketime";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

ProgramRun runProgram(const std::string& faketime, const std::string& clock, const std::string& directory,
                      const std::vector<std::string>& arguments, const std::map<std::string, std::string>& variables)
{
    std::vector<std::string> argv = {"faketime", clock, TICKWISE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    std::map<std::string, std::string> env = {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"TZ", "UTC"}};
    // The preloaded clock library must not upset a sanitizer build.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env[name] = value;
    env["ASAN_OPTIONS"] += env["ASAN_OPTIONS"].empty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
    for (const auto& [name, value] : variables)
        env[name] = value;
    std::vector<std::string> envp;
    for (const auto& [name, value] : env)
        envp.push_back(name + "=" + value);

    std::vector<char*> argvPointers, envPointers;
    for (auto& s : argv)
        argvPointers.push_back(s.data());
    argvPointers.push_back(nullptr);
    for (auto& s : envp)
        envPointers.push_back(s.data());
    envPointers.push_back(nullptr);

    return runInChild([&] {
        if (chdir(directory.c_str()) != 0)
            return 125;
        alarm(30); // a program that waits for input would otherwise hang the test
        execve(faketime.c_str(), argvPointers.data(), envPointers.data());
        return 126;
    });
}

} // namespace twtest
