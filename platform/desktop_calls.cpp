// SPDX-License-Identifier: MIT
// The calls that only mean something on a display. Each hands over to the
// current desktop; without a display that is the null desktop, whose answers
// (desktop.h) are the way the calls fail for a window that cannot be shown.
#include "desktop.h"
#include "pm_ctl.h"
#include "pm_gpi.h"
#include "pm_help.h"
#include "pm_win.h"
#include "window.h"

#include <new>

using platform::currentDesktop;
using platform::openDesktop;

// The presentation space passed in is ignored: paint with the handle returned here, which is
// NULLHANDLE on the null desktop, and give that one to WinEndPaint.
HPS WinBeginPaint(HWND hwnd, HPS, RECTL* rect)
{
    return currentDesktop().beginPaint(hwnd, rect);
}

BOOL WinEndPaint(HPS hps)
{
    return currentDesktop().endPaint(hps);
}

HPS WinGetPS(HWND hwnd)
{
    return currentDesktop().getPS(hwnd);
}

BOOL WinReleasePS(HPS hps)
{
    return currentDesktop().releasePS(hps);
}

BOOL WinInvalidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren)
{
    return currentDesktop().invalidateRect(hwnd, rect, includeChildren);
}

BOOL GpiQueryFontMetrics(HPS hps, LONG length, FONTMETRICS* metrics)
{
    return currentDesktop().queryFontMetrics(hps, length, metrics);
}

BOOL GpiErase(HPS hps)
{
    return currentDesktop().erase(hps);
}

BOOL GpiSetAttrs(HPS hps, LONG primitive, ULONG attributeMask, ULONG, const void* bundle)
{
    // Checked whatever the primitive, because the cast below reads through the pointer.
    if (bundle == nullptr)
        return FALSE;
    // The bundle is read as a CHARBUNDLE only for PRIM_CHAR, and its colour is used only when the
    // mask names it: PRIM_CHAR without CBB_COLOR returns TRUE and leaves the colour alone.
    if (primitive == PRIM_CHAR && (attributeMask & CBB_COLOR))
        return currentDesktop().setCharColor(hps, static_cast<const CHARBUNDLE*>(bundle)->lColor);
    // The character colour is the only attribute the layer draws with; the
    // others are accepted and change nothing.
    return TRUE;
}

LONG GpiCharStringAt(HPS hps, const POINTL* start, LONG count, PCSZ text)
{
    return currentDesktop().charStringAt(hps, start, count, text);
}

BOOL GpiMove(HPS hps, const POINTL* point)
{
    return currentDesktop().move(hps, point);
}

// The last two arguments are dropped, so they have no effect on the box drawn.
LONG GpiBox(HPS hps, LONG control, const POINTL* corner, LONG, LONG)
{
    return currentDesktop().box(hps, control, corner);
}

// A dialog may be the first thing shown, so this may load the driver, where WinDismissDlg takes
// the desktop as it stands.
ULONG WinDlgBox(HWND parent, HWND owner, PFNWP dialogProc, HMODULE module, ULONG dialogId, void* createParams)
{
    // Running out of memory becomes the result a caller already gets without a display; other
    // exceptions pass through.
    try {
        return openDesktop().dialogBox(parent, owner, dialogProc, module, dialogId, createParams);
    } catch (const std::bad_alloc&) {
        return DID_ERROR; // no memory to build it
    }
}

BOOL WinDismissDlg(HWND dialog, ULONG result)
{
    return currentDesktop().dismissDialog(dialog, result);
}

MRESULT WinDefDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_COMMAND:
        // The low 16 bits of mp1, the command's id, become the dialog's result, so a button with
        // id DID_CANCEL ends it with DID_CANCEL.
        WinDismissDlg(dialog, SHORT1FROMMP(mp1));
        return MRVOID;
    case WM_CLOSE:
        // Closing is turned into a cancel command and posted, so the dialog's own procedure sees
        // it first and can act on it; if it passes the command on to here, the case above
        // dismisses the dialog with DID_CANCEL.
        WinPostMsg(dialog, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return MRVOID;
    case WM_INITDLG:
        return MRVOID;
    default:
        return WinDefWindowProc(dialog, msg, mp1, mp2);
    }
}

MRESULT WinSendDlgItemMsg(HWND dialog, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinSendMsg(WinWindowFromID(dialog, id), msg, mp1, mp2);
}

BOOL WinSetDlgItemText(HWND dialog, ULONG id, PCSZ text)
{
    return WinSetWindowText(WinWindowFromID(dialog, id), text);
}

ULONG WinQueryDlgItemText(HWND dialog, ULONG id, LONG bufferLength, PSZ buffer)
{
    // A null buffer or a length of zero or less is left untouched.
    if (buffer != nullptr && bufferLength > 0)
        buffer[0] = '\0'; // also for a control that does not exist
    return static_cast<ULONG>(WinQueryWindowText(WinWindowFromID(dialog, id), bufferLength, buffer));
}

BOOL WinSetFocus(HWND, HWND hwnd)
{
    return currentDesktop().setFocus(hwnd);
}

HWND WinQueryFocus(HWND)
{
    return currentDesktop().queryFocus();
}

// The style bit in the core is what WinIsWindowEnabled reads, so it is set before the driver is
// told.
BOOL WinEnableWindow(HWND hwnd, BOOL enable)
{
    platform::Window* window = platform::findWindow(hwnd);
    if (window == nullptr)
        return FALSE;
    if (enable)
        window->style &= ~WS_DISABLED;
    else
        window->style |= WS_DISABLED;
    // The driver's answer is dropped: on the null desktop it is FALSE, yet the window's state has
    // changed and the call succeeds.
    currentDesktop().enableWindow(hwnd, enable);
    return TRUE;
}

BOOL WinIsWindowEnabled(HWND hwnd)
{
    platform::Window* window = platform::findWindow(hwnd);
    // A handle that finds no window counts as not enabled.
    return window != nullptr && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

// Help may be set up before anything is on the screen, so this too may load the driver; the two
// calls below work on an instance that already exists and do not.
HWND WinCreateHelpInstance(HAB hab, HELPINIT* init)
{
    return openDesktop().createHelpInstance(hab, init);
}

BOOL WinDestroyHelpInstance(HWND helpInstance)
{
    return currentDesktop().destroyHelpInstance(helpInstance);
}

BOOL WinAssociateHelpInstance(HWND helpInstance, HWND frame)
{
    return currentDesktop().associateHelpInstance(helpInstance, frame);
}
