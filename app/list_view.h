// SPDX-License-Identifier: MIT
// The event list view of the main window: one line per event, coloured by
// its state, scrolled a line at a time, selected with a click.
#pragma once

#include "events/event_list.h"

#include "platform/pm_types.h"

#include <cstdint>

namespace tw {

// The view's state, one for the program. Positions are the client's, in
// pixels, y up from the lower left corner. The selection is a screen
// position, not an event.
struct ListViewState {
    std::int32_t topLine = 0;     // index of the event on the first line
    std::int32_t scrollLimit = 0; // the largest topLine the scroll bar allows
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
// font was never measured (lineHeight 0) has the limit 0. The scroll bar
// counts in 16 bits: a longer list is mapped onto 0..32767.
std::int32_t setScrollRange(std::int32_t topLine, std::uint16_t clientHeight, std::uint16_t lineHeight,
                            std::int32_t count);

// The list line at height y, with its rectangle for repainting: the index
// may be the count or more below the last event's line.
struct LineHit {
    std::int32_t index;
    RECTL rect;
};
LineHit lineAt(std::int32_t y);

// The texts a line shows for an event, each in its column.
struct LineTexts {
    char date[48];
    char time[48];
    char delay[16];
    char song[16];
};
void formatLine(const Event& event, LineTexts& texts);

// The character colour of an event's line: due red, expired blue, else black.
LONG lineColor(const Event& event);

// WM_PAINT: the visible lines from topLine, then the selection box.
void paintList(HWND hwnd, const EventList& list);
void drawEventLine(HPS hps, const Event& event, LONG baseline);
void drawHighlight(HPS hps, std::int16_t selectionY);

// WM_VSCROLL.
void scrollList(HWND hwnd, MPARAM mp2);

// Moves the box `step` lines (-1 up, 1 down) through a list of `count`
// events, scrolling a line when it would leave the window; the first move
// boxes the top line on screen going down, the bottom one going up. At the
// list's ends nothing moves; an empty list beeps.
void moveSelection(HWND hwnd, std::int32_t count, int step);

// The slider position that stands for topLine, and back; a topLine past
// what the slider can show stands at the slider's end.
std::int16_t sliderFromLine(std::int32_t topLine, std::int32_t scrollLimit);
std::int32_t lineFromSlider(std::int16_t slider, std::int32_t scrollLimit);

} // namespace tw
