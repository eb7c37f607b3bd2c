// SPDX-License-Identifier: MIT
#include "end_requests.h"

#include "desktop.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace platform {
namespace {

EndRequestHandler& handler()
{
    static EndRequestHandler current;
    return current;
}

// The signal that has arrived and waits for the window thread; 0: none.
std::atomic<int> pendingSignal{0};

sigset_t endSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

void setEndRequestHandler(EndRequestHandler handlerToSet)
{
    handler() = std::move(handlerToSet);
}

bool catchEndSignals()
{
    static bool catching = false;
    if (catching)
        return true;
    const sigset_t set = endSignals();
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &set, &previous) != 0)
        return false;
    try {
        // Started with the signals blocked, like every later thread, so
        // that only sigwait takes them.
        std::thread([set] {
            while (true) {
                int signal = 0;
                if (sigwait(&set, &signal) != 0)
                    continue;
                int none = 0;
                // A second signal before the first is delivered adds nothing.
                pendingSignal.compare_exchange_strong(none, signal);
                currentDesktop().wakeUp();
            }
        }).detach();
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return false;
    }
    catching = true;
    return true;
}

void deliverPendingEndRequest()
{
    const int signal = pendingSignal.exchange(0);
    if (signal == 0)
        return;
    EndRequest request;
    request.kind = EndRequest::Kind::Signal;
    request.signal = signal;
    if (!requestEnd(request))
        return;
    endAsSignalled(signal);
}

bool requestEnd(const EndRequest& request)
{
    return handler() ? handler()(request) : true;
}

void endAsSignalled(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal); // a signal whose default is not to end
}

} // namespace platform
