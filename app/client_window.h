// SPDX-License-Identifier: MIT
// The main window's client: it owns the events, the options, the two file
// paths and the unsaved-changes flag for the whole run.
#pragma once

#include "events/event_list.h"
#include "events/options.h"
#include "files/file_identity.h"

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
    // Where the last read of the data file stopped early (0: it did not);
    // a save then drops the file's lines from there on, so it asks first.
    std::int32_t readStoppedAtLine = 0;
    // The data file as last read or saved: when the file on disk is another
    // one by the next save, somebody else has written it meanwhile.
    FileIdentity dataFileIdentity;
    // The index of the event Add After has put in the list while its Edit
    // dialog is open (Cancel takes it out again); -1 at other times.
    std::int32_t eventBeingAdded = -1;
};

MainState& mainState();

// The unsaved changes are given up, saved or discarded: the flag is
// cleared and edits kept from an earlier run are removed.
void discardUnsavedChanges();

// The program is told to end: unsaved changes go to the recovery file of
// the data file (never over the data file itself), for the next start to
// offer, and the flag is cleared. Nothing when nothing is unsaved.
void keepUnsavedChangesForNextStart();

} // namespace tw
