// SPDX-License-Identifier: MIT
// The desktop driver: everything the layer shows on a display. It lives in
// a module of its own, loaded on first use, so that runs which show nothing
// never load the toolkit.
#pragma once

#include "pm_gpi.h"
#include "pm_help.h"
#include "pm_types.h"
#include "test_hooks.h"

namespace platform {

class DesktopDriver {
public:
    virtual ~DesktopDriver() = default;

    virtual ULONG messageBox(const MessageBoxRequest& box) = 0;

    // Builds the peer of a new frame and its frame controls (system menu,
    // menu, scroll bars) as child windows, before its client is created.
    virtual void createFrame(HWND frame, ULONG frameFlags, ULONG resourceId) = 0;
    // The frame's client exists and has run its WM_CREATE.
    virtual void attachClient(HWND frame, HWND client) = 0;
    virtual BOOL showWindow(HWND hwnd, BOOL show) = 0;
    // The window is being destroyed: drop its peer.
    virtual void destroyPeer(HWND hwnd) = 0;
    // The window's text changed in the core.
    virtual void textChanged(HWND hwnd) = 0;

    // Handles desktop events until the queue holds a message. FALSE when
    // the desktop is gone and nothing can arrive any more.
    virtual BOOL waitForMessages() = 0;
    // A message was posted: a nested modal loop delivers it.
    virtual void wakeUp() = 0;

    virtual BOOL invalidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren) = 0;
    virtual BOOL queryWindowRect(HWND hwnd, RECTL* rect) = 0;
    virtual HPS beginPaint(HWND hwnd, RECTL* rect) = 0;
    virtual BOOL endPaint(HPS hps) = 0;
    virtual HPS getPS(HWND hwnd) = 0;
    virtual BOOL releasePS(HPS hps) = 0;
    virtual BOOL queryFontMetrics(HPS hps, LONG length, FONTMETRICS* metrics) = 0;
    virtual BOOL erase(HPS hps) = 0;
    virtual BOOL setCharColor(HPS hps, LONG color) = 0;
    virtual BOOL setColor(HPS hps, LONG color) = 0;
    virtual LONG charStringAt(HPS hps, const POINTL* start, LONG count, PCSZ text) = 0;
    virtual BOOL move(HPS hps, const POINTL* point) = 0;
    virtual LONG box(HPS hps, LONG control, const POINTL* corner) = 0;
    virtual BOOL setMix(HPS hps, LONG mix) = 0;

    virtual ULONG dialogBox(HWND parent, HWND owner, PFNWP dialogProc, HMODULE module, ULONG dialogId,
                            void* createParams) = 0;
    virtual BOOL dismissDialog(HWND dialog, ULONG result) = 0;
    virtual BOOL setFocus(HWND hwnd) = 0;
    virtual HWND queryFocus() = 0;
    virtual BOOL enableWindow(HWND hwnd, BOOL enable) = 0;

    virtual HWND createHelpInstance(HAB hab, HELPINIT* init) = 0;
    virtual BOOL destroyHelpInstance(HWND helpInstance) = 0;
    virtual BOOL associateHelpInstance(HWND helpInstance, HWND frame) = 0;
};

// True when a display is there to use: DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM is set.
bool displayAvailable();

// The desktop driver, loaded on the first call when a display is
// available; null without a display or when the module cannot be loaded
// (a diagnostic then goes to standard error, once).
DesktopDriver* desktop();

// The driver that is loaded already, or null; never loads one.
DesktopDriver* loadedDesktop();

// Uses `driver` from now on instead of loading the module; for programs
// that link the driver in, such as the tests.
void installDesktopDriver(DesktopDriver* driver);

} // namespace platform

// The module's one entry point: its driver, or null when the desktop cannot
// be used (no connection to the display).
extern "C" platform::DesktopDriver* tickwise_desktop_driver();
