// SPDX-License-Identifier: MIT
// A frame's scroll bars on the desktop: WC_SCROLLBAR windows that answer
// the SBM_* messages, and tell the frame of what the user does with them
// (and with the wheel) through WM_VSCROLL and WM_HSCROLL.
#include "qt_frame_parts.h"

#include "platform/pm_ctl.h"
#include "platform/pm_win.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace platform::qt {
namespace {

// Tells the frame of one scroll command.
void postScrollCommand(HWND frame, ULONG message, USHORT id, int position, USHORT command)
{
    WinPostMsg(frame, message, MPFROMSHORT(id),
               MPFROM2SHORT(static_cast<USHORT>(static_cast<SHORT>(position)), command));
}

MRESULT scrollBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* bar = qobject_cast<QScrollBar*>(peerWidget(hwnd));
    if (bar == nullptr)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    const QSignalBlocker quiet(bar);
    switch (msg) {
    case SBM_SETSCROLLBAR: {
        const SHORT first = static_cast<SHORT>(SHORT1FROMMP(mp2));
        const SHORT last = static_cast<SHORT>(SHORT2FROMMP(mp2));
        bar->setRange(first, std::max(first, last));
        bar->setValue(static_cast<SHORT>(SHORT1FROMMP(mp1)));
        bar->setEnabled(last > first);
        return MRFROMLONG(TRUE);
    }
    case SBM_SETPOS:
        bar->setValue(static_cast<SHORT>(SHORT1FROMMP(mp1)));
        return MRFROMLONG(TRUE);
    case SBM_QUERYPOS:
        return MRFROMSHORT(static_cast<USHORT>(bar->value()));
    case SBM_QUERYRANGE:
        return MPFROM2SHORT(static_cast<USHORT>(bar->minimum()), static_cast<USHORT>(bar->maximum()));
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// The wheel scrolls by lines through the bar's own line commands, the
// desktop's number of lines a notch, so the list and the slider move
// together. A touchpad's small steps add up to whole lines.
class WheelLines final : public QObject {
public:
    WheelLines(HWND frame, QScrollBar* bar) : QObject(bar), frame_(frame), bar_(bar) {}

    void wheel(QWheelEvent* e)
    {
        e->accept();
        if (!bar_->isEnabled())
            return;
        pending_ += e->angleDelta().y();
        const int perNotch = std::max(1, QApplication::wheelScrollLines());
        // 120 is one notch of a wheel.
        while (pending_ >= 120 / perNotch || pending_ <= -120 / perNotch) {
            const bool up = pending_ > 0;
            pending_ += up ? -(120 / perNotch) : 120 / perNotch;
            postScroll(frame_, WM_VSCROLL, FID_VERTSCROLL, bar_->value(), up ? SB_LINEUP : SB_LINEDOWN);
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::Wheel)
            return false;
        wheel(static_cast<QWheelEvent*>(e));
        return true;
    }

private:
    HWND frame_;
    QScrollBar* bar_;
    int pending_ = 0;
};

} // namespace

void registerScrollBarClass()
{
    static const BOOL registered = WinRegisterClass(NULLHANDLE, WC_SCROLLBAR, scrollBarProc, 0, 0);
    (void)registered;
}

void postScroll(HWND frame, ULONG message, USHORT id, int position, USHORT command)
{
    postScrollCommand(frame, message, id, position, command);
    postScrollCommand(frame, message, id, position, SB_ENDSCROLL);
}

QScrollBar* verticalBarOf(HWND frame)
{
    return qobject_cast<QScrollBar*>(peerWidget(WinWindowFromID(frame, FID_VERTSCROLL)));
}

bool scrollByWheel(HWND frame, QWheelEvent* e)
{
    QScrollBar* bar = verticalBarOf(frame);
    auto* lines = bar != nullptr ? bar->findChild<WheelLines*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (lines == nullptr)
        return false;
    lines->wheel(e);
    return true;
}

QScrollBar* makeScrollBar(HWND frame, HWND hwnd, Qt::Orientation orientation)
{
    auto* bar = new QScrollBar(orientation);
    bar->setTracking(false);
    bar->setRange(0, 0);
    bar->setPageStep(1);
    bar->setEnabled(false);
    const ULONG message = orientation == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
    const USHORT id = orientation == Qt::Vertical ? FID_VERTSCROLL : FID_HORZSCROLL;
    QObject::connect(bar, &QScrollBar::actionTriggered, bar, [bar, frame, message, id](int action) {
        USHORT command = 0;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: command = SB_LINEUP; break;
        case QAbstractSlider::SliderSingleStepAdd: command = SB_LINEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: command = SB_PAGEUP; break;
        case QAbstractSlider::SliderPageStepAdd: command = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderMove:
            postScrollCommand(frame, message, id, bar->sliderPosition(), SB_SLIDERTRACK);
            return;
        case QAbstractSlider::SliderToMinimum:
        case QAbstractSlider::SliderToMaximum:
            postScroll(frame, message, id, bar->sliderPosition(), SB_SLIDERPOSITION);
            return;
        default:
            return;
        }
        // Undo the toolkit's own step; the program moves the slider.
        bar->setSliderPosition(bar->value());
        postScroll(frame, message, id, bar->value(), command);
    });
    QObject::connect(bar, &QScrollBar::sliderReleased, bar, [bar, frame, message, id] {
        postScroll(frame, message, id, bar->sliderPosition(), SB_SLIDERPOSITION);
    });
    if (orientation == Qt::Vertical)
        bar->installEventFilter(new WheelLines(frame, bar));
    addPeer(hwnd, bar).deleteWithWindow = false; // the frame's widget owns it
    return bar;
}

} // namespace platform::qt
