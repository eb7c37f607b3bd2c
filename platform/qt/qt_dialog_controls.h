// SPDX-License-Identifier: MIT
// The standard controls of dialogs (statics, buttons, entry fields, spin
// buttons) as the dialogs use them: the dialog units a template is laid
// out in, making a template's control, Tab stops and push buttons. What
// the classes themselves are built from is in qt_control_class.h.
#pragma once

#include "qt_driver.h"

#include <QRect>

class QFont;

namespace platform::qt {

// Dialog units of one font: an x unit is a quarter of the average character
// width, a y unit an eighth of the character height. Rectangles are given
// from the lower left corner with y up, as templates give them.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    DialogUnits(int charWidth, int charHeight) : charWidth_(charWidth), charHeight_(charHeight) {}

    int x(int units) const { return units * charWidth_ / 4; }
    int y(int units) const { return units * charHeight_ / 8; }
    // The rectangle (x, y, cx, cy) inside a parent `parentHeight` pixels
    // high, in the parent's top-left pixel coordinates. Each edge is
    // converted on its own, so controls that touch in units touch on screen.
    QRect rect(int x, int y, int cx, int cy, int parentHeight) const;

private:
    int charWidth_;
    int charHeight_;
};

// Registers the control classes WC_STATIC, WC_BUTTON, WC_ENTRYFIELD and
// WC_SPINBUTTON once; needs the application object.
void registerControlClasses();

// Creates one control of a dialog template: a child window of `dialog`
// (owned by it) with its widget on `surface`, laid out in `units`. Returns
// NULLHANDLE for a class that is not one of the four.
HWND createControl(HWND dialog, QWidget* surface, const DialogControl& control, const DialogUnits& units);

// True for a control that Tab stops at: WS_TABSTOP, shown and enabled.
bool isTabStop(HWND control);
// True for a push button control.
bool isPushButton(HWND control);
// The push button of `dialog` with BS_DEFAULT, or NULLHANDLE.
HWND defaultButton(HWND dialog);
// Presses a push button as a click does; FALSE for a disabled one.
bool pressButton(HWND button);

// Implemented by the dialogs: false once `dialog` was dismissed or is being
// destroyed, so its controls stop sending it commands and notifications.
// True for an owner that is not a dialog.
bool dialogListening(HWND dialog);

} // namespace platform::qt
