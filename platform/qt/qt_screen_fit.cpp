// SPDX-License-Identifier: MIT
#include "qt_screen_fit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace platform::qt {

// Fits windows and dialogs to the screen without keeping state: margins from decorationAllowance
// come off the screen in usableArea, whose rectangle can then bound moveInside, while
// largestFittingFont leaves all measuring to its caller's predicate.
QMargins decorationAllowance(bool titled)
{
    if (!titled)
        return {};
    QStyle* style = QApplication::style();
    const int title = style != nullptr ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 24;
    const int border = style != nullptr ? style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) : 4;
    return QMargins(border, title + border, border, border);
}

QRect usableArea(const QPoint& near, const QMargins& decoration)
{
    QScreen* screen = QGuiApplication::screenAt(near);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all the result is a null rectangle, which moveInside takes as no limit.
    if (screen == nullptr)
        return QRect();
    return screen->availableGeometry().marginsRemoved(decoration);
}

QRect moveInside(const QRect& rect, const QRect& area)
{
    if (area.isEmpty())
        return rect;
    QRect moved = rect;
    if (moved.right() > area.right())
        moved.moveRight(area.right());
    if (moved.bottom() > area.bottom())
        moved.moveBottom(area.bottom());
    // Left and top go last so that they win: 500 wide in an area from 0 to 399, the rect first
    // moves to left -100, then back to 0.
    if (moved.left() < area.left())
        moved.moveLeft(area.left());
    if (moved.top() < area.top())
        moved.moveTop(area.top());
    return moved;
}

QFont largestFittingFont(const QFont& font, const std::function<bool(const QFont&)>& fits)
{
    if (fits(font))
        return font;
    QFont smaller = font;
    // Qt reports a point size of -1 for a font sized in pixels.
    if (font.pointSizeF() > 0) {
        for (qreal size = font.pointSizeF() - 0.5; size >= 6; size -= 0.5) {
            smaller.setPointSizeF(size);
            if (fits(smaller))
                return smaller;
        }
        // From 7.2 points the loop tries 6.7 and 6.2, then this gives 6; the minimum keeps a font
        // already below 6 from growing.
        smaller.setPointSizeF(std::min<qreal>(6, font.pointSizeF()));
    } else {
        for (int size = font.pixelSize() - 1; size >= 8; --size) {
            smaller.setPixelSize(size);
            if (fits(smaller))
                return smaller;
        }
        smaller.setPixelSize(std::min(8, font.pixelSize()));
    }
    return smaller;
}

} // namespace platform::qt
