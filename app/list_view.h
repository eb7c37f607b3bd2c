// The event list view of the main window: one line per event.
#pragma once

#include "platform/pm_types.h"

#include <cstdint>

namespace tw {

// The view's state, one for the program. Positions are the client's, in
// pixels, y up from the lower left corner.
struct ListViewState {
    std::int16_t topLine = 0;     // index of the event on the first line
    std::int16_t scrollLimit = 0; // the largest topLine the scroll bar allows
    std::int16_t selectionY = -1; // the y that selected a line; -1: none
    std::int16_t pointerY = -1;   // y of the last pointer movement
    std::uint16_t clientWidth = 0;
    std::uint16_t clientHeight = 0;
    std::uint16_t lineHeight = 0;
    std::uint16_t columnUnit = 0;
    std::uint16_t descender = 0;
    HWND verticalScrollBar = NULLHANDLE;
    HWND horizontalScrollBar = NULLHANDLE;
};

ListViewState& listView();

// Sets the scroll bar's range to 0 .. count - clientHeight / lineHeight (at
// least 0) with the slider at topLine, and returns that limit. A view whose
// font was never measured (lineHeight 0) has the limit 0.
std::int16_t setScrollRange(std::int16_t topLine, std::uint16_t clientHeight, std::uint16_t lineHeight,
                            std::int32_t count);

} // namespace tw
