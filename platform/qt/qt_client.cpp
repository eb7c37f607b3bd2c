// SPDX-License-Identifier: MIT
// A frame's client on the desktop: the widget the program paints through
// WM_PAINT and that passes on the pointer, the wheel and the list's keys.
#include "qt_client.h"
#include "qt_frame_parts.h"

#include "platform/pm_ctl.h"
#include "platform/pm_win.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace platform::qt {

namespace {

// The virtual key of a key the client passes on; 0 for the others.
USHORT virtualKey(int key)
{
    switch (key) {
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_PageUp: return VK_PAGEUP;
    case Qt::Key_PageDown: return VK_PAGEDOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Return: return VK_NEWLINE;
    case Qt::Key_Enter: return VK_ENTER;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

} // namespace

ClientWidget::ClientWidget(HWND hwnd) : hwnd_(hwnd)
{
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setFocusPolicy(Qt::StrongFocus);
}

void ClientWidget::paintEvent(QPaintEvent* e)
{
    QPainter painter(this);
    enterPaintEvent(hwnd_, &painter, e->rect());
    WinSendMsg(hwnd_, WM_PAINT, MPVOID, MPVOID);
    leavePaintEvent(hwnd_);
    shownChanged();
}

void ClientWidget::resizeEvent(QResizeEvent* e)
{
    shownChanged();
    WinSendMsg(hwnd_, WM_SIZE,
               MPFROM2SHORT(static_cast<USHORT>(e->oldSize().width()), static_cast<USHORT>(e->oldSize().height())),
               MPFROM2SHORT(static_cast<USHORT>(width()), static_cast<USHORT>(height())));
    if (platform::Window* w = findWindow(hwnd_); w && (w->classStyle & CS_SIZEREDRAW))
        update();
}

void ClientWidget::mouseMoveEvent(QMouseEvent* e)
{
    pointerAt(e->position().toPoint(), true);
}

void ClientWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    MPARAM where = pointerAt(e->position().toPoint(), false);
    WinSendMsg(hwnd_, WM_BUTTON1DOWN, where, MPFROM2SHORT(0, 0));
}

void ClientWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    MPARAM where = pointerAt(e->position().toPoint(), false);
    WinSendMsg(hwnd_, WM_BUTTON1UP, where, MPFROM2SHORT(0, 0));
}

// The toolkit would report the second press as well; the window gets one
// double click.
void ClientWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    MPARAM where = pointerAt(e->position().toPoint(), false);
    WinSendMsg(hwnd_, WM_BUTTON1DBLCLK, where, MPFROM2SHORT(0, 0));
}

// The wheel over the list scrolls it as the wheel over its scroll bar does.
void ClientWidget::wheelEvent(QWheelEvent* e)
{
    if (!scrollByWheel(frame(), e))
        QWidget::wheelEvent(e);
}

// A key goes to the window first, as WM_CHAR; a key it leaves (a zero
// result) that its scroll bar knows scrolls as the bar's own commands do:
// a line, a page, the top and the end.
void ClientWidget::keyPressEvent(QKeyEvent* e)
{
    if (const USHORT vk = virtualKey(e->key()); vk != 0) {
        USHORT flags = KC_VIRTUALKEY;
        if (e->modifiers() & Qt::ShiftModifier)
            flags |= KC_SHIFT;
        if (e->modifiers() & Qt::ControlModifier)
            flags |= KC_CTRL;
        if (e->modifiers() & Qt::AltModifier)
            flags |= KC_ALT;
        // One stroke a message, however long the key is held.
        if (LONGFROMMR(WinSendMsg(hwnd_, WM_CHAR, MPFROM2SHORT(flags, 1), MPFROM2SHORT(0, vk))) != 0) {
            e->accept();
            return;
        }
    }
    QScrollBar* bar = verticalBarOf(frame());
    if (bar == nullptr || e->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(e);
        return;
    }
    USHORT command = 0;
    int position = bar->value();
    switch (e->key()) {
    case Qt::Key_Up: command = SB_LINEUP; break;
    case Qt::Key_Down: command = SB_LINEDOWN; break;
    case Qt::Key_PageUp: command = SB_PAGEUP; break;
    case Qt::Key_PageDown: command = SB_PAGEDOWN; break;
    case Qt::Key_Home:
        command = SB_SLIDERPOSITION;
        position = bar->minimum();
        break;
    case Qt::Key_End:
        command = SB_SLIDERPOSITION;
        position = bar->maximum();
        break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
    if (bar->isEnabled()) // a bar with nothing to scroll sends nothing
        postScroll(frame(), WM_VSCROLL, FID_VERTSCROLL, position, command);
}

HWND ClientWidget::frame() const
{
    return WinQueryWindow(hwnd_, QW_PARENT);
}

// With an assistive technology listening, it hears what changed once the
// events of this round are done; otherwise nothing is looked at.
void ClientWidget::shownChanged()
{
    ++paints_;
    if (refreshQueued_ || !QAccessible::isActive())
        return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshQueued_ = false;
        if (QAccessible::isActive())
            refreshAccessibleLines(this);
    });
}

// The pointer position in window coordinates (y up). A button message is
// preceded by the WM_MOUSEMOVE of a position not yet reported, as the
// pointer's arrival there would have sent it.
MPARAM ClientWidget::pointerAt(QPoint p, bool moved)
{
    const USHORT x = static_cast<USHORT>(static_cast<SHORT>(p.x()));
    const USHORT y = static_cast<USHORT>(static_cast<SHORT>(height() - 1 - p.y()));
    MPARAM where = MPFROM2SHORT(x, y);
    if (moved || where != lastMove_) {
        lastMove_ = where;
        WinSendMsg(hwnd_, WM_MOUSEMOVE, where, MPFROM2SHORT(0, 0));
    }
    return where;
}

QWidget* createClientWidget(HWND client)
{
    installClientAccessibility();
    auto* widget = new ClientWidget(client);
    addPeer(client, widget).deleteWithWindow = false;
    return widget;
}

} // namespace platform::qt
