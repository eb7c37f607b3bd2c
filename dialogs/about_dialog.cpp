// SPDX-License-Identifier: MIT
// The About dialog, template 256: any command, whatever its id, closes it.
#include "dialogs.h"

#include "platform/pm_win.h"

namespace tw {

MRESULT ABOUTDLGPROC(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != WM_COMMAND)
        return WinDefDlgProc(dialog, msg, mp1, mp2);
    WinDismissDlg(dialog, 1);
    return MRVOID;
}

} // namespace tw
