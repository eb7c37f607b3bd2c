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

} // namespace platform
