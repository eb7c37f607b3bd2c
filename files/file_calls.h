// SPDX-License-Identifier: MIT
// The file-system calls that the readers and writers of the program's files
// make, each through one place, so that a test can make any one of them fail.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace tw::fsys {

enum class Call {
    Open,     // open and openat
    Read,     // read and pread
    Write,    // write and pwrite
    Fsync,
    Rename,
    Close,
    Chown,
    Stat,     // stat, lstat, fstat and readlink
    Unlink,
    Lock,     // flock
    Allocate, // storage for one more event of a list being read
    Chmod,    // fchmod
    Truncate, // ftruncate
    Control,  // fcntl
    List,     // opendir and readdir
    MakeFolder, // mkdir
    Touch,    // futimens
    MakeTemp, // mkostemp
};

// Asked before every call; a return other than 0 makes that call fail with
// that errno value instead of reaching the system. None by default.
using FaultHook = std::function<int(Call)>;
void setFaultHook(FaultHook hook);

// Asked before every read and pread that the fault hook lets through, with
// the file offset it reads at and the bytes it asks for: how many of them
// may be read (`size`: all; fewer: a short read, as the system gives up to
// a bad block), or -1 to fail the call with EIO, as a read that starts on
// a bad block fails. It may be called from several threads at once. None
// by default.
using ReadLimitHook = std::function<ssize_t(off_t offset, std::size_t size)>;
void setReadLimitHook(ReadLimitHook hook);

// A call that changed the file system or a file, as it was made, told to
// a test that records the calls of a save to replay them elsewhere.
struct TracedCall {
    Call call = Call::Open;
    int fd = -1;       // the descriptor used, or the one an open returned
    std::string path;  // open and mkostemp: the file opened; rename: from; unlink, mkdir: the name
    std::string to;    // rename: the new name
    int flags = 0;     // open: its flags; fsync: 1 for a folder
    mode_t mode = 0;   // open, mkdir: the mode asked for
    off_t offset = -1; // pwrite: where; ftruncate: the new length; write: -1
    std::string data;  // write and pwrite: the bytes that were written
};

// Told, after it succeeded, of every open, mkostemp, write, pwrite, fsync,
// ftruncate, futimens, rename, unlink, mkdir and close. None by default.
using TraceHook = std::function<void(const TracedCall&)>;
void setTraceHook(TraceHook hook);

// The calls, with the system's contracts. A faulted call returns -1 with
// errno set, as the system would.
int open(const char* path, int flags, mode_t mode = 0);
int openat(int dirFd, const char* path, int flags, mode_t mode = 0);
int mkostemp(char* pattern, int flags);
ssize_t read(int fd, void* buffer, std::size_t size);
ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset);
ssize_t write(int fd, const void* data, std::size_t size);
ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset);
int fsync(int fd);
int rename(const char* from, const char* to);
int close(int fd);
int fchown(int fd, uid_t owner, gid_t group);
int fchmod(int fd, mode_t mode);
int ftruncate(int fd, off_t length);
// Sets both times of the open file to now.
int touch(int fd);
int fcntl(int fd, int command, int argument = 0);
int stat(const char* path, struct ::stat* st);
int lstat(const char* path, struct ::stat* st);
int fstat(int fd, struct ::stat* st);
ssize_t readlink(const char* path, char* buffer, std::size_t size);
int unlink(const char* path);
int mkdir(const char* path, mode_t mode);
int flock(int fd, int operation);
// A faulted opendir or readdir returns null with errno set; closedir is
// never faulted.
DIR* opendir(const char* path);
struct dirent* readdir(DIR* dir);
int closedir(DIR* dir);

// Reads up to `size` bytes at `offset` through pread, going on after short
// reads and interruptions: the count read, less than `size` only at the
// end of the file, or -1 when a read failed.
ssize_t preadAll(int fd, void* buffer, std::size_t size, off_t offset);

// A fault point that allocates nothing: throws std::bad_alloc when the hook
// makes Call::Allocate fail, else returns. The readers call it before they
// take storage for an event, so a test can make memory run out there.
void throwIfAllocationFaulted();

} // namespace tw::fsys
