// SPDX-License-Identifier: MIT
// What the parts of a standard frame on the desktop offer the frame and each
// other: its menus (qt_menus.cpp), its scroll bars (qt_scroll_bar.cpp) and
// its client (qt_client.cpp). Internal to the driver.
#pragma once

#include "qt_driver.h"

#include <Qt>

class QMenuBar;
class QScrollBar;
class QWheelEvent;
class QWidget;

namespace platform::qt {

// Registers the class of the menu windows (WC_MENU), once.
void registerMenuClass();

// Gives `frame` its system menu: the FID_SYSMENU window with the system
// pull-down, shown as a button at the left of `bar` that acts on `window`.
void createSystemMenu(HWND frame, QMenuBar* bar, QWidget* window);

// Gives `frame` its menu bar, the FID_MENU window with `menuTemplate`'s
// items and pull-downs, shown in `bar`.
void createMenuBar(HWND frame, QMenuBar* bar, const MenuTemplate& menuTemplate);

// Registers the class of the scroll bar windows (WC_SCROLLBAR), once.
void registerScrollBarClass();

// A scroll bar as the peer of `hwnd`, a child of `frame` that the frame's
// widget owns. Like the system's, it only reports what the user does: the
// slider moves when the program sets its position.
QScrollBar* makeScrollBar(HWND frame, HWND hwnd, Qt::Orientation orientation);

// The frame's vertical scroll bar, when it has one on screen.
QScrollBar* verticalBarOf(HWND frame);

// Tells the frame of a scroll command, as the bar itself does: the command,
// then the end of scrolling.
void postScroll(HWND frame, ULONG message, USHORT id, int position, USHORT command);

// Scrolls the frame's list by the wheel as its vertical scroll bar does;
// false (the event untouched) when the frame has no such bar.
bool scrollByWheel(HWND frame, QWheelEvent* e);

// The widget of the frame's client `client`, registered as its peer (the
// frame's widget owns it). The first one installs the accessibility that
// reads a client as the list of lines it paints.
QWidget* createClientWidget(HWND client);

} // namespace platform::qt
