// SPDX-License-Identifier: MIT
// Signals caught as end requests: each reaches the handler on the thread
// that asks for it, never inside the signal; a handler that declines keeps
// the process going, and one that agrees ends it by that very signal.

#include "platform/end_requests.h"

#include "support/in_child.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Waits up to two seconds for a request to reach the handler.
bool delivered(const int& seen)
{
    for (int i = 0; i < 200 && seen == 0; ++i) {
        platform::deliverPendingEndRequest();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen != 0;
}

TEST(EndRequests, EachSignalReachesTheHandlerWhichMayDeclineOrEnd)
{
    const twtest::ChildResult child = twtest::runInChild([] {
        int seen = 0;
        bool agree = false;
        platform::setEndRequestHandler([&](const platform::EndRequest& request) {
            seen = request.kind == platform::EndRequest::Kind::Signal ? request.signal : -1;
            std::printf("signal %d\n", seen);
            std::fflush(stdout);
            return agree;
        });
        // A test run started in the background inherits SIGINT ignored.
        std::signal(SIGINT, SIG_DFL);
        if (!platform::catchEndSignals())
            return 3;
        for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
            seen = 0;
            kill(getpid(), signal);
            if (!delivered(seen) || seen != signal)
                return 4; // lost, or not the one sent
        }
        // Nothing pending: nothing is delivered.
        seen = 0;
        platform::deliverPendingEndRequest();
        if (seen != 0)
            return 5;
        agree = true;
        kill(getpid(), SIGTERM);
        delivered(seen);
        return 6; // still running after agreeing
    });
    EXPECT_EQ(child.exitCode, -1) << "ended by the signal, not by an exit: " << child.exitCode;
    EXPECT_EQ(child.out, "signal 1\nsignal 2\nsignal 15\nsignal 15\n");
}

} // namespace
