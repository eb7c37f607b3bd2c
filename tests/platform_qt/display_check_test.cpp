// SPDX-License-Identifier: MIT
// The display check before the toolkit starts, against servers of the
// test's own: one that listens late or drops its first connection is waited
// for, one that is not there is decided at once, and one that never answers
// is given up on within a bound.
#include "platform/qt/display_check.h"

#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using twtest::ScopedEnv;

// How a test's server behaves once its socket is bound.
struct Behaviour {
    std::optional<milliseconds> listenAfter; // nullopt: never listens
    int dropped = 0;                         // connections closed before any reply
};

// A Unix socket bound at once, listened on after a delay, that answers each
// connection with the reply that ends an X connection handshake (a Wayland
// client of the check only connects, and is not read).
class TestServer {
public:
    TestServer(const sockaddr_un& address, socklen_t length, Behaviour behaviour)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0;
        if (bound_ && behaviour.listenAfter == milliseconds(0))
            listening_ = listen(fd_, 8) == 0;
        if (bound_)
            thread_ = std::thread([this, behaviour] { serve(behaviour); });
    }
    ~TestServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool bound() const { return bound_; }
    // Connections that completed the handshake, and those of them whose
    // client has hung up since.
    int answered() const { return answered_; }
    int hungUp() const { return hungUp_; }

private:
    void serve(Behaviour behaviour)
    {
        if (!behaviour.listenAfter)
            return;
        if (!listening_) {
            std::this_thread::sleep_for(*behaviour.listenAfter);
            if (listen(fd_, 8) != 0)
                return;
        }
        int dropped = 0;
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0)
                continue;
            const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            if (dropped < behaviour.dropped) {
                ++dropped;
                close(client);
                continue;
            }
            if (answerHandshake(client)) {
                ++answered_;
                waitForHangUp(client);
                ++hungUp_;
            }
            close(client);
        }
    }

    // Reads the client's opening and sends a minimal "Success" setup in
    // the byte order it asked for ('l': least significant byte first):
    // protocol 11.0, no vendor string, no pixmap formats and no screens.
    static bool answerHandshake(int client)
    {
        char opening[256];
        pollfd readable{client, POLLIN, 0};
        if (poll(&readable, 1, 2000) <= 0 || read(client, opening, sizeof opening) < 12)
            return false;
        const bool little = opening[0] == 'l';
        unsigned char reply[40] = {};
        auto put16 = [&](int at, unsigned value) {
            reply[at + (little ? 0 : 1)] = static_cast<unsigned char>(value & 0xFF);
            reply[at + (little ? 1 : 0)] = static_cast<unsigned char>(value >> 8);
        };
        auto put32 = [&](int at, unsigned value) {
            put16(at + (little ? 0 : 2), value & 0xFFFF);
            put16(at + (little ? 2 : 0), value >> 16);
        };
        reply[0] = 1;           // Success
        put16(2, 11);           // protocol major version
        put16(6, 8);            // 32 bytes follow, in units of four
        put32(12, 0x00200000);  // resource id base
        put32(16, 0x001FFFFF);  // resource id mask
        put16(26, 0xFFFF);      // maximum request length
        reply[32] = 32;         // scanline unit
        reply[33] = 32;         // scanline pad
        reply[34] = 8;          // min keycode
        reply[35] = 255;        // max keycode
        return write(client, reply, sizeof reply) == static_cast<ssize_t>(sizeof reply);
    }

    // Until the client hangs up, or the test ends.
    void waitForHangUp(int client)
    {
        char rest[256];
        pollfd readable{client, POLLIN, 0};
        while (!stop_) {
            const int ready = poll(&readable, 1, 20);
            if (ready < 0 || (ready > 0 && read(client, rest, sizeof rest) <= 0))
                return;
        }
    }

    int fd_ = -1;
    bool bound_ = false;
    bool listening_ = false;
    std::atomic<int> answered_{0};
    std::atomic<int> hungUp_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The abstract socket that libxcb tries first for display `number`.
sockaddr_un x11Address(int number, socklen_t& length)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

bool x11SocketFileExists(int number)
{
    struct stat status{};
    return stat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &status) == 0;
}

// A display number that nobody on this machine uses: neither socket of it
// is there. Checked by binding its abstract socket, then let go.
int freeDisplayNumber()
{
    for (int number = 4000 + getpid() % 2000; number < 64000; number += 7) {
        if (x11SocketFileExists(number))
            continue;
        socklen_t length = 0;
        const sockaddr_un address = x11Address(number, length);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
        close(fd);
        if (free)
            return number;
    }
    return -1;
}

