// SPDX-License-Identifier: MIT
// Seams through which tests observe and answer what the layer would show
// or sound. Nothing in the program installs a hook; with none installed the
// real drivers run.
#pragma once

#include "pm_types.h"

#include <functional>
#include <string>

namespace platform {

struct MessageBoxRequest {
    HWND parent = NULLHANDLE;
    HWND owner = NULLHANDLE;
    std::string text;
    std::string caption;
    ULONG id = 0;
    ULONG style = 0;
};

// Receives every message box instead of the screen and returns the button
// the user pressed. An empty function restores the drivers.
using MessageBoxHook = std::function<ULONG(const MessageBoxRequest&)>;
void setMessageBoxHook(MessageBoxHook hook);

// Receives every valid tone instead of the sound sink.
using ToneHook = std::function<void(ULONG frequency, ULONG duration)>;
void setToneHook(ToneHook hook);

} // namespace platform
