// SPDX-License-Identifier: MIT
// The main window's client: it owns the events, the options, the two file
// paths and the unsaved-changes flag for the whole run.
#pragma once

#include "events/event_list.h"
#include "events/options.h"

#include "platform/pm_types.h"

#include <string>

namespace tw {

inline constexpr const char* kClientClass = "TickWise";
inline constexpr const char* kCaption = "TickWise";

MRESULT CLIENTWNDPROC(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The main window's working state, one for the program.
struct MainState {
    EventList events;
    Options options;
    std::string iniPath;
    std::string dataPath;
    bool unsavedChanges = false;
};

MainState& mainState();

} // namespace tw