struct Case {
    const char* why;
    std::optional<Behaviour> server; // nullopt: no socket at all
    bool reachable;
    milliseconds atLeast; // the check waited at least this long
    milliseconds atMost;  // and decided within this
};

// The retries pause 3.15 s in all; "at once" is well below that even on a
// busy machine, and giving up ends well before twice that.
const Case kCases[] = {
    {"a server that answers at once", Behaviour{milliseconds(0), 0}, true, milliseconds(0), milliseconds(2000)},
    {"a server that listens 0.6 s late, as one still starting", Behaviour{milliseconds(600), 0}, true,
     milliseconds(500), milliseconds(3000)},
    {"a server that drops its first two connections, as one starting over", Behaviour{milliseconds(0), 2}, true,
     milliseconds(0), milliseconds(3000)},
    {"no server and no socket: decided at once", std::nullopt, false, milliseconds(0), milliseconds(1500)},
    {"a socket that nobody ever listens on: given up within the bound", Behaviour{std::nullopt, 0}, false,
     milliseconds(3000), milliseconds(8000)},
};

template <typename Check>
void expectCase(const Case& c, Check check)
{
    const auto start = Clock::now();
    const bool reached = check();
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    EXPECT_EQ(reached, c.reachable) << c.why;
    EXPECT_GE(took.count(), c.atLeast.count()) << c.why;
    EXPECT_LE(took.count(), c.atMost.count()) << c.why;
}

TEST(DisplayCheck, XServerIsWaitedForWhileItsSocketIsThere)
{
    for (const Case& c : kCases) {
        const int number = freeDisplayNumber();
        ASSERT_GE(number, 0) << "no free display number";
        ScopedEnv display("DISPLAY", std::string(":").append(std::to_string(number)));
        std::optional<TestServer> server;
        if (c.server) {
            socklen_t length = 0;
            const sockaddr_un address = x11Address(number, length);
            server.emplace(address, length, *c.server);
            ASSERT_TRUE(server->bound()) << c.why;
        }
        expectCase(c, [] { return platform::qt::x11DisplayReachable(); });
        platform::qt::endDisplayCheck();
    }
}

// The server is never left without a client between the check and the
// toolkit's own connection: the check's stays open until it is ended.
TEST(DisplayCheck, XConnectionIsHeldUntilTheCheckIsEnded)
{
    const int number = freeDisplayNumber();
    ASSERT_GE(number, 0) << "no free display number";
    ScopedEnv display("DISPLAY", std::string(":").append(std::to_string(number)));
    socklen_t length = 0;
    const sockaddr_un address = x11Address(number, length);
    TestServer server(address, length, Behaviour{milliseconds(0), 0});
    ASSERT_TRUE(server.bound());
    // The server counts what it saw a moment after the client does.
    auto within5s = [](auto done) {
        const auto deadline = Clock::now() + milliseconds(5000);
        while (!done() && Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(10));
        return done();
    };
    ASSERT_TRUE(platform::qt::x11DisplayReachable());
    ASSERT_TRUE(within5s([&] { return server.answered() == 1; }));
    EXPECT_EQ(server.hungUp(), 0) << "the check hung up before it was ended";
    platform::qt::endDisplayCheck();
    EXPECT_TRUE(within5s([&] { return server.hungUp() == 1; })) << "ending the check did not close its connection";
}

TEST(DisplayCheck, XDisplayNamedByNothingIsAbsent)
{
    ScopedEnv display("DISPLAY", std::nullopt);
    const auto start = Clock::now();
    EXPECT_FALSE(platform::qt::x11DisplayReachable());
    EXPECT_LT(Clock::now() - start, milliseconds(1500));
}

TEST(DisplayCheck, WaylandSocketIsWaitedForWhileItIsThere)
{
    for (const Case& c : kCases) {
        twtest::TempDir runtime;
        ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path());
        ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-test");
        std::optional<TestServer> server;
        if (c.server) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = runtime.file("wayland-test");
            ASSERT_LT(path.size(), sizeof address.sun_path);
            std::memcpy(address.sun_path, path.data(), path.size());
            server.emplace(address, static_cast<socklen_t>(sizeof address), *c.server);
            ASSERT_TRUE(server->bound()) << c.why;
        }
        expectCase(c, [] { return platform::qt::waylandReachable(); });
    }
}

} // namespace
