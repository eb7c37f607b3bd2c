// SPDX-License-Identifier: MIT
// What each control class is built from (shared code in qt_controls.cpp):
// how a class is made known to the dialogs, the per-class state records,
// and the owner notifications. Each class lives in a file of its own, with its own
// procedure and state: qt_static.cpp, qt_button.cpp, qt_entry_field.cpp,
// qt_spin_button.cpp.
#pragma once

#include "qt_dialog_controls.h"

#include "platform/pm_win.h"

#include <QPointer>
#include <QRect>
#include <QString>

#include <unordered_map>

namespace platform::qt {

// What a class's create function made for one control of a template.
struct MadeControl {
    QWidget* widget = nullptr; // the control's peer
    QWidget* field = nullptr;  // a widget inside it that takes the focus as well, or null
    bool behind = false;       // drawn behind its sibling controls (a group box)
};

// One control class as the dialogs' shared code sees it.
struct ControlClass {
    PCSZ name;
    PFNWP procedure;
    // Makes the widget for control `t` of `hwnd` on `surface`; may move or
    // resize `geometry`, the control's rectangle in pixels.
    MadeControl (*create)(HWND hwnd, const DialogControl& t, QWidget* surface, const DialogUnits& units,
                          QRect& geometry);
    bool takesFocus; // Tab (with WS_TABSTOP) or a click gives it the focus
    // Told when the focus leaves (false) or enters (true) the control; null
    // for a class that tells nobody.
    void (*focusChanged)(HWND hwnd, bool entered);
};

extern const ControlClass kStaticClass;
extern const ControlClass kButtonClass;
extern const ControlClass kEntryFieldClass;
extern const ControlClass kSpinButtonClass;

// The widget of a control made by createControl; null for any other window
// and for a control whose widget is gone.
QWidget* controlWidget(HWND hwnd);
// Drops what the shared code keeps of a control; on its WM_DESTROY.
void forgetControl(HWND hwnd);

// Sends WM_CONTROL with `code` to the control's owner, unless the owner no
// longer listens.
void notifyOwner(HWND hwnd, USHORT code);
// Keeps the core's window text equal to what the control's widget shows.
void syncText(HWND hwnd, const QString& text);

// The state of each control of one class, by window handle: added when a
// control is created, dropped on its WM_DESTROY.
template <class State>
class ControlStates {
public:
    State& add(HWND hwnd) { return states_[hwnd]; }
    State* find(HWND hwnd)
    {
        auto it = states_.find(hwnd);
        return it == states_.end() ? nullptr : &it->second;
    }

    // The frame of the class's procedure: WM_DESTROY forgets the control;
    // any other message goes to `handle(state)` while the control has its
    // widget, else to WinDefWindowProc.
    template <class Handle>
    MRESULT dispatch(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, Handle&& handle)
    {
        if (msg == WM_DESTROY) {
            states_.erase(hwnd);
            forgetControl(hwnd);
            return MRVOID;
        }
        State* state = find(hwnd);
        if (state == nullptr || controlWidget(hwnd) == nullptr)
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        return handle(*state);
    }

private:
    std::unordered_map<HWND, State> states_;
};

} // namespace platform::qt
