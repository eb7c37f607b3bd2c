// SPDX-License-Identifier: MIT
#include "file_calls.h"

#include <algorithm>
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

ReadLimitHook& readLimit()
{
    static ReadLimitHook instance;
    return instance;
}

// The bytes of `size` at `offset` that the read limit hook lets a read
// have; -1 with errno set when the read fails.
ssize_t readable(off_t offset, std::size_t size)
{
    if (!readLimit())
        return static_cast<ssize_t>(size);
    const ssize_t limit = readLimit()(offset, size);
    if (limit < 0)
        errno = EIO;
    return std::min(limit, static_cast<ssize_t>(size));
}

} // namespace

void setFaultHook(FaultHook h)
{
    hook() = std::move(h);
}

void setReadLimitHook(ReadLimitHook h)
{
    readLimit() = std::move(h);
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
    if (faulted(Call::Read))
        return -1;
    if (readLimit()) {
        size = static_cast<std::size_t>(readable(::lseek(fd, 0, SEEK_CUR), size));
        if (static_cast<ssize_t>(size) < 0)
            return -1;
    }
    return ::read(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset)
{
    if (faulted(Call::Read))
        return -1;
    if (readLimit()) {
        size = static_cast<std::size_t>(readable(offset, size));
        if (static_cast<ssize_t>(size) < 0)
            return -1;
    }
    return ::pread(fd, buffer, size, offset);
}

ssize_t write(int fd, const void* data, std::size_t size)
{
    return faulted(Call::Write) ? -1 : ::write(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset)
{
    return faulted(Call::Write) ? -1 : ::pwrite(fd, data, size, offset);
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

int fchmod(int fd, mode_t mode)
{
    return faulted(Call::Chmod) ? -1 : ::fchmod(fd, mode);
}

int ftruncate(int fd, off_t length)
{
    return faulted(Call::Truncate) ? -1 : ::ftruncate(fd, length);
}

int fcntl(int fd, int command, int argument)
{
    return faulted(Call::Control) ? -1 : ::fcntl(fd, command, argument);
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

ssize_t readlink(const char* path, char* buffer, std::size_t size)
{
    return faulted(Call::Stat) ? -1 : ::readlink(path, buffer, size);
}

int unlink(const char* path)
{
    return faulted(Call::Unlink) ? -1 : ::unlink(path);
}

int mkdir(const char* path, mode_t mode)
{
    return faulted(Call::MakeFolder) ? -1 : ::mkdir(path, mode);
}

int flock(int fd, int operation)
{
    return faulted(Call::Lock) ? -1 : ::flock(fd, operation);
}

DIR* opendir(const char* path)
{
    return faulted(Call::List) ? nullptr : ::opendir(path);
}

struct dirent* readdir(DIR* dir)
{
    return faulted(Call::List) ? nullptr : ::readdir(dir);
}

int closedir(DIR* dir)
{
    return ::closedir(dir);
}

ssize_t preadAll(int fd, void* buffer, std::size_t size, off_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, static_cast<char*>(buffer) + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

void throwIfAllocationFaulted()
{
    if (faulted(Call::Allocate))
        throw std::bad_alloc();
}

} // namespace tw::fsys
