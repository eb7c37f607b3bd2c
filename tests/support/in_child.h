// SPDX-License-Identifier: MIT
// Runs a piece of the program, or the built program itself, in a child
// process, to see what it writes to the real standard output and error.
#pragma once

#include <functional>
#include <string>

namespace twtest {

struct ChildResult {
    int exitCode = -1; // -1 when the child did not exit normally
    std::string out;   // everything written to standard output
    std::string err;   // everything written to standard error
};

// Forks, gives the child /dev/null as standard input (not a terminal) and
// fresh files as standard output and error, runs `body` there and exits
// with its result.
ChildResult runInChild(const std::function<int()>& body);

} // namespace twtest
