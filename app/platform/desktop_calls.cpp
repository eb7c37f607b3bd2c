// SPDX-License-Identifier: MIT
// The calls that only mean something on a display. Each hands over to the
// desktop driver; without one they fail the way the calls fail for a window
// that cannot be shown.
#include "desktop.h"
#include "pm_ctl.h"
#include "pm_gpi.h"
#include "pm_help.h"
#include "pm_win.h"
#include "window.h"


using platform::desktop;
using platform::loadedDesktop;

// Passes window, drawing, dialog and help calls from the program to the desktop driver. Most calls
// ask loadedDesktop(), so painting or querying in a run that shows nothing does not pull in the
// toolkit; opening a dialog or creating a help instance asks desktop(), which may load it. Without
// a driver the result is the failure value of the call's own type: a null handle, FALSE, GPI_ERROR
// or DID_ERROR. The enabled state is kept in the window's style bits in the core, so it works
// without a driver too.
HPS WinBeginPaint(HWND hwnd, HPS, RECTL* rect)
{
    auto* d = loadedDesktop();
    return d ? d->beginPaint(hwnd, rect) : NULLHANDLE;
}

BOOL WinEndPaint(HPS hps)
{
    auto* d = loadedDesktop();
    return d ? d->endPaint(hps) : FALSE;
}

HPS WinGetPS(HWND hwnd)
{
    auto* d = loadedDesktop();
    return d ? d->getPS(hwnd) : NULLHANDLE;
}

BOOL WinReleasePS(HPS hps)
{
    auto* d = loadedDesktop();
    return d ? d->releasePS(hps) : FALSE;
}

BOOL WinInvalidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren)
{
    auto* d = loadedDesktop();
    return d ? d->invalidateRect(hwnd, rect, includeChildren) : FALSE;
}

BOOL WinQueryWindowRect(HWND hwnd, RECTL* rect)
{
    auto* d = loadedDesktop();
    if (d != nullptr)
        return d->queryWindowRect(hwnd, rect);
    // Without a driver a known window has an empty rectangle and the call succeeds; an unknown
    // handle or a null `rect` still fails.
    if (rect == nullptr || platform::findWindow(hwnd) == nullptr)
        return FALSE;
    *rect = RECTL{0, 0, 0, 0};
    return TRUE;
}

BOOL GpiQueryFontMetrics(HPS hps, LONG length, FONTMETRICS* metrics)
{
    auto* d = loadedDesktop();
    return d ? d->queryFontMetrics(hps, length, metrics) : FALSE;
}

BOOL GpiErase(HPS hps)
{
    auto* d = loadedDesktop();
    return d ? d->erase(hps) : FALSE;
}

BOOL GpiSetAttrs(HPS hps, LONG primitive, ULONG attributeMask, ULONG, const void* bundle)
{
    auto* d = loadedDesktop();
    if (d == nullptr || bundle == nullptr)
        return FALSE;
    // Only the character colour reaches the driver. Other primitives and attributes are accepted
    // with TRUE and have no effect, so a caller cannot tell from the result that they were passed
    // over.
    if (primitive == PRIM_CHAR && (attributeMask & CBB_COLOR))
        return d->setCharColor(hps, static_cast<const CHARBUNDLE*>(bundle)->lColor);
    return TRUE;
}

BOOL GpiSetColor(HPS hps, LONG color)
{
    auto* d = loadedDesktop();
    return d ? d->setColor(hps, color) : FALSE;
}

LONG GpiCharStringAt(HPS hps, const POINTL* start, LONG count, PCSZ text)
{
    auto* d = loadedDesktop();
    return d ? d->charStringAt(hps, start, count, text) : GPI_ERROR;
}

BOOL GpiMove(HPS hps, const POINTL* point)
{
    auto* d = loadedDesktop();
    return d ? d->move(hps, point) : FALSE;
}

LONG GpiBox(HPS hps, LONG control, const POINTL* corner, LONG, LONG)
{
    auto* d = loadedDesktop();
    // The last two arguments are not handed on, so they do not influence the box.
    return d ? d->box(hps, control, corner) : GPI_ERROR;
}

BOOL GpiSetMix(HPS hps, LONG mix)
{
    auto* d = loadedDesktop();
    return d ? d->setMix(hps, mix) : FALSE;
}

ULONG WinDlgBox(HWND parent, HWND owner, PFNWP dialogProc, HMODULE module, ULONG dialogId, void* createParams)
{
    // May load the driver, since a dialog can be the first thing a run shows.
    auto* d = desktop();
    return d ? d->dialogBox(parent, owner, dialogProc, module, dialogId, createParams) : DID_ERROR;
}

BOOL WinDismissDlg(HWND dialog, ULONG result)
{
    auto* d = loadedDesktop();
    return d ? d->dismissDialog(dialog, result) : FALSE;
}

MRESULT WinDefDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_COMMAND:
        // By default a command ends the dialog, with the command's id as its result. A dialog
        // procedure that wants to stay open must handle the command itself and not pass it on
        // here.
        WinDismissDlg(dialog, SHORT1FROMMP(mp1));
        return MRVOID;
    case WM_CLOSE:
        // Closing becomes a posted cancel command, so the dialog's own procedure sees it like a
        // press of Cancel and can react before the default above dismisses the dialog.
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
    if (buffer != nullptr && bufferLength > 0)
        buffer[0] = '\0'; // also for a control that does not exist
    return static_cast<ULONG>(WinQueryWindowText(WinWindowFromID(dialog, id), bufferLength, buffer));
}

BOOL WinSetFocus(HWND, HWND hwnd)
{
    auto* d = loadedDesktop();
    return d ? d->setFocus(hwnd) : FALSE;
}

HWND WinQueryFocus(HWND)
{
    auto* d = loadedDesktop();
    return d ? d->queryFocus() : NULLHANDLE;
}

BOOL WinEnableWindow(HWND hwnd, BOOL enable)
{
    platform::Window* window = platform::findWindow(hwnd);
    if (window == nullptr)
        return FALSE;
    // The style bit is what WinIsWindowEnabled reads, so it changes first and whether or not a
    // driver is loaded. The driver's own result is not looked at: TRUE means that the window
    // exists.
    if (enable)
        window->style &= ~WS_DISABLED;
    else
        window->style |= WS_DISABLED;
    if (auto* d = loadedDesktop())
        d->enableWindow(hwnd, enable);
    return TRUE;
}

BOOL WinIsWindowEnabled(HWND hwnd)
{
    platform::Window* window = platform::findWindow(hwnd);
    // An unknown handle counts as not enabled.
    return window != nullptr && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND WinCreateHelpInstance(HAB hab, HELPINIT* init)
{
    // Like WinDlgBox, this may be the first call to need the display, so it may load the driver.
    auto* d = desktop();
    return d ? d->createHelpInstance(hab, init) : NULLHANDLE;
}

BOOL WinDestroyHelpInstance(HWND helpInstance)
{
    auto* d = loadedDesktop();
    return d ? d->destroyHelpInstance(helpInstance) : FALSE;
}

BOOL WinAssociateHelpInstance(HWND helpInstance, HWND frame)
{
    auto* d = loadedDesktop();
    return d ? d->associateHelpInstance(helpInstance, frame) : FALSE;
}
