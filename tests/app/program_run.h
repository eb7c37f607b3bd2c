// SPDX-License-Identifier: MIT
// Runs the built program as a user's shell would, with a controlled
// environment, for whole-program tests.
#pragma once

#include "support/in_child.h"

#include <map>
#include <string>
#include <vector>

namespace twtest {

using ProgramRun = ChildResult;

// A child's environment: PATH (`path`), TZ=UTC, this process's sanitizer
// options, and `variables` over them.
std::map<std::string, std::string> childEnvironment(const std::map<std::string, std::string>& variables,
                                                    const std::string& path = "/usr/bin:/bin");

// An environment as execve takes it, NAME=VALUE strings and a null at the
// end, valid while this lives.
class ExecEnvironment {
public:
    explicit ExecEnvironment(const std::map<std::string, std::string>& environment);
    char** data() { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

// The faketime wrapper found on PATH, or empty when it is not installed.
std::string findFaketime();

// Runs the program in `directory` under `faketime` at `clock` (a UTC date
// and time), with standard input from /dev/null and an environment that
// holds only PATH, TZ=UTC and `variables`: no display of any kind. The
// program is stopped after 30 seconds.
ProgramRun runProgram(const std::string& faketime, const std::string& clock, const std::string& directory,
                      const std::vector<std::string>& arguments, const std::map<std::string, std::string>& variables);

} // namespace twtest
