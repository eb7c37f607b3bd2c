// SPDX-License-Identifier: MIT
// What the dialog controls share: dialog units, the classes' registration,
// the layout of a template's control, Tab stops and the focus moving
// between controls. The classes themselves handle their own messages in
// files of their own, and their widgets report what the user does to the
// control's owner as WM_COMMAND and WM_CONTROL.
#include "qt_control_class.h"

#include "platform/pm_ctl.h"

#include <QApplication>
#include <QFontMetrics>

#include <cstring>

namespace platform::qt {
namespace {

constexpr const ControlClass* kClasses[] = {&kStaticClass, &kButtonClass, &kEntryFieldClass, &kSpinButtonClass};

struct Control {
    const ControlClass* cls = nullptr;
    QPointer<QWidget> widget;
};

std::unordered_map<HWND, Control>& controls()
{
    static std::unordered_map<HWND, Control> map;
    return map;
}

Control* controlOf(HWND hwnd)
{
    auto it = controls().find(hwnd);
    return it == controls().end() ? nullptr : &it->second;
}

const ControlClass* classNamed(const char* name)
{
    for (const ControlClass* cls : kClasses)
        if (name != nullptr && std::strcmp(cls->name, name) == 0)
            return cls;
    return nullptr;
}

// The control a widget belongs to (a spin button's field belongs to the
// spin button), or NULLHANDLE.
HWND controlOfWidget(const QWidget* widget)
{
    HWND hwnd = widget != nullptr ? windowOfWidget(widget) : NULLHANDLE;
    return controlOf(hwnd) != nullptr ? hwnd : NULLHANDLE;
}

// Focus moving between controls: the control left is told first, then the
// one entered, each as its class wants.
void focusMoved(QWidget* from, QWidget* to)
{
    const HWND left = controlOfWidget(from);
    const HWND entered = controlOfWidget(to);
    if (left == entered)
        return;
    if (const Control* c = controlOf(left); c != nullptr && c->cls->focusChanged != nullptr)
        c->cls->focusChanged(left, false);
    if (const Control* c = controlOf(entered); c != nullptr && c->cls->focusChanged != nullptr)
        c->cls->focusChanged(entered, true);
}

} // namespace

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    charWidth_ = metrics.averageCharWidth();
    charHeight_ = metrics.height();
}

QRect DialogUnits::rect(int x0, int y0, int cx, int cy, int parentHeight) const
{
    const int left = x(x0);
    const int right = x(x0 + cx);
    const int bottom = y(y0);
    const int top = y(y0 + cy);
    return QRect(left, parentHeight - top, right - left, top - bottom);
}

QWidget* controlWidget(HWND hwnd)
{
    const Control* c = controlOf(hwnd);
    return c != nullptr ? c->widget.data() : nullptr;
}

void forgetControl(HWND hwnd)
{
    controls().erase(hwnd);
}

void notifyOwner(HWND hwnd, USHORT code)
{
    Window* w = findWindow(hwnd);
    if (w == nullptr || w->destroying || !dialogListening(w->owner))
        return;
    WinSendMsg(w->owner, WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(w->id), code), MPFROMHWND(hwnd));
}

void syncText(HWND hwnd, const QString& text)
{
    if (Window* w = findWindow(hwnd))
        w->text = text.toUtf8().toStdString();
}

void registerControlClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    for (const ControlClass* cls : kClasses)
        WinRegisterClass(NULLHANDLE, cls->name, cls->procedure, 0, 0);
    QObject::connect(qApp, &QApplication::focusChanged, qApp, focusMoved);
}

HWND createControl(HWND dialog, QWidget* surface, const DialogControl& t, const DialogUnits& units)
{
    registerControlClasses();
    const ControlClass* cls = classNamed(t.className);
    if (cls == nullptr)
        return NULLHANDLE;
    // Ids are 16 bits wide: -1, the id of controls nobody asks for, is 0xFFFF.
    const HWND hwnd = createWindow(dialog, t.className, t.text, t.style, dialog, static_cast<USHORT>(t.id));
    if (hwnd == NULLHANDLE)
        return NULLHANDLE;
    Control& c = controls()[hwnd];
    c.cls = cls;
    QRect geometry = units.rect(t.x, t.y, t.cx, t.cy, surface->height());
    const MadeControl made = cls->create(hwnd, t, surface, units, geometry);
    c.widget = made.widget;
    // Tab stops only at WS_TABSTOP controls; the others still take the
    // focus from a click.
    Qt::FocusPolicy focus = cls->takesFocus ? Qt::StrongFocus : Qt::NoFocus;
    if (focus != Qt::NoFocus && !(t.style & WS_TABSTOP))
        focus = Qt::ClickFocus;
    made.widget->setFocusPolicy(focus);
    if (made.field != nullptr)
        made.field->setFocusPolicy(focus);
    made.widget->setGeometry(geometry);
    made.widget->setEnabled(!(t.style & WS_DISABLED));
    made.widget->setVisible((t.style & WS_VISIBLE) != 0);
    if (made.behind)
        made.widget->lower();
    return hwnd;
}

bool isTabStop(HWND hwnd)
{
    const Window* w = findWindow(hwnd);
    const Control* c = controlOf(hwnd);
    if (w == nullptr || c == nullptr || !c->widget || !c->cls->takesFocus)
        return false;
    return (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

} // namespace platform::qt
