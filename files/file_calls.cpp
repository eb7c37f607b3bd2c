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

// Passes file-system calls on to the system and lets test hooks step in on the way. Most wrappers
// first ask the fault hook through faulted, which can end the call with an errno value; read and
// pread then ask the read limit hook, and calls that succeeded in changing something are described
// to the trace hook in a TracedCall. The hooks are function-local statics, built on first use and
// shared by the whole process. No lock guards them, so a setter must not run while another thread
// makes calls. Within the namespace, `::` picks the system's function, a bare name the wrapper.
FaultHook& hook()
{
    static FaultHook instance;
    return instance;
}

TraceHook& tracer()
{
    static TraceHook instance;
    return instance;
}

// Tells the trace hook of a call that succeeded.
void trace(TracedCall call)
{
    if (tracer())
        tracer()(call);
}

// True when the test hook fails this call; errno is then set.
bool faulted(Call call)
{
    // Calling an empty std::function throws, so it is tested first. When no fault is made, errno
    // keeps the value it had.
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
    // For 4096 bytes asked, a limit of 512 gives 512 and one of 9000 gives 4096; a negative limit
    // passes through as the failure mark.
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

void setTraceHook(TraceHook h)
{
    tracer() = std::move(h);
}

int open(const char* path, int flags, mode_t mode)
{
    if (faulted(Call::Open))
        return -1;
    const int fd = ::open(path, flags, mode);
    // The tracer is tested here as well as in trace, so that without one no record is built and no
    // string copied.
    if (fd >= 0 && tracer()) {
        TracedCall t;
        t.call = Call::Open;
        t.fd = fd;
        t.path = path;
        t.flags = flags;
        t.mode = mode;
        trace(std::move(t));
    }
    return fd;
}

int openat(int dirFd, const char* path, int flags, mode_t mode)
{
    // Shares Call::Open with open, but tells the tracer nothing.
    return faulted(Call::Open) ? -1 : ::openat(dirFd, path, flags, mode);
}

int mkostemp(char* pattern, int flags)
{
    if (faulted(Call::MakeTemp))
        return -1;
    const int fd = ::mkostemp(pattern, flags);
    // Recorded as an open, with the flags and mode that mkostemp itself uses, so a replay needs no
    // case for temporary files. The path is taken after the call, when the pattern has been
    // overwritten with the real name.
    if (fd >= 0 && tracer()) {
        TracedCall t;
        t.call = Call::Open;
        t.fd = fd;
        t.path = pattern;
        t.flags = O_RDWR | O_CREAT | O_EXCL | flags;
        t.mode = 0600;
        trace(std::move(t));
    }
    return fd;
}

ssize_t read(int fd, void* buffer, std::size_t size)
{
    if (faulted(Call::Read))
        return -1;
    if (readLimit()) {
        // Seeking by 0 from the current position only asks where the file stands, which the hook
        // needs and read is not given. The -1 of a failure travels through the unsigned size and
        // is found by casting it back.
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
    if (faulted(Call::Write))
        return -1;
    const ssize_t n = ::write(fd, data, size);
    // Only the bytes that went out are recorded: if 6 of 10 were written, the record holds 6, and
    // the caller's next write makes its own. The offset stays -1, meaning the file's own position.
    if (n > 0 && tracer()) {
        TracedCall t;
        t.call = Call::Write;
        t.fd = fd;
        t.data = std::string(static_cast<const char*>(data), static_cast<std::size_t>(n));
        trace(std::move(t));
    }
    return n;
}

ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset)
{
    if (faulted(Call::Write))
        return -1;
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n > 0 && tracer()) {
        TracedCall t;
        t.call = Call::Write;
        t.fd = fd;
        t.offset = offset;
        t.data = std::string(static_cast<const char*>(data), static_cast<std::size_t>(n));
        trace(std::move(t));
    }
    return n;
}

int fsync(int fd)
{
    if (faulted(Call::Fsync))
        return -1;
    const int result = ::fsync(fd);
    if (result == 0 && tracer()) {
        // The descriptor alone does not tell a replay whether a folder or a file was synced, so
        // the status is taken for the flag.
        struct ::stat st {};
        ::fstat(fd, &st);
        {
            TracedCall t;
            t.call = Call::Fsync;
            t.fd = fd;
            t.flags = S_ISDIR(st.st_mode) ? 1 : 0;
            trace(std::move(t));
        }
    }
    return result;
}

int rename(const char* from, const char* to)
{
    if (faulted(Call::Rename))
        return -1;
    const int result = ::rename(from, to);
    if (result == 0 && tracer()) {
        TracedCall t;
        t.call = Call::Rename;
        t.path = from;
        t.to = to;
        trace(std::move(t));
    }
    return result;
}

int close(int fd)
{
    // Told before the descriptor is released: afterwards another thread's open may get the same
    // number, and its record could come ahead of this one.
    if (tracer()) {
        TracedCall t;
        t.call = Call::Close;
        t.fd = fd;
        trace(std::move(t));
    }
    // A faulted close still releases the descriptor, as a failing close does.
    if (faulted(Call::Close)) {
        // The real close may change errno, so the hook's value is kept and put back for the
        // caller.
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
    if (faulted(Call::Truncate))
        return -1;
    const int result = ::ftruncate(fd, length);
    if (result == 0 && tracer()) {
        TracedCall t;
        t.call = Call::Truncate;
        t.fd = fd;
        // The record has no length field; the new length travels in offset.
        t.offset = length;
        trace(std::move(t));
    }
    return result;
}

int touch(int fd)
{
    if (faulted(Call::Touch))
        return -1;
    // A null times argument sets both the access and the modification time to now.
    const int result = ::futimens(fd, nullptr);
    if (result == 0 && tracer()) {
        TracedCall t;
        t.call = Call::Touch;
        t.fd = fd;
        trace(std::move(t));
    }
    return result;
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
    if (faulted(Call::Unlink))
        return -1;
    const int result = ::unlink(path);
    if (result == 0 && tracer()) {
        TracedCall t;
        t.call = Call::Unlink;
        t.path = path;
        trace(std::move(t));
    }
    return result;
}

int mkdir(const char* path, mode_t mode)
{
    if (faulted(Call::MakeFolder))
        return -1;
    const int result = ::mkdir(path, mode);
    if (result == 0 && tracer()) {
        TracedCall t;
        t.call = Call::MakeFolder;
        t.path = path;
        t.mode = mode;
        trace(std::move(t));
    }
    return result;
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
    // Null also marks the end of the folder, where errno is left alone, so a caller must set errno
    // to 0 beforehand to tell a failure from the end.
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
        // This is the wrapper above, so both hooks are asked again for each piece. With 10 bytes
        // wanted and 4 read, the next round asks for 6 at offset + 4.
        const ssize_t n = pread(fd, static_cast<char*>(buffer) + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes already read are in the buffer, but their count is not reported.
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
    // The hook's number only has to differ from 0; it lands in errno, and the exception does not
    // carry it.
    if (faulted(Call::Allocate))
        throw std::bad_alloc();
}

} // namespace tw::fsys
