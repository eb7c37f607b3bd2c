// What the driver's other parts may ask of a help instance: which one serves
// a window, and its help table, for context help.
#pragma once

#include "platform/resources.h"

namespace platform::qt {

// The help instance that serves `hwnd`: the one associated with it or with
// the nearest window above it (parents first, then owners). NULLHANDLE when
// none does.
HWND helpInstanceFor(HWND hwnd);

// The help table the instance was created with; null for a handle that
// names no help instance.
const HelpTable* helpTableOf(HWND helpInstance);

// The help table entry for an application window id: the entry with that
// id, else the table's first entry; null when the table is empty or the
// handle names no help instance. Its subtable is findHelpSubtable's.
const HelpTableEntry* helpTableEntryFor(HWND helpInstance, USHORT windowId);

} // namespace platform::qt
