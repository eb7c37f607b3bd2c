// SPDX-License-Identifier: MIT
// Requests to end the program that come from outside it: a signal (a
// logout's SIGHUP, a shutdown's SIGTERM, Ctrl+C's SIGINT) or the session
// manager announcing the session's end. Each reaches the program on the
// thread that runs its windows, between two messages, never inside a
// window procedure.
#pragma once

#include <functional>

namespace platform {

struct EndRequest {
    enum class Kind { Signal, SessionEnd };
    Kind kind = Kind::Signal;
    int signal = 0; // for Kind::Signal
    // For Kind::SessionEnd: asks the session manager whether the user may
    // be asked, waiting for its answer; true when a question may be shown
    // now. Null when nobody may be asked.
    std::function<bool()> mayAsk;
};

// What the program does on a request: true when it ends; false to go on
// running (the user declined, and the session's end is then cancelled).
using EndRequestHandler = std::function<bool(const EndRequest&)>;
void setEndRequestHandler(EndRequestHandler handler);

// Catches SIGTERM, SIGHUP and SIGINT from here on: they are blocked in this
// thread and in every thread started after this call, and a thread of its
// own takes them and has them delivered as end requests. Call from the
// thread that runs the windows, before anything starts a thread. False when
// the thread cannot be started; the signals then keep their usual effect.
bool catchEndSignals();

// Runs the handler for a signal that has arrived since the last call, if
// any, on the calling thread. The desktop calls this each time its message
// loop wakes.
void deliverPendingEndRequest();

// Hands `request` to the handler at once and returns its answer; true when
// no handler is set.
bool requestEnd(const EndRequest& request);

// Ends the process as `signal` would have without being caught, so that
// whoever started it sees what ended it.
[[noreturn]] void endAsSignalled(int signal);

} // namespace platform
