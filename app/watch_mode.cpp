// SPDX-License-Identifier: MIT
// The watcher's real waiter, its lock and its signals.
#include "watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tw {
namespace {

// How long the data file must stay untouched after a change before it is
// read again: an editor's save or a sync tool comes as several events.
constexpr int kSettleMs = 300;
constexpr int kSettleLimitMs = 5000;

std::int64_t clockNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Seconds the machine has spent suspended since it started.
std::int64_t suspendedNs()
{
    return clockNs(CLOCK_BOOTTIME) - clockNs(CLOCK_MONOTONIC);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class RealWaiter final : public WatchWaiter {
    // A folder watched and the name in it of the data file, or of the file
    // its link points to.
    struct Place {
        std::string folder;
        std::string name;
        int watch = -1;
    };

public:
    explicit RealWaiter(const std::string& dataPath) : dataPath_(dataPath)
    {
        places_[0] = {folderOf(dataPath), nameOf(dataPath), -1};
        timer_ = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
        inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (timer_ < 0 || inotify_ < 0)
            std::fprintf(stderr, "tickwise: cannot set up the watcher's timer or folder watch: %s\n",
                         std::strerror(errno));
        watchFolder(places_[0], true);
        followLink();
        suspended_ = suspendedNs();
        arm(now() + 366 * 86400); // so that a clock set during the first boxes is seen
    }

    ~RealWaiter() override
    {
        if (timer_ >= 0)
            close(timer_);
        if (inotify_ >= 0)
            close(inotify_);
    }

    std::time_t now() override
    {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    }

    Wake wait(std::time_t until) override
    {
        arm(until);
        while (true) {
            if (places_[0].watch < 0)
                watchFolder(places_[0], false);
            watchForFolder();
            followLink();
            pollfd fds[2] = {{timer_, POLLIN, 0}, {inotify_, POLLIN, 0}};
            int timeout = -1;
            if (changed_) {
                const std::int64_t left = (settleAt_ - clockNs(CLOCK_MONOTONIC)) / 1000000;
                timeout = static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(left, INT_MAX)));
            }
            const int n = poll(fds, 2, timeout);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                std::fprintf(stderr, "tickwise: the watcher cannot wait: %s\n", std::strerror(errno));
                return Wake::End;
            }
            if (n > 0 && (fds[1].revents & POLLIN) != 0)
                takeFolderEvents();
            // Also when other files of the folder keep changing: they must
            // not hold the data file's read back for ever.
            if (changed_ && clockNs(CLOCK_MONOTONIC) >= settleAt_) {
                changed_ = false;
                return Wake::DataFileChanged;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                std::uint64_t expirations = 0;
                const ssize_t got = read(timer_, &expirations, sizeof expirations);
                if (got < 0 && errno == ECANCELED)
                    return Wake::ClockSet;
                if (got > 0)
                    return slept() ? Wake::ClockSet : Wake::Time;
            }
        }
    }

    bool clockJumped() override
    {
        std::uint64_t expirations = 0;
        const bool cancelled = read(timer_, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
        const bool wasSuspended = slept();
        if (cancelled)
            arm(now() + 366 * 86400);
        return cancelled || wasSuspended;
    }

private:
    // Arms the timer for the start of second `until` of the real-time
    // clock; it ends early, with ECANCELED, when the clock is set.
    void arm(std::time_t until)
    {
        itimerspec spec{};
        spec.it_value.tv_sec = until;
        spec.it_value.tv_nsec = 0;
        if (spec.it_value.tv_sec <= 0)
            spec.it_value.tv_nsec = 1; // zero would disarm it
        timerfd_settime(timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
    }

    // True when the machine was suspended since the last look.
    bool slept()
    {
        const std::int64_t s = suspendedNs();
        const bool grew = s - suspended_ > 500000000;
        suspended_ = s;
        return grew;
    }

    // Watches the folder of `place` for changes to its file.
    void watchFolder(Place& place, bool first)
    {
        if (inotify_ < 0)
            return;
        place.watch = inotify_add_watch(inotify_, place.folder.c_str(),
                                        IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                            IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB);
        if (place.watch < 0 && first)
            std::fprintf(stderr, "tickwise: cannot watch the folder %s for changes: %s\n", place.folder.c_str(),
                         std::strerror(errno));
        if (place.watch >= 0 && !first && access((place.folder + "/" + place.name).c_str(), F_OK) == 0)
            noteChange(); // the folder is back, and the file with it
    }

    // While the data file's folder is missing (not made yet, or removed),
    // the nearest folder above it that is there is watched for it to come.
    void watchForFolder()
    {
        if (places_[0].watch >= 0 || inotify_ < 0) {
            if (ancestorWatch_ >= 0)
                inotify_rm_watch(inotify_, ancestorWatch_);
            ancestorWatch_ = -1;
            return;
        }
        std::string above = places_[0].folder;
        struct stat st {};
        do {
            const std::size_t slash = above.rfind('/');
            above = slash == std::string::npos ? "." : slash == 0 ? "/" : above.substr(0, slash);
        } while (stat(above.c_str(), &st) != 0 && above != "/" && above != ".");
        if (above == ancestor_ && ancestorWatch_ >= 0)
            return;
        if (ancestorWatch_ >= 0)
            inotify_rm_watch(inotify_, ancestorWatch_);
        ancestor_ = above;
        ancestorWatch_ = inotify_add_watch(inotify_, above.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    }

    // A data file that is a link to a file elsewhere (into a synced folder,
    // say) changes where the link points: that folder is watched too.
    void followLink()
    {
        char* real = realpath(dataPath_.c_str(), nullptr);
        const std::string target = real != nullptr ? real : "";
        std::free(real);
        Place& linked = places_[1];
        const std::string folder = target.empty() ? "" : folderOf(target);
        const std::string name = target.empty() ? "" : nameOf(target);
        if (folder == linked.folder && name == linked.name)
            return;
        if (linked.watch >= 0 && linked.watch != places_[0].watch)
            inotify_rm_watch(inotify_, linked.watch);
        linked = {folder, name, -1};
        if (!target.empty())
            watchFolder(linked, true);
    }

    // A change to the data file: it is read once it has been left alone
    // for kSettleMs, or kSettleLimitMs after the first change at the latest
    // (a file written on and on is still read now and then).
    void noteChange()
    {
        const std::int64_t now = clockNs(CLOCK_MONOTONIC);
        if (!changed_)
            firstChangeAt_ = now;
        changed_ = true;
        settleAt_ = std::min(now + std::int64_t{kSettleMs} * 1000000,
                             firstChangeAt_ + std::int64_t{kSettleLimitMs} * 1000000);
    }

    void takeFolderEvents()
    {
        alignas(inotify_event) char buffer[8192];
        while (true) {
            const ssize_t n = read(inotify_, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                for (Place& place : places_) {
                    if (place.watch < 0 || e->wd != place.watch)
                        continue;
                    if ((e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
                        // The folder itself went: the file with it.
                        if ((e->mask & IN_IGNORED) == 0)
                            inotify_rm_watch(inotify_, place.watch);
                        place.watch = -1;
                        noteChange();
                    } else if (e->len > 0 && place.name == e->name) {
                        noteChange();
                    }
                }
            }
        }
    }

    std::string dataPath_;
    Place places_[2]; // the data file's own, and its link's target's
    std::string ancestor_;  // watched while the data file's folder is missing
    int ancestorWatch_ = -1;
    int timer_ = -1;
    int inotify_ = -1;
    bool changed_ = false;
    std::int64_t settleAt_ = 0;
    std::int64_t firstChangeAt_ = 0;
    std::int64_t suspended_ = 0;
};

void endAtOnce(int)
{
    _exit(0);
}

// True until the watcher returns: an exit meanwhile is the toolkit's, whose
// display has gone, and a watcher then ends with status 0.
bool watching = false;

void exitStatusZeroWhileWatching()
{
    if (watching)
        _exit(0);
}

std::string absolutePath(const std::string& path)
{
    if (char* real = realpath(path.c_str(), nullptr)) {
        std::string out = real;
        std::free(real);
        return out;
    }
    const std::string folder = folderOf(path);
    if (char* real = realpath(folder.c_str(), nullptr)) {
        std::string out = real;
        std::free(real);
        return out + (out == "/" ? "" : "/") + nameOf(path);
    }
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

} // namespace

bool takeWatcherLock(const std::string& dataPath)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') {
        std::fprintf(stderr, "tickwise: XDG_RUNTIME_DIR is not set: nothing keeps a second watcher of the same "
                             "data file from starting\n");
        return true;
    }
    const std::string file = absolutePath(dataPath);
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char ch : file) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "/tickwise-watch-%016llx.lock", static_cast<unsigned long long>(h));
    const std::string lockPath = std::string(runtime) + name;
    // Kept open for the whole run: the kernel lets go of the lock when the
    // process ends, however it ends.
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "tickwise: cannot open the watcher's lock %s: %s\n", lockPath.c_str(),
                     std::strerror(errno));
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            std::fprintf(stderr, "tickwise: cannot lock the watcher's lock %s: %s\n", lockPath.c_str(),
                         std::strerror(errno));
            close(fd);
            return true;
        }
        char pid[32] = {};
        const ssize_t n = pread(fd, pid, sizeof pid - 1, 0);
        std::string who;
        for (ssize_t i = 0; i < n && pid[i] >= '0' && pid[i] <= '9'; ++i)
            who += pid[i];
        std::fprintf(stderr, "tickwise: a watcher of %s runs already%s%s%s\n", file.c_str(),
                     who.empty() ? "" : " (process ", who.c_str(), who.empty() ? "" : ")");
        close(fd);
        return false;
    }
    char pid[32];
    const int length = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(getpid()));
    if (ftruncate(fd, 0) == 0 && pwrite(fd, pid, static_cast<std::size_t>(length), 0) < 0) {
        // The number is only for the message of a second watcher.
    }
    return true;
}

int runWatchMode(HWND owner, const std::string& iniPath, const std::string& dataPath)
{
    struct sigaction action{};
    action.sa_handler = endAtOnce;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    static const bool registered = std::atexit(exitStatusZeroWhileWatching) == 0;
    (void)registered;
    watching = true;
    RealWaiter waiter(dataPath);
    runWatcher(owner, iniPath, dataPath, waiter);
    watching = false;
    return 0;
}

} // namespace tw
