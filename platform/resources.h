// SPDX-License-Identifier: MIT
// The program's resources as the layer reads them: menus, accelerator
// tables, dialog templates, pictures and help tables, each found by id in
// the table the program hands over at start-up.
#pragma once

#include "pm_types.h"

#include <cstdint>
#include <span>

namespace platform {

struct MenuItemTemplate {
    const char* text; // "~" marks the mnemonic; a tab separates the key name
    SHORT id;
    USHORT style;     // MIS_*
    USHORT attribute; // MIA_*
    std::span<const MenuItemTemplate> submenu;
};

struct MenuTemplate {
    ULONG id;
    std::span<const MenuItemTemplate> items;
};

struct AccelEntry {
    USHORT flags; // AF_*
    USHORT key;   // a character (AF_CHAR) or a virtual key (AF_VIRTUALKEY)
    USHORT command;
};

struct AccelTable {
    ULONG id;
    std::span<const AccelEntry> entries;
};

// One control of a dialog template; positions and sizes in dialog units,
// origin at the dialog's lower left corner.
struct DialogControl {
    PCSZ className; // WC_*
    ULONG style;    // WS_*, and the class's own styles
    const char* text;
    SHORT id;
    SHORT x, y, cx, cy;
};

struct DialogTemplate {
    ULONG resourceId;
    USHORT frameId;
    const char* title;
    ULONG style;      // WS_*, FS_*
    ULONG frameFlags; // FCF_*
    SHORT x, y, cx, cy;
    std::span<const DialogControl> controls; // template order is tab order
};

// A picture in 16 colours: one palette index (0-15) per pixel, rows from
// the top, plus an optional mask (true = transparent) for icons.
struct PictureResource {
    ULONG id;
    int width;
    int height;
    const std::uint32_t* palette; // 16 entries, 0xRRGGBB
    const char* const* rows;      // `height` strings of `width` hex digits
    const char* const* mask;      // `height` strings of '.' (opaque) / ' ' (transparent), or null
};

struct HelpTableEntry {
    USHORT windowId;
    USHORT subtableId;
    USHORT extendedHelpPanel;
};

// A help table ties the help library's panels to the program's windows: a
// window with an entry of its own (by its id) takes that entry; a frame
// without one takes the first entry, and so does a dialog without one
// unless the table names an entry for such dialogs.
struct HelpTable {
    ULONG id;
    std::span<const HelpTableEntry> entries;
    // The window id whose entry serves a dialog that has neither a Help
    // button nor an entry of its own; 0, or an id no entry has, for the
    // first entry.
    USHORT dialogWindowId = 0;
};

struct HelpSubtableEntry {
    USHORT itemId;
    USHORT panel;
};

struct HelpSubtable {
    ULONG id;
    std::span<const HelpSubtableEntry> entries;
};

struct ModuleResources {
    std::span<const MenuTemplate> menus;
    std::span<const AccelTable> accelTables;
    std::span<const DialogTemplate> dialogs;
    std::span<const PictureResource> icons;
    std::span<const PictureResource> bitmaps;
    std::span<const HelpTable> helpTables;
    std::span<const HelpSubtable> helpSubtables;
};

// The program's own module: its resources, found by the calls that take
// NULLHANDLE as the module. The table must outlive every use.
void setModuleResources(const ModuleResources* resources);
const ModuleResources* moduleResources();

const MenuTemplate* findMenu(ULONG id);
const AccelTable* findAccelTable(ULONG id);
const DialogTemplate* findDialog(ULONG id);
const PictureResource* findIcon(ULONG id);
const PictureResource* findBitmap(ULONG id);
const HelpTable* findHelpTable(ULONG id);
const HelpSubtable* findHelpSubtable(ULONG id);

} // namespace platform
