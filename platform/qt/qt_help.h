// SPDX-License-Identifier: MIT
// What the driver's other parts may ask of a help instance: which one serves
// a window, its help table, and the context help that F1 shows.
#pragma once

#include "platform/resources.h"

class QWidget;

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

// Context help in a frame: the panel that the help subtable of the frame's
// table entry gives menu bar item `itemId`, else (MIT_NONE, or an item the
// subtable lacks) the entry's extended help. False, with nothing shown,
// when no help instance serves the frame.
bool showFrameHelp(HWND frame, USHORT itemId);

// Gives a dialog's window its F1 key, which shows the dialog's context help
// while a help instance serves the dialog.
void addDialogHelpKey(HWND dialog, QWidget* window);

// Implemented with the menus (qt_menus.cpp): ends the use of the frame's menu bar for help
// to show (its open pull-downs close, its highlight goes) and returns the
// item that was highlighted (under the pointer, or chosen with the
// keyboard) or whose pull-down was open; MIT_NONE when there was none.
USHORT takeMenuBarHighlight(HWND frame);

} // namespace platform::qt
