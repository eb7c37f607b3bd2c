// SPDX-License-Identifier: MIT
// WC_BUTTON: push buttons and check boxes. A push button sends its owner
// WM_COMMAND; a check box sends BN_CLICKED and keeps the check state the
// program set until the user clicks an automatic one.
#include "qt_control_class.h"

#include "platform/pm_ctl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QProxyStyle>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace platform::qt {
namespace {

// The box of a check box (and the circle of a radio button) as large as
// its text asks: the style's own size suits a font some 16 pixels high,
// and grows with the font the way the text and the other controls do.
class FontSizedIndicators final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            if (widget != nullptr)
                return std::max(base, static_cast<int>(std::lround(base * widget->fontMetrics().height() / 16.0)));
            return base;
        default:
            return base;
        }
    }
};

QStyle* indicatorStyle()
{
    // Made once, after the application's style, and kept for the run.
    static QStyle* style = [] {
        auto* proxy = new FontSizedIndicators;
        proxy->setParent(qApp);
        return proxy;
    }();
    return style;
}

struct Button {
    bool pushButton = true;
    // Check box: the state last set, passed through as given until the
    // user clicks the box.
    bool autoCheck = false;
    USHORT check = 0;
};

ControlStates<Button>& buttons()
{
    static ControlStates<Button> states;
    return states;
}

MRESULT buttonMessage(HWND hwnd, Button& c, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* button = static_cast<QAbstractButton*>(controlWidget(hwnd));
    switch (msg) {
    case BM_SETCHECK: {
        const USHORT old = c.check;
        c.check = SHORT1FROMMP(mp1);
        if (!c.pushButton && button != nullptr)
            button->setChecked(c.check != 0);
        return MRFROMSHORT(old);
    }
    case BM_QUERYCHECK:
        return MRFROMSHORT(c.check);
    case BM_CLICK:
        if (button != nullptr && button->isEnabled())
            button->click();
        return MRVOID;
    case BM_SETDEFAULT:
        if (Window* w = findWindow(hwnd); w != nullptr && c.pushButton) {
            w->style = mp1 ? (w->style | BS_DEFAULT) : (w->style & ~BS_DEFAULT);
            static_cast<QPushButton*>(button)->setDefault(mp1 != nullptr);
        }
        return MRFROMLONG(TRUE);
    case BM_QUERYHILITE:
        return MRFROMLONG(button != nullptr && button->isDown() ? TRUE : FALSE);
    case BM_SETHILITE:
        if (button != nullptr)
            button->setDown(mp1 != nullptr);
        return MRFROMLONG(TRUE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT buttonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return buttons().dispatch(hwnd, msg, mp1, mp2, [&](Button& c) { return buttonMessage(hwnd, c, msg, mp1, mp2); });
}

MadeControl createButton(HWND hwnd, const DialogControl& t, QWidget* surface, const DialogUnits&, QRect&)
{
    Button& c = buttons().add(hwnd);
    const ULONG kind = t.style & 0x0F;
    if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) {
        c.pushButton = false;
        c.autoCheck = kind == BS_AUTOCHECKBOX;
        auto* box = new QCheckBox(mnemonicText(t.text), surface);
        box->setStyle(indicatorStyle());
        QObject::connect(box, &QCheckBox::clicked, box, [hwnd, box](bool checked) {
            Button* state = buttons().find(hwnd);
            if (state == nullptr)
                return;
            if (state->autoCheck)
                state->check = checked ? 1 : 0;
            else
                box->setChecked(state->check != 0); // the owner decides
            notifyOwner(hwnd, BN_CLICKED);
        });
        addPeer(hwnd, box).onTextChanged = [hwnd, box] {
            if (Window* w = findWindow(hwnd))
                box->setText(mnemonicText(w->text.c_str()));
        };
        return {box};
    }
    // Push buttons; other button styles are shown as push buttons too.
    auto* button = new QPushButton(mnemonicText(t.text), surface);
    // Enter is the dialog's to handle, not the focused button's.
    button->setAutoDefault(false);
    button->setDefault((t.style & BS_DEFAULT) != 0);
    QObject::connect(button, &QPushButton::clicked, button, [hwnd] {
        Window* w = findWindow(hwnd);
        if (w == nullptr || w->destroying || !dialogListening(w->owner))
            return;
        WinSendMsg(w->owner, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(w->id)),
                   MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    });
    addPeer(hwnd, button).onTextChanged = [hwnd, button] {
        if (Window* w = findWindow(hwnd))
            button->setText(mnemonicText(w->text.c_str()));
    };
    return {button};
}

} // namespace

const ControlClass kButtonClass{WC_BUTTON, buttonProc, createButton, true, nullptr};

bool isPushButton(HWND hwnd)
{
    const Button* c = buttons().find(hwnd);
    return c != nullptr && c->pushButton;
}

HWND defaultButton(HWND dialog)
{
    const Window* d = findWindow(dialog);
    if (d == nullptr)
        return NULLHANDLE;
    for (HWND child : d->children) {
        const Window* w = findWindow(child);
        if (w != nullptr && isPushButton(child) && (w->style & BS_DEFAULT))
            return child;
    }
    return NULLHANDLE;
}

bool pressButton(HWND button)
{
    QWidget* widget = buttons().find(button) != nullptr ? controlWidget(button) : nullptr;
    if (widget == nullptr || !widget->isEnabled())
        return false;
    static_cast<QAbstractButton*>(widget)->click();
    return true;
}

} // namespace platform::qt
