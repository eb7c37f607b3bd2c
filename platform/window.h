// SPDX-License-Identifier: MIT
// The layer's own record of a window, shared by the core and the drivers.
#pragma once

#include "pm_types.h"

#include <string>
#include <vector>

namespace platform {

struct Window {
    HWND handle = NULLHANDLE;
    std::string className;
    PFNWP proc = nullptr;
    ULONG classStyle = 0;
    ULONG style = 0;
    ULONG id = 0;
    HWND parent = NULLHANDLE;
    HWND owner = NULLHANDLE;
    std::string text;
    std::vector<HWND> children; // in creation order
    bool destroying = false;
};

// The window a handle names, or null for a handle that names none (also
// after the window was destroyed).
Window* findWindow(HWND hwnd);

// Registers the standard frame's class (WC_FRAME) once.
void registerFrameClass();

// Creates a window record of a class without sending WM_CREATE; for the
// drivers' own windows (dialog frames, frame controls).
HWND createWindow(HWND parent, PCSZ className, PCSZ text, ULONG style, HWND owner, ULONG id);

// True when a message waits in the queue; a message other than WM_QUIT when
// `besidesQuit`.
bool messageWaiting(bool besidesQuit = false);

// Takes and dispatches every queued message except WM_QUIT, which stays
// queued for WinGetMsg; for modal loops.
void dispatchWaitingMessages();

} // namespace platform
