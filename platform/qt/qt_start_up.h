// SPDX-License-Identifier: MIT
// What the toolkit's start does beside the toolkit, so that the first
// window comes up sooner: work the window needs is begun early on a thread
// of its own, and work it does not need waits for first use. Internal to
// the driver.
#pragma once

#include <sched.h>

namespace platform::qt {

// Reads the font configuration (fontconfig's files and caches, the larger
// part of the first text's cost) on a thread of its own while the toolkit
// starts, and fills the toolkit's font database from it once the
// application object is made. Nothing when the thread cannot be started or
// the library is not loaded: the toolkit then does both itself.
void beginFontConfigurationRead();

// Says that the application object is made: the font database may be
// filled, and the session bus connection is begun on a thread of its own,
// or, when it must fork (sessionBusNeedsFork), on the font thread once the
// database is filled.
void applicationMade();

// True when connecting to the session bus makes libdbus fork the process
// to look for a bus: no DBUS_SESSION_BUS_ADDRESS, and no socket of this
// user's at $XDG_RUNTIME_DIR/bus.
bool sessionBusNeedsFork();

// Waits for the work begun above to end; nothing when none was begun, or
// after the first call. Called before the first window or box is shown
// and before the first wait for the user; work that waited for an
// application object that was never made is dropped.
void endStartUpWork();

// The processor a thread of the start is begun on: of those `allowed`,
// the `rank`-th (from 1) after `current` counting round, skipping
// `current` and going round the others again when there are fewer than
// `rank`; -1 when `current` is unknown (negative), `rank` is below 1 or
// no other processor is allowed.
int otherProcessor(const cpu_set_t& allowed, int current, int rank);

// Makes the application's style one whose menu-bar overflow icons are
// drawn from their pictures at first use: every menu bar asks for them
// when it is made, and reading them loads each image-format plugin, which
// the first window does not need. Needs the application object.
void installStartUpStyle();

} // namespace platform::qt
