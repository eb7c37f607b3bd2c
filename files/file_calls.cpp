// SPDX-License-Identifier: MIT
#include "file_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::fsys {
namespace {

FaultHook& hook()
{
    static FaultHook instance;
    return instance;
}

// True when the test hook fails this call; errno is then set.
bool faulted(Call call)
{
    if (!hook())
        return false;
    const int error = hook()(call);
    if (error == 0)
        return false;
    errno = error;
    return true;
}

} // namespace

void setFaultHook(FaultHook h)
{
    hook() = std::move(h);
}

int open(const char* path, int flags, mode_t mode)
{
    return faulted(Call::Open) ? -1 : ::open(path, flags, mode);
}

int openat(int dirFd, const char* path, int flags, mode_t mode)
{
    return faulted(Call::Open) ? -1 : ::openat(dirFd, path, flags, mode);
}

int mkostemp(char* pattern, int flags)
{
    return faulted(Call::Open) ? -1 : ::mkostemp(pattern, flags);
}

ssize_t read(int fd, void* buffer, std::size_t size)
{
    return faulted(Call::Read) ? -1 : ::read(fd, buffer, size);
}

ssize_t write(int fd, const void* data, std::size_t size)
{
    return faulted(Call::Write) ? -1 : ::write(fd, data, size);
}

int fsync(int fd)
{
    return faulted(Call::Fsync) ? -1 : ::fsync(fd);
}

int rename(const char* from, const char* to)
{
    return faulted(Call::Rename) ? -1 : ::rename(from, to);
}

int close(int fd)
{
    // A faulted close still releases the descriptor, as a failing close does.
    if (faulted(Call::Close)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return ::close(fd);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    return faulted(Call::Chown) ? -1 : ::fchown(fd, owner, group);
}

int stat(const char* path, struct ::stat* st)
{
    return faulted(Call::Stat) ? -1 : ::stat(path, st);
}

int lstat(const char* path, struct ::stat* st)
{
    return faulted(Call::Stat) ? -1 : ::lstat(path, st);
}

int fstat(int fd, struct ::stat* st)
{
    return faulted(Call::Stat) ? -1 : ::fstat(fd, st);
}

int unlink(const char* path)
{
    return faulted(Call::Unlink) ? -1 : ::unlink(path);
}

int flock(int fd, int operation)
{
    return faulted(Call::Lock) ? -1 : ::flock(fd, operation);
}

void allocation()
{
    if (faulted(Call::Allocate))
        throw std::bad_alloc();
}

} // namespace tw::fsys
