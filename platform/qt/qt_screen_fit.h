// SPDX-License-Identifier: MIT
// Keeping windows inside the screen: the area a window may take, a place
// inside it, and a dialog font small enough for the dialog to fit. Internal
// to the driver.
#pragma once

#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

namespace platform::qt {

// The room a window manager's title bar and border take around a window's
// own area, as far as the style can tell before the window shows: a title
// bar above and a thin border around a titled window; a window without a
// title bar gets none.
QMargins decorationAllowance(bool titled);

// The part of the screen at `near` (the primary screen when no screen is
// there) that a window's own area may take: the screen's available area
// (panels and docks left out) less `decoration`.
QRect usableArea(const QPoint& near, const QMargins& decoration);

// `rect` moved, without changing its size, the least that puts it inside
// `area`; unchanged when it fits. A rect larger than the area keeps its top
// left corner on the area's.
QRect moveInside(const QRect& rect, const QRect& area);

// The largest font no larger than `font`, in steps of half a point (or a
// pixel for a font sized in pixels), for which `fits` holds; the smallest
// step tried (6 points, 8 pixels) when none does. `font` itself when it fits.
QFont largestFittingFont(const QFont& font, const std::function<bool(const QFont&)>& fits);

} // namespace platform::qt
