// SPDX-License-Identifier: MIT
// The Help Manager: a help instance serves a window with panels from a help
// library.
#pragma once

#include "pm_types.h"

struct HELPINIT {
    ULONG cb;
    ULONG ulReturnCode;
    PSZ pszTutorialName;
    void* phtHelpTable; // a help table resource: low word its id, high word 0xFFFF
    HMODULE hmodHelpTableModule;
    HMODULE hmodAccelActionBarModule;
    ULONG idAccelTable;
    ULONG idActionBar;
    PSZ pszHelpWindowTitle;
    ULONG fShowPanelId;
    PSZ pszHelpLibraryName;
};

inline constexpr ULONG CMIC_HIDE_PANEL_ID = 0x0000;
inline constexpr ULONG CMIC_SHOW_PANEL_ID = 0x0001;

inline constexpr ULONG HM_DISPLAY_HELP = 0x0222;
inline constexpr USHORT HM_RESOURCEID = 0;
inline constexpr USHORT HM_PANELNAME = 1;

// Help Manager status codes, in HELPINIT.ulReturnCode.
inline constexpr ULONG HMERR_NO_FRAME_WND_IN_CHAIN = 0x00001001;
inline constexpr ULONG HMERR_INVALID_ASSOC_APP_WND = 0x00001002;
inline constexpr ULONG HMERR_LOAD_DLL = 0x00001010;
inline constexpr ULONG HMERR_OPEN_LIB = 0x00001011;
inline constexpr ULONG HMERR_READ_LIB = 0x00001012;
inline constexpr ULONG HMERR_NO_HELP_TABLE = 0x00001016;
inline constexpr ULONG HMERR_RES_NOT_FOUND = 0x00001018;
inline constexpr ULONG HMERR_NOT_ENOUGH_MEMORY = 0x00001023;

inline void* PHELPTABLEFROMID(USHORT id)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xFFFF0000u | id));
}

// A help instance handle, or NULLHANDLE when none could be created. With a
// handle, init->ulReturnCode holds the status: 0, or why the library could
// not be used.
HWND WinCreateHelpInstance(HAB hab, HELPINIT* init);
BOOL WinDestroyHelpInstance(HWND helpInstance);
BOOL WinAssociateHelpInstance(HWND helpInstance, HWND frame);
