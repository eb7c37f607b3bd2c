// SPDX-License-Identifier: MIT
#include "in_child.h"

#include "support/temp_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace twtest {

// The child writes into two files of a temporary directory, which the parent reads after the child
// has ended; unlike pipes, files cannot fill up and block it.
ChildResult runInChild(const std::function<int()>& body)
{
    TempDir dir;
    const std::string outPath = dir.file("stdout");
    const std::string errPath = dir.file("stderr");
    // Text still buffered here would be copied into the child and turn up in its captured output.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(125);
        int code = body();
        // _exit does not flush stdio, and it leaves without running the TempDir destructor, which
        // would delete the parent's files.
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ChildResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

} // namespace twtest
