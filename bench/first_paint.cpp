// SPDX-License-Identifier: MIT
// Times a program from its start to its first window on the X server:
// when the server maps a top-level window, and when the first drawing into
// it is reported (the DAMAGE extension). The times are taken as the
// events arrive, blocked on the connection, never by polling.
//
// usage: tickwise_first_paint [--timeout SECONDS] PROGRAM [ARGS...]
// Prints "map_us paint_us" (microseconds since just before the program was
// started) on standard output, then ends the program with SIGTERM and
// waits for it. Exit status 0, or 1 when no window was painted in time.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

long long nowMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void endChild(pid_t child)
{
    if (child <= 0)
        return;
    kill(child, SIGTERM);
    int status = 0;
    const long long deadline = nowMicroseconds() + 5'000'000;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (nowMicroseconds() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return;
        }
        // The program is on its way out; this is not part of any time.
        usleep(2000);
    }
}

} // namespace

int main(int argc, char** argv)
{
    double timeoutSeconds = 20;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--timeout") == 0) {
        timeoutSeconds = std::atof(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: tickwise_first_paint [--timeout SECONDS] PROGRAM [ARGS...]\n");
        return 2;
    }

    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "tickwise_first_paint: cannot open the display\n");
        return 2;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &xcb_damage_id);
    if (damage == nullptr || damage->present == 0) {
        std::fprintf(stderr, "tickwise_first_paint: the X server has no DAMAGE extension\n");
        return 2;
    }
    xcb_damage_query_version_reply_t* version =
        xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr);
    std::free(version);

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    // Told of every window created on and mapped over the root.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_void_cookie_t select = xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask);
    if (xcb_generic_error_t* error = xcb_request_check(connection, select)) {
        std::fprintf(stderr, "tickwise_first_paint: cannot watch the root window (error %d)\n", error->error_code);
        std::free(error);
        return 2;
    }

    const long long start = nowMicroseconds();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[first], nullptr, nullptr, argv + first, environ) != 0) {
        std::perror("tickwise_first_paint: cannot start the program");
        return 2;
    }

    long long mapped = -1;
    long long painted = -1;
    std::set<xcb_window_t> mappedWindows;
    const long long deadline = start + static_cast<long long>(timeoutSeconds * 1e6);
    const int fd = xcb_get_file_descriptor(connection);
    while (painted < 0) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (event == nullptr) {
            if (xcb_connection_has_error(connection) != 0)
                break;
            const long long left = deadline - nowMicroseconds();
            if (left <= 0)
                break;
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left / 1000) + 1);
            continue;
        }
        const long long at = nowMicroseconds();
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_CREATE_NOTIFY) {
            // Watched from its creation, before the program can draw.
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            xcb_damage_create(connection, xcb_generate_id(connection), created->window,
                              XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            xcb_flush(connection);
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (map->override_redirect == 0 || mapped < 0) {
                mappedWindows.insert(map->window);
                if (mapped < 0)
                    mapped = at;
            }
        } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (mappedWindows.count(notify->drawable) != 0)
                painted = at;
        }
        // Errors (a window that is already gone, one that is input only)
        // are passed over.
        std::free(event);
    }
    endChild(child);
    xcb_disconnect(connection);
    if (painted < 0) {
        std::fprintf(stderr, "tickwise_first_paint: %s within %.0f s\n",
                     mapped < 0 ? "no window was mapped" : "the window was not painted", timeoutSeconds);
        return 1;
    }
    std::printf("%lld %lld\n", mapped - start, painted - start);
    return 0;
}
