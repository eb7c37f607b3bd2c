// SPDX-License-Identifier: MIT
// The file-system calls that the readers and writers of the program's files
// make, each through one place, so that a test can make any one of them fail.
#pragma once

#include <cstddef>
#include <functional>

#include <sys/stat.h>
#include <sys/types.h>

namespace tw::fsys {

enum class Call {
    Open,     // open, openat and mkostemp
    Read,
    Write,
    Fsync,
    Rename,
    Close,
    Chown,
    Stat,     // stat, lstat and fstat
    Unlink,
    Lock,     // flock
    Allocate, // storage for one more event of a list being read
};

// Asked before every call; a return other than 0 makes that call fail with
// that errno value instead of reaching the system. None by default.
using FaultHook = std::function<int(Call)>;
void setFaultHook(FaultHook hook);

// The calls, with the system's contracts. A faulted call returns -1 with
// errno set, as the system would.
int open(const char* path, int flags, mode_t mode = 0);
int openat(int dirFd, const char* path, int flags, mode_t mode = 0);
int mkostemp(char* pattern, int flags);
ssize_t read(int fd, void* buffer, std::size_t size);
ssize_t write(int fd, const void* data, std::size_t size);
int fsync(int fd);
int rename(const char* from, const char* to);
int close(int fd);
int fchown(int fd, uid_t owner, gid_t group);
int stat(const char* path, struct ::stat* st);
int lstat(const char* path, struct ::stat* st);
int fstat(int fd, struct ::stat* st);
int unlink(const char* path);
int flock(int fd, int operation);

// Throws std::bad_alloc when the hook makes Call::Allocate fail; the readers
// call it before they take storage for an event.
void allocation();

} // namespace tw::fsys
