// SPDX-License-Identifier: MIT
#include "display_check.h"

#include <QByteArray>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::qt {
namespace {

// What one attempt to reach a display found.
enum class Answer {
    Reached,
    Absent,  // nothing there to wait for: decided at once
    Refused, // its socket is there, but the connection failed: ask again
};

// Asks `attempt` until the display answers. A refusal is asked again after
// pauses that grow from 50 ms to 1.6 s, 3.15 s in all: a server still
// starting at login, or one that dropped the connection while it started
// over, is given that long.
template <typename Attempt>
bool reachWithRetry(Attempt attempt)
{
    static constexpr int pausesMs[] = {50, 100, 200, 400, 800, 1600};
    for (int pause : pausesMs) {
        switch (attempt()) {
        case Answer::Reached: return true;
        case Answer::Absent: return false;
        case Answer::Refused: break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    return attempt() == Answer::Reached;
}

bool isSocket(const char* path)
{
    struct stat status{};
    return stat(path, &status) == 0 && S_ISSOCK(status.st_mode);
}

// True when some process has bound the abstract socket `name` (written as
// the kernel lists it, with a leading "@"), listening or not.
bool abstractSocketBound(const std::string& name)
{
    std::ifstream table("/proc/net/unix");
    std::string line;
    while (std::getline(table, line)) {
        const std::size_t space = line.rfind(' ');
        if (space != std::string::npos && line.compare(space + 1, std::string::npos, name) == 0)
            return true;
    }
    return false;
}

// True when the X display that DISPLAY names has a socket on this machine:
// the file in /tmp/.X11-unix or the abstract socket of the same name, as
// libxcb tries them. A display on another host has none that can be seen.
bool x11SocketPresent()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr)
        return false;
    const std::string name = display;
    const std::size_t colon = name.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string host = name.substr(0, colon);
    if (!host.empty() && host != "unix")
        return false;
    const std::size_t end = name.find('.', colon);
    const std::string number = name.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::string path = "/tmp/.X11-unix/X" + number;
    return isSocket(path.c_str()) || abstractSocketBound("@" + path);
}

// Holds SIGPIPE back from this thread for its life, and takes away one that
// arrived meanwhile: a server that closes a new connection before libxcb
// has written its opening (one starting over does) would otherwise end the
// program, where the check only wants to know that the attempt failed.
class SigpipeHeldBack {
public:
    SigpipeHeldBack()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~SigpipeHeldBack()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!pendingBefore_ && sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec now{0, 0};
            sigtimedwait(&pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeHeldBack(const SigpipeHeldBack&) = delete;
    SigpipeHeldBack& operator=(const SigpipeHeldBack&) = delete;

private:
    sigset_t old_;
    bool pendingBefore_ = false;
};

// The check's own connection to the X server, kept open until the toolkit
// has made its own (endDisplayCheck()): a server that starts over when its
// last client leaves would otherwise do so between the two and could drop
// the toolkit's connection in its handshake.
struct HeldConnection {
    void* connection = nullptr;
    void (*disconnect)(void*) = nullptr;
};

HeldConnection& held()
{
    static HeldConnection connection;
    return connection;
}

} // namespace

void endDisplayCheck()
{
    HeldConnection& h = held();
    if (h.connection != nullptr)
        h.disconnect(h.connection);
    h.connection = nullptr;
}

// QApplication ends the process when it cannot reach the X server, so ask
// the server first (through libxcb, which the toolkit brings along): a
// whole connection handshake, as the toolkit will make.
bool x11DisplayReachable()
{
    endDisplayCheck();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xcb == nullptr)
        return true; // let the toolkit decide
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    if (connect == nullptr || hasError == nullptr || disconnect == nullptr)
        return true;
    return reachWithRetry([&] {
        const SigpipeHeldBack heldBack;
        void* connection = connect(nullptr, nullptr);
        if (connection != nullptr && hasError(connection) == 0) {
            held() = HeldConnection{connection, disconnect};
            return Answer::Reached;
        }
        if (connection != nullptr)
            disconnect(connection);
        return x11SocketPresent() ? Answer::Refused : Answer::Absent;
    });
}

bool waylandReachable()
{
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return reachWithRetry([&] {
        if (!isSocket(address.sun_path))
            return Answer::Absent;
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return Answer::Absent;
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return ok ? Answer::Reached : Answer::Refused;
    });
}

namespace {

// True when the toolkit has the plugin for the platform `name`.
bool platformPluginInstalled(const QString& name)
{
    QStringList folders;
    for (const QString& dir : qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH").split(':', Qt::SkipEmptyParts))
        folders << dir;
    for (const QString& dir : qEnvironmentVariable("QT_PLUGIN_PATH").split(':', Qt::SkipEmptyParts))
        folders << dir + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    // Wayland's plugins are called after the client's shell integration.
    const QString file = name == QLatin1String("wayland") ? QStringLiteral("libqwayland-generic.so")
                                                          : QStringLiteral("libq%1.so").arg(name);
    for (const QString& dir : folders)
        if (QFileInfo::exists(dir + QLatin1Char('/') + file))
            return true;
    return false;
}

} // namespace

QString displayPlatform()
{
    QStringList candidates;
    const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!chosen.isEmpty()) {
        candidates = chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    } else {
        // As the toolkit goes about it: Wayland first in a Wayland session.
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
            candidates << QStringLiteral("wayland");
        candidates << QStringLiteral("xcb");
    }
    for (const QString& entry : candidates) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        // These draw into memory only: nobody would see a box.
        if (name.isEmpty() || name == QLatin1String("offscreen") || name == QLatin1String("minimal"))
            continue;
        if (!platformPluginInstalled(name))
            continue;
        if (name == QLatin1String("xcb") && !x11DisplayReachable())
            continue;
        if (name.startsWith(QLatin1String("wayland")) && !waylandReachable())
            continue;
        return entry;
    }
    return {};
}

} // namespace platform::qt
