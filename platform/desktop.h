// SPDX-License-Identifier: MIT
// The desktop driver: everything the layer shows on a display. It lives in
// a module of its own, loaded on first use, so that runs which show nothing
// never load the toolkit.
#pragma once

#include "console_box.h"
#include "pm_gpi.h"
#include "pm_help.h"
#include "pm_types.h"
#include "pm_win.h"
#include "test_hooks.h"

namespace platform {

// What the layer asks of a display. Each default is what the call does
// without one, so the default desktop (the null desktop) is this class as it
// stands: a driver overrides what it shows, and a new call takes its default
// here, its entry point and the driver's override.
class DesktopDriver {
public:
    virtual ~DesktopDriver() = default;

    // The button the user pressed. Without a display the box goes to the
    // terminal.
    virtual ULONG messageBox(const MessageBoxRequest& box) { return consoleMessageBox(box); }

    // Builds the peer of a new frame and its frame controls (system menu,
    // menu, scroll bars) as child windows, before its client is created.
    virtual void createFrame(HWND /*frame*/, ULONG /*frameFlags*/, ULONG /*resourceId*/) {}
    // The frame's client exists and has run its WM_CREATE.
    virtual void attachClient(HWND /*frame*/, HWND /*client*/) {}
    // Shows or hides the window's peer; without a display the core's
    // WS_VISIBLE is all there is, so that succeeds.
    virtual BOOL showWindow(HWND /*hwnd*/, BOOL /*show*/) { return TRUE; }
    // The window is being destroyed: drop its peer.
    virtual void destroyPeer(HWND /*hwnd*/) {}
    // The window's text changed in the core.
    virtual void textChanged(HWND /*hwnd*/) {}

    // Handles desktop events until the queue holds a message. FALSE when
    // the desktop is gone and nothing can arrive any more, as it is without
    // a display: nothing outside the program can post.
    virtual BOOL waitForMessages() { return FALSE; }
    // A message was posted: a nested modal loop delivers it.
    virtual void wakeUp() {}

    // Without a display there is no window to repaint and no presentation
    // space: the calls below fail (FALSE, NULLHANDLE, GPI_ERROR).
    virtual BOOL invalidateRect(HWND /*hwnd*/, const RECTL* /*rect*/, BOOL /*includeChildren*/) { return FALSE; }
    virtual HPS beginPaint(HWND /*hwnd*/, RECTL* /*rect*/) { return NULLHANDLE; }
    virtual BOOL endPaint(HPS /*hps*/) { return FALSE; }
    virtual HPS getPS(HWND /*hwnd*/) { return NULLHANDLE; }
    virtual BOOL releasePS(HPS /*hps*/) { return FALSE; }
    virtual BOOL queryFontMetrics(HPS /*hps*/, LONG /*length*/, FONTMETRICS* /*metrics*/) { return FALSE; }
    virtual BOOL erase(HPS /*hps*/) { return FALSE; }
    virtual BOOL setCharColor(HPS /*hps*/, LONG /*color*/) { return FALSE; }
    virtual LONG charStringAt(HPS /*hps*/, const POINTL* /*start*/, LONG /*count*/, PCSZ /*text*/) { return GPI_ERROR; }
    virtual BOOL move(HPS /*hps*/, const POINTL* /*point*/) { return FALSE; }
    virtual LONG box(HPS /*hps*/, LONG /*control*/, const POINTL* /*corner*/) { return GPI_ERROR; }

    // A dialog needs a display: without one it cannot run (DID_ERROR), and
    // there is none to dismiss, focus or enable.
    virtual ULONG dialogBox(HWND /*parent*/, HWND /*owner*/, PFNWP /*dialogProc*/, HMODULE /*module*/,
                            ULONG /*dialogId*/, void* /*createParams*/)
    {
        return DID_ERROR;
    }
    virtual BOOL dismissDialog(HWND /*dialog*/, ULONG /*result*/) { return FALSE; }
    virtual BOOL setFocus(HWND /*hwnd*/) { return FALSE; }
    virtual HWND queryFocus() { return NULLHANDLE; }
    // The core has already changed WS_DISABLED; this updates the peer.
    virtual BOOL enableWindow(HWND /*hwnd*/, BOOL /*enable*/) { return FALSE; }

    // Help shows in a window: without a display there is no help instance.
    virtual HWND createHelpInstance(HAB /*hab*/, HELPINIT* /*init*/) { return NULLHANDLE; }
    virtual BOOL destroyHelpInstance(HWND /*helpInstance*/) { return FALSE; }
    virtual BOOL associateHelpInstance(HWND /*helpInstance*/, HWND /*frame*/) { return FALSE; }
};

// True when the environment names a display to try: DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM is set. Whether that display answers
// is the desktop module's check to make.
bool displayNamedInEnvironment();

// The desktop the layer draws on: the loaded (or installed) driver, else the
// null desktop. Never null, and never loads the module: for calls that only
// mean something once a window is on the screen.
DesktopDriver& currentDesktop();

// As currentDesktop(), but first loads the driver when a display is
// named in the environment and no load was tried yet (a failed load leaves a diagnostic on
// standard error, once): for calls that put something on the screen.
DesktopDriver& openDesktop();

// True when openDesktop() gives a display's driver, false when it gives
// the null desktop: loads the driver first as openDesktop() does.
bool hasDisplay();

// Uses `driver` from now on instead of loading the module (null: the null
// desktop); for programs that link the driver in, such as the tests.
void installDesktopDriver(DesktopDriver* driver);

} // namespace platform

// The module's one entry point: its driver, or null when the desktop cannot
// be used (no connection to the display).
extern "C" platform::DesktopDriver* tickwise_desktop_driver();
