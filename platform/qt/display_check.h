// SPDX-License-Identifier: MIT
// The display check that runs before the toolkit starts: the toolkit ends
// the process when it cannot open its display, so the program asks the
// display itself first and falls back to the terminal when nobody answers.
#pragma once

#include <QString>

namespace platform::qt {

// The toolkit platform that would show the program's windows to a person:
// the first of QT_QPA_PLATFORM's list (or, without it, Wayland in a Wayland
// session, then X) whose plugin is installed and whose display answers.
// Platforms that draw only into memory (offscreen, minimal) do not count.
// Empty when there is none.
//
// A display whose socket is there but that does not answer at once (a
// server still starting, or one that starts over and drops the connection
// in its handshake) is asked again with growing pauses, for about three
// seconds in all; one that is plainly absent (no socket, nothing named) is
// decided at once.
QString displayPlatform();

// The two asks that displayPlatform() makes, with the same patience: true
// when the X server that DISPLAY names completes a connection handshake;
// true when the Wayland socket (WAYLAND_DISPLAY, a name in XDG_RUNTIME_DIR
// or a path, else "wayland-0") takes a connection. An X display on another
// host has no socket to look at here and gets one attempt.
bool x11DisplayReachable();
bool waylandReachable();

// Closes the connection that a successful X check keeps open until the
// toolkit has connected: a server that starts over when its last client
// leaves (as Xvfb does by default) would otherwise drop the toolkit's
// connection while it is being made. Nothing when none is held.
void endDisplayCheck();

} // namespace platform::qt
