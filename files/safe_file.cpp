// SPDX-License-Identifier: MIT
#include "safe_file.h"

#include "file_calls.h"
#include "state_folder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

std::string directoryOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string followLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        char buffer[PATH_MAX];
        ssize_t n = fsys::readlink(path.c_str(), buffer, sizeof buffer - 1);
        if (n < 0)
            return path;
        std::string link(buffer, static_cast<std::size_t>(n));
        if (link.empty() || link[0] == '/')
            path = link;
        else
            path = directoryOf(path) + "/" + link;
    }
    return path;
}

namespace {

// The six characters mkostemp puts in place of XXXXXX.
constexpr std::size_t kTempSuffix = 6;

// An in-place copy writes the target in pieces of this size and touches
// its copy after each, so that the copy's change time is never much older
// than the target's while the copy runs.
constexpr std::size_t kCopyPiece = 64 * 1024;

// How much later than its copy's change time a target may have changed and
// still count as untouched since: more than the time one piece takes to
// write, far less than anybody takes to edit the file after a crash.
constexpr std::int64_t kChangeSlackNs = 1000000000;

std::string baseNameOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes all of `data` at `offset`, or at the file position when `offset`
// is negative.
bool writeAll(int fd, std::string_view data, off_t offset = -1)
{
    while (!data.empty()) {
        ssize_t n = offset < 0 ? fsys::write(fd, data.data(), data.size())
                               : fsys::pwrite(fd, data.data(), data.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
        if (offset >= 0)
            offset += n;
    }
    return true;
}

// The whole of the open file `fd`, read from its start.
bool readAll(int fd, std::string& contents)
{
    contents.clear();
    char buffer[65536];
    while (true) {
        const ssize_t n = fsys::preadAll(fd, buffer, sizeof buffer, static_cast<off_t>(contents.size()));
        if (n < 0)
            return false;
        contents.append(buffer, static_cast<std::size_t>(n));
        if (static_cast<std::size_t>(n) < sizeof buffer)
            return true;
    }
}

// Makes `contents` the whole of the open file `fd` and flushes it to disk.
// With `copyFd`, the file that holds `contents` complete is touched after
// every piece written, so that finishInterruptedSave can tell the writes of
// this copy from a later change by somebody else.
bool overwrite(int fd, std::string_view contents, int copyFd = -1)
{
    for (std::size_t at = 0; at < contents.size(); at += kCopyPiece) {
        if (!writeAll(fd, contents.substr(at, kCopyPiece), static_cast<off_t>(at)))
            return false;
        if (copyFd >= 0)
            fsys::touch(copyFd);
    }
    if (fsys::ftruncate(fd, static_cast<off_t>(contents.size())) != 0)
        return false;
    if (copyFd >= 0)
        fsys::touch(copyFd);
    return fsys::fsync(fd) == 0;
}

// Makes a name given or taken in `dir` survive a power cut. False when
// the flush failed; a folder that cannot be opened (one the user may
// search but not read) cannot be flushed at all, and counts as done.
bool syncDirectory(const std::string& dir)
{
    const int dirFd = fsys::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return true;
    const bool synced = fsys::fsync(dirFd) == 0;
    fsys::close(dirFd);
    return synced;
}

// 64-bit FNV-1a of `text`: a short name for a long path that stays the
// same from run to run and release to release.
std::string hashName(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

// The target as a path from the top: where a folder cannot be resolved,
// the path as it is.
std::string absolutePath(const std::string& target)
{
    char* folder = realpath(directoryOf(target).c_str(), nullptr);
    if (folder == nullptr)
        return target;
    std::string path = std::string(folder) + "/" + baseNameOf(target);
    std::free(folder);
    return path;
}

// The name part that the copies of `target` in the state folder share,
// "NAME.HASH": NAME for the user to recognize, HASH of the full path for
// the program to match.
std::string stateCopyStem(const std::string& target)
{
    return baseNameOf(target) + "." + hashName(absolutePath(target));
}

// While alive, a write past the file-size limit (ulimit -f) fails with EFBIG
// like any other write error instead of ending the program with SIGXFSZ,
// its unsaved edits gone and its temporary file left. The disposition is
// the whole process's; the program saves from one thread only.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        saved_ = sigaction(SIGXFSZ, &ignore, &old_) == 0;
    }
    ~FileSizeSignalIgnored()
    {
        if (saved_)
            sigaction(SIGXFSZ, &old_, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction old_ {};
    bool saved_ = false;
};

// True when `name` is exactly what mkostemp makes of `prefix` + "XXXXXX".
bool isTempName(std::string_view name, std::string_view prefix)
{
    if (name.size() != prefix.size() + kTempSuffix || name.substr(0, prefix.size()) != prefix)
        return false;
    for (char c : name.substr(prefix.size()))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Removes `path` when it is a temporary file that a killed save left: a
// regular file with one name, ours, and locked by no save that still runs.
// It is looked at again once locked, so that only the file that was
// checked is removed.
void removeIfStale(const std::string& path)
{
    struct stat named {};
    if (fsys::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != geteuid() ||
        named.st_nlink != 1)
        return;
    const int fd = fsys::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened {};
    if (fsys::fstat(fd, &opened) == 0 && sameFile(opened, named) && fsys::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fsys::lstat(path.c_str(), &named) == 0 && sameFile(named, opened))
        fsys::unlink(path.c_str());
    fsys::close(fd);
}

// Removes the leftovers of killed saves, named `prefix` + six characters,
// in `dir`. A failure only leaves them for the next save.
void removeStaleTemps(const std::string& dir, const std::string& prefix)
{
    DIR* d = fsys::opendir(dir.c_str());
    if (d == nullptr)
        return;
    std::vector<std::string> found;
    while (const dirent* entry = fsys::readdir(d))
        if (isTempName(entry->d_name, prefix))
            found.push_back(entry->d_name);
    fsys::closedir(d);
    for (const std::string& name : found)
        removeIfStale(dir + "/" + name);
}

} // namespace

SafeFile::SafeFile(std::string path) : path_(std::move(path)) {}

SafeFile::~SafeFile()
{
    // Removed before it is closed, so nobody sees it unlocked.
    if (!temp_.empty())
        fsys::unlink(temp_.c_str());
    if (fd_ >= 0)
        fsys::close(fd_);
    if (targetFd_ >= 0)
        fsys::close(targetFd_);
}

bool SafeFile::open()
{
    if (path_.empty())
        return false;
    target_ = followLinks(path_);
    struct stat st {};
    if (fsys::lstat(target_.c_str(), &st) != 0)
        return errno == ENOENT && createTemp(nullptr);
    if (S_ISREG(st.st_mode))
        return openRegular(st);
    // A device such as /dev/null is written into, as any program writing
    // to it would; replacing it would take it away from the whole system.
    if (S_ISCHR(st.st_mode))
        return openDevice(st);
    // Nothing else is written. A FIFO would keep the save waiting for a
    // reader, or feed the data file to whoever reads it, and the program
    // could not read it back; a socket cannot be opened; a block device is
    // a disk, whose start is never meant as a data file; a link left at the
    // end of followLinks leads nowhere (a loop, or too long a chain); and a
    // folder is no file at all.
    return false;
}

bool SafeFile::openReplacing(const struct stat& like)
{
    if (path_.empty())
        return false;
    target_ = path_;
    return createTemp(&like);
}

// Opens the regular file `seen` for an in-place copy should one be needed,
// which is also the true test that it may be written at all.
bool SafeFile::openRegular(const struct stat& seen)
{
    // Without waiting: should a FIFO have taken the file's place, opening
    // it must not hang the program.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    targetFd_ = fsys::open(target_.c_str(), O_RDWR | flags);
    if (targetFd_ < 0 && errno == EACCES)
        targetFd_ = fsys::open(target_.c_str(), O_WRONLY | flags); // a file we may write but not read
    struct stat st {};
    if (targetFd_ < 0 || fsys::fstat(targetFd_, &st) != 0 || !S_ISREG(st.st_mode) || !sameFile(st, seen))
        return false;
    return createTemp(&st);
}

bool SafeFile::openDevice(const struct stat& seen)
{
    targetFd_ = fsys::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (targetFd_ < 0 || fsys::fstat(targetFd_, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != seen.st_rdev)
        return false;
    // Opened without waiting in case a FIFO took its place; written waiting,
    // as an ordinary write to it would.
    const int status = fsys::fcntl(targetFd_, F_GETFL);
    if (status < 0 || fsys::fcntl(targetFd_, F_SETFL, status & ~O_NONBLOCK) != 0)
        return false;
    kind_ = Kind::Device;
    return true;
}

// Makes and locks a temporary file named `prefix` + six characters in
// `dir`, first removing such files that killed saves left there. False,
// with errno set, when none can be made.
bool SafeFile::createTempIn(const std::string& dir, const std::string& prefix)
{
    removeStaleTemps(dir, prefix);
    // The file is locked before anything is written to it, so that another
    // save never takes it for a leftover. One that found it in the instant
    // before the lock may have removed it: then it has no name left, and
    // another is made.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string name = dir + "/" + prefix + "XXXXXX";
        const int fd = fsys::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st {};
        if (fsys::flock(fd, LOCK_EX) != 0 || fsys::fstat(fd, &st) != 0) {
            const int error = errno;
            fsys::unlink(name.c_str());
            fsys::close(fd);
            errno = error;
            return false;
        }
        if (st.st_nlink == 0) {
            fsys::close(fd);
            continue;
        }
        fd_ = fd;
        temp_ = name;
        return true;
    }
    errno = EAGAIN;
    return false;
}

// Creates the locked temporary file beside the target and gives it `like`'s
// owner, group and permissions, or for a new file those of a plain create.
// Where it cannot carry them, or `like` has more than one name, which a
// rename would split, the target is to be copied into in place instead;
// and so it is where no file can be made beside the target at all, with
// the complete copy in the user's state folder.
bool SafeFile::createTemp(const struct stat* like)
{
    const std::string dir = directoryOf(target_);
    const std::string base = baseNameOf(target_);
    if (!createTempIn(dir, "." + base + ".")) {
        const bool folderClosed = errno == EACCES || errno == EPERM;
        if (!folderClosed || like == nullptr || targetFd_ < 0 || kind_ == Kind::Device)
            return false;
        const StateFolder state = stateFolder();
        const std::string stem = stateCopyStem(target_);
        if (state.error != 0 || !createTempIn(state.path.substr(0, state.path.size() - 1), "." + stem + "."))
            return false;
        // The copy is the user's own, private, whatever the target is.
        kind_ = Kind::InPlace;
        copyName_ = state.path + stem + ".saved-" + temp_.substr(temp_.size() - kTempSuffix);
        return true;
    }
    if (like == nullptr) {
        mode_t mask = umask(0);
        umask(mask);
        // Should this fail, the new file is only more private than asked.
        fsys::fchmod(fd_, 0666 & ~mask);
        return true;
    }
    struct stat st {};
    if (fsys::fstat(fd_, &st) != 0)
        return false;
    // The owner first: a change of owner clears the set-ID bits. While it
    // is not carried the file stays mkostemp's 0600, as befits a copy of
    // somebody else's file.
    const bool owned = (st.st_uid == like->st_uid && st.st_gid == like->st_gid) ||
                       fsys::fchown(fd_, like->st_uid, like->st_gid) == 0;
    const bool carried = owned && fsys::fchmod(fd_, like->st_mode & 07777) == 0;
    if (kind_ != Kind::Device && (!carried || like->st_nlink > 1) && targetFd_ >= 0) {
        kind_ = Kind::InPlace;
        copyName_ = target_ + ".saved-" + temp_.substr(temp_.size() - kTempSuffix);
    }
    return true;
}

bool SafeFile::commit(std::string_view contents)
{
    FileSizeSignalIgnored signalIgnored;
    if (kind_ == Kind::Device) {
        targetChanged_ = true;
        return targetFd_ >= 0 && writeAll(targetFd_, contents);
    }
    if (fd_ < 0 || !writeAll(fd_, contents) || fsys::fsync(fd_) != 0)
        return false;
    if (kind_ == Kind::InPlace)
        return copyInPlace(contents);
    if (fsys::rename(temp_.c_str(), target_.c_str()) != 0)
        return false;
    temp_.clear();
    targetChanged_ = true;
    // Until the folder is on disk, a power cut may still bring the old
    // file back: that is no finished save.
    return syncDirectory(directoryOf(target_));
}

// Copies the new contents, complete and flushed in the temporary file, into
// the target in place, which keeps its owner, group, permissions and every
// name. Should the copy fail halfway, the old contents are put back; should
// that fail too, the complete new contents stay in the copy.
bool SafeFile::copyInPlace(std::string_view contents)
{
    // Under a name that no later save takes for a leftover: were the
    // program killed during the copy, this is the one complete file, and
    // finishInterruptedSave finds it. Nothing is written into the target
    // before that name is on disk.
    if (fsys::rename(temp_.c_str(), copyName_.c_str()) != 0)
        return false;
    temp_ = copyName_;
    if (!syncDirectory(directoryOf(copyName_)))
        return false;
    std::string old;
    const bool haveOld = readAll(targetFd_, old);
    targetChanged_ = true;
    if (overwrite(targetFd_, contents, fd_)) {
        fsys::unlink(temp_.c_str());
        temp_.clear();
        return true;
    }
    if (!haveOld || !overwrite(targetFd_, old, fd_)) {
        kept_ = temp_;
        temp_.clear(); // kept: the only complete copy
    }
    return false;
}

namespace {

// A copy of a save that no longer runs, open and locked.
struct FoundCopy {
    std::string path;
    int fd = -1;
    struct stat st {};
};

// The copies named `prefix` + six characters in `dir` whose saves no
// longer run, each opened and locked, so that none is taken while it is
// dealt with.
std::vector<FoundCopy> freeCopies(const std::string& dir, const std::string& prefix)
{
    std::vector<FoundCopy> found;
    DIR* d = fsys::opendir(dir.c_str());
    if (d == nullptr)
        return found;
    std::vector<std::string> names;
    while (const dirent* entry = fsys::readdir(d))
        if (isTempName(entry->d_name, prefix))
            names.push_back(entry->d_name);
    fsys::closedir(d);
    for (const std::string& name : names) {
        FoundCopy copy;
        copy.path = dir + "/" + name;
        struct stat named {};
        if (fsys::lstat(copy.path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != geteuid())
            continue;
        copy.fd = fsys::open(copy.path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (copy.fd < 0)
            continue;
        if (fsys::fstat(copy.fd, &copy.st) != 0 || !sameFile(copy.st, named) ||
            fsys::flock(copy.fd, LOCK_EX | LOCK_NB) != 0) {
            fsys::close(copy.fd);
            continue;
        }
        found.push_back(copy);
    }
    return found;
}

std::int64_t changeTimeNs(const struct stat& st)
{
    return std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
}

} // namespace

InterruptedSave finishInterruptedSave(const std::string& path)
{
    InterruptedSave result;
    const std::string target = followLinks(path);
    std::vector<FoundCopy> copies = freeCopies(directoryOf(target), baseNameOf(target) + ".saved-");
    if (const StateFolder state = stateFolder(false); state.error == 0) {
        std::vector<FoundCopy> more =
            freeCopies(state.path.substr(0, state.path.size() - 1), stateCopyStem(target) + ".saved-");
        copies.insert(copies.end(), more.begin(), more.end());
    }
    if (copies.empty())
        return result;
    auto newest = std::max_element(copies.begin(), copies.end(), [](const FoundCopy& a, const FoundCopy& b) {
        return changeTimeNs(a.st) < changeTimeNs(b.st);
    });
    const FoundCopy copy = *newest;
    copies.erase(newest);
    // An older copy is of a save that a newer one superseded.
    for (const FoundCopy& older : copies) {
        fsys::unlink(older.path.c_str());
        fsys::close(older.fd);
    }

    std::string contents;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = fsys::open(target.c_str(), O_RDWR | flags);
    if (fd < 0 && errno == EACCES)
        fd = fsys::open(target.c_str(), O_WRONLY | flags); // a file we may write but not read
    // A data file that is gone, or that something else has taken the place
    // of, has changed since as well.
    const bool gone = fd < 0 && (errno == ENOENT || errno == ELOOP);
    struct stat st {};
    const bool opened = fd >= 0 && fsys::fstat(fd, &st) == 0;
    const bool changed = gone || (opened && (!S_ISREG(st.st_mode) ||
                                             changeTimeNs(st) > changeTimeNs(copy.st) + kChangeSlackNs));
    const bool untouched = opened && !changed;
    if (untouched && readAll(copy.fd, contents)) {
        std::string now;
        if (readAll(fd, now) && now == contents) {
            // The save had put every byte in place: only its copy was left.
            if (fsys::fsync(fd) == 0 && fsys::unlink(copy.path.c_str()) == 0) {
                fsys::close(fd);
                fsys::close(copy.fd);
                syncDirectory(directoryOf(copy.path));
                return result;
            }
        } else if (overwrite(fd, contents, copy.fd) && fsys::unlink(copy.path.c_str()) == 0) {
            fsys::close(fd);
            fsys::close(copy.fd);
            syncDirectory(directoryOf(copy.path));
            result.outcome = InterruptedSave::Outcome::Finished;
            return result;
        }
    }
    if (fd >= 0)
        fsys::close(fd);
    result.copy = copy.path;
    if (!changed) {
        // Left as it is, for the next start or save to try again.
        result.outcome = InterruptedSave::Outcome::Failed;
    } else {
        // Kept under a name of its own, "NAME.saved-XXXXXX" becoming
        // "NAME.saved", so that it is told of once.
        result.outcome = InterruptedSave::Outcome::Changed;
        const std::string keptName = copy.path.substr(0, copy.path.size() - kTempSuffix - 1);
        if (fsys::rename(copy.path.c_str(), keptName.c_str()) == 0) {
            result.copy = keptName;
            syncDirectory(directoryOf(keptName));
        }
    }
    fsys::close(copy.fd);
    return result;
}

bool makeBackup(const std::string& path, const std::string& backup)
{
    std::string old;
    struct stat st {};
    if (!readWholeFile(path, old, &st))
        return false;
    SafeFile copy(backup);
    return copy.openReplacing(st) && copy.commit(old);
}

bool readWholeFile(const std::string& path, std::string& contents, struct stat* info)
{
    // Without waiting, should the file be a FIFO.
    const int fd = fsys::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ok = fsys::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readAll(fd, contents);
    fsys::close(fd);
    if (ok && info != nullptr)
        *info = st;
    return ok;
}

} // namespace tw
