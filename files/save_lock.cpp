// SPDX-License-Identifier: MIT
#include "save_lock.h"

#include "file_calls.h"
#include "safe_file.h"

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {
namespace {

std::chrono::milliseconds& timeout()
{
    static std::chrono::milliseconds value{5000};
    return value;
}

// Opens what is to be locked for `target`: the file, or while there is
// none, its folder, which sets `folder`. -1 when neither can be opened.
// The file is opened for reading where it may be read: a file opened for
// writing tells whoever watches it (inotify's IN_CLOSE_WRITE) that it was
// written when it is closed, and the watcher would read it again for
// nothing. `forWriting` asks for a file open for writing, which NFS needs
// for its locks.
int openLockable(const std::string& target, struct stat& opened, bool& folder, bool forWriting)
{
    folder = false;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = -1;
    for (int mode : {forWriting ? O_RDWR : O_RDONLY, O_WRONLY}) {
        fd = fsys::open(target.c_str(), mode | flags);
        if (fd >= 0 || (errno != EACCES && errno != EISDIR && errno != ETXTBSY))
            break;
    }
    if (fd < 0 && errno == ENOENT) {
        fd = fsys::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder = true;
    }
    if (fd >= 0 && fsys::fstat(fd, &opened) != 0) {
        fsys::close(fd);
        return -1;
    }
    return fd;
}

// True when `target` still stands for what `fd` has locked: the same file,
// or still no file when the folder was locked.
bool stillStandsFor(const std::string& target, const struct stat& locked, bool folder)
{
    struct stat now {};
    if (folder)
        return fsys::lstat(target.c_str(), &now) != 0 && errno == ENOENT;
    return fsys::lstat(target.c_str(), &now) == 0 && now.st_dev == locked.st_dev && now.st_ino == locked.st_ino;
}

} // namespace

void setSaveLockTimeout(std::chrono::milliseconds value)
{
    timeout() = value;
}

SaveLock::~SaveLock()
{
    release();
}

void SaveLock::release()
{
    if (fd_ >= 0)
        fsys::close(fd_); // which lets the lock go
    fd_ = -1;
}

bool SaveLock::acquire(const std::string& path)
{
    release();
    const std::string target = followLinks(path);
    const auto deadline = std::chrono::steady_clock::now() + timeout();
    auto pause = std::chrono::microseconds(200);
    bool forWriting = false;
    while (true) {
        struct stat opened {};
        bool folder = false;
        const int fd = openLockable(target, opened, folder, forWriting);
        if (fd < 0) {
            // Nothing to lock that could be opened: the save's own open
            // then fails and says so, or there is nobody to order against.
            return true;
        }
        if (fsys::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (stillStandsFor(target, opened, folder)) {
                fd_ = fd;
                return true;
            }
            // Replaced or made meanwhile: lock what stands there now.
            fsys::close(fd);
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            continue;
        }
        const int error = errno;
        fsys::close(fd);
        if (error == EINTR)
            continue;
        if (error == EBADF && !forWriting && !folder) {
            forWriting = true;
            continue;
        }
        // Any other failure means that the file system keeps no such locks
        // (ENOLCK, or NFS's EBADF for a file it cannot write): there is
        // nobody to be ordered against.
        if (error != EWOULDBLOCK)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

} // namespace tw
