// SPDX-License-Identifier: MIT
#include "list_view.h"

#include "platform/pm_ctl.h"
#include "platform/pm_dos.h"
#include "platform/pm_gpi.h"
#include "platform/pm_win.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tw {
namespace {

// Draws the event list and converts between screen heights, list lines and scroll bar positions.
// The functions share the one state that listView() returns; the client window fills in its size
// and font measures, and while the line height is still 0 no event line is drawn or selected.
// paintList places lines downward from the top edge, starting at topLine, and lineAt does the
// reverse for clicks and keys. Scrolling and key moves change this state and invalidate the
// window, and the drawing follows in the next paintList.
constexpr std::int32_t kSliderMax = 32767;

// Appends after the text already in out, which must be terminated and shorter than size; snprintf
// cuts off what does not fit. fixed is a format that takes one int, wildcard is plain text.
void appendPiece(char* out, std::size_t size, std::int32_t value, const char* fixed, const char* wildcard)
{
    std::size_t used = std::strlen(out);
    if (value == kWildcard)
        std::snprintf(out + used, size - used, "%s", wildcard);
    else
        std::snprintf(out + used, size - used, fixed, static_cast<int>(value));
}

} // namespace

ListViewState& listView()
{
    static ListViewState state;
    return state;
}

std::int16_t sliderFromLine(std::int32_t topLine, std::int32_t scrollLimit)
{
    // A top line beyond the limit (the window has just grown, the list has
    // just shrunk) may not fit the slider's 16 bits: it shows as the
    // slider's end, never as a wrapped value.
    if (scrollLimit <= kSliderMax)
        return static_cast<std::int16_t>(topLine <= kSliderMax ? topLine : scrollLimit);
    if (topLine > scrollLimit)
        topLine = scrollLimit;
    if (topLine < 0)
        topLine = 0;
    return static_cast<std::int16_t>(static_cast<std::int64_t>(topLine) * kSliderMax / scrollLimit);
}

std::int32_t lineFromSlider(std::int16_t slider, std::int32_t scrollLimit)
{
    if (scrollLimit <= kSliderMax)
        return slider;
    if (slider < 0)
        return 0;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(slider) * scrollLimit / kSliderMax);
}

std::int32_t setScrollRange(std::int32_t topLine, std::uint16_t clientHeight, std::uint16_t lineHeight,
                            std::int32_t count)
{
    // 100 events in a client 205 high with lines of 20 give 100 - 10 = 90; the partly visible line
    // is not counted.
    std::int32_t limit = lineHeight == 0 ? 0 : count - clientHeight / lineHeight;
    if (limit < 0)
        limit = 0;
    const std::int32_t last = limit <= kSliderMax ? limit : kSliderMax;
    WinSendMsg(listView().verticalScrollBar, SBM_SETSCROLLBAR,
               MPFROMSHORT(static_cast<USHORT>(sliderFromLine(topLine, limit))),
               MPFROM2SHORT(0, static_cast<USHORT>(last)));
    // The limit is returned in lines, not scaled to the slider, since topLine is compared with it.
    return limit;
}

LineHit lineAt(std::int32_t y)
{
    const ListViewState& v = listView();
    LineHit hit{};
    if (v.lineHeight == 0) { // never measured: no line anywhere
        // Larger than any count, so callers that compare the index with the count take it as past
        // the end.
        hit.index = INT32_MAX;
        return hit;
    }
    // y grows upward but lines are counted downward. With height 200, line height 20 and topLine
    // 3, y 179 is 21 from the top: index 1 + 3 = 4, and d becomes 20.
    const std::int32_t fromTop = v.clientHeight - y;
    hit.index = fromTop / v.lineHeight + v.topLine;
    const std::int32_t d = fromTop - fromTop % v.lineHeight;
    // Reaches below the line by the descender and 4 pixels more, so that a repaint also covers the
    // letters' tails and the bottom edge of the selection box.
    hit.rect = RECTL{0, v.clientHeight - d - v.lineHeight - v.descender - 4, v.clientWidth, v.clientHeight - d};
    return hit;
}

void formatLine(const Event& event, LineTexts& t)
{
    const DateTime& d = event.deadline;
    // appendPiece adds to what is there, so both texts must start empty. Month 0, day 5 and year
    // 24 build up to "[01/05/24".
    t.date[0] = t.time[0] = '\0';
    // The file's month, 1-12; wrapping like the 32-bit arithmetic it stands for.
    const std::int32_t month =
        d.month == kWildcard ? kWildcard : static_cast<std::int32_t>(static_cast<std::uint32_t>(d.month) + 1u);
    appendPiece(t.date, sizeof t.date, month, "[%02d", "[**");
    appendPiece(t.date, sizeof t.date, d.day, "/%02d", "/**");
    appendPiece(t.date, sizeof t.date, d.year, "/%02d", "/** ");
    appendPiece(t.time, sizeof t.time, d.hour, " %02d", " **");
    appendPiece(t.time, sizeof t.time, d.min, ":%02d", ":**");
    appendPiece(t.time, sizeof t.time, d.sec, ":%02d", ":**");
    // The all-ones delay, a "*" in the file, shows as the default.
    const std::int32_t delay = event.delay == 0xFFFFFFFFu ? 259200 : static_cast<std::int32_t>(event.delay);
    std::snprintf(t.delay, sizeof t.delay, "%d", static_cast<int>(delay));
    std::snprintf(t.song, sizeof t.song, "%d", static_cast<int>(event.song));
}

LONG lineColor(const Event& event)
{
    // Tested first, so an event that is both due and expired shows as due.
    if (isDue(event))
        return CLR_RED;
    if (isExpired(event.deadline))
        return CLR_BLUE;
    return CLR_BLACK;
}

void drawEventLine(HPS hps, const Event& event, LONG baseline)
{
    const ListViewState& v = listView();
    CHARBUNDLE bundle{};
    bundle.lColor = lineColor(event);
    // CBB_COLOR applies the colour alone; the bundle's other, zeroed members are ignored.
    GpiSetAttrs(hps, PRIM_CHAR, CBB_COLOR, 0, &bundle);
    LineTexts t;
    formatLine(event, t);
    const LONG unit = v.columnUnit;
    POINTL at{0, baseline};
    GpiCharStringAt(hps, &at, static_cast<LONG>(std::strlen(t.date)), t.date);
    at.x = 5 * unit;
    GpiCharStringAt(hps, &at, static_cast<LONG>(std::strlen(t.time)), t.time);
    at.x = 10 * unit;
    GpiCharStringAt(hps, &at, static_cast<LONG>(std::strlen(t.delay)), t.delay);
    at.x = 15 * unit;
    GpiCharStringAt(hps, &at, static_cast<LONG>(std::strlen(t.song)), t.song);
    at.x = 17 * unit;
    GpiCharStringAt(hps, &at, static_cast<LONG>(event.message.size()), event.message.c_str());
}

void drawHighlight(HPS hps, std::int16_t selectionY)
{
    const ListViewState& v = listView();
    if (v.lineHeight == 0)
        return;
    std::int32_t d = v.clientHeight - selectionY;
    // Rounds down to the top of the line, as lineAt does, so the box and the index agree on the
    // line.
    d -= d % v.lineHeight;
    POINTL from{2, v.clientHeight - d - v.descender - v.lineHeight};
    // GpiBox draws from the current position to the opposite corner, so the move has to come
    // first.
    GpiMove(hps, &from);
    POINTL to{v.clientWidth - 2, v.clientHeight - d - v.descender};
    GpiBox(hps, DRO_OUTLINE, &to, 0, 0);
}

void paintList(HWND hwnd, const EventList& list)
{
    const ListViewState& v = listView();
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    // The 2 extra lines cover the one cut off at the bottom edge: 205 / 20 + 2 = 12.
    const std::int32_t lines = v.lineHeight == 0 ? 0 : v.clientHeight / v.lineHeight + 2;
    GpiErase(hps);
    for (std::int32_t i = v.topLine; i < v.topLine + lines && i < list.count(); ++i) {
        const std::int32_t k = i - v.topLine;
        drawEventLine(hps, list.at(i), v.clientHeight - v.lineHeight * (k + 1));
    }
    if (v.selectionY >= 0)
        drawHighlight(hps, v.selectionY);
    WinEndPaint(hps);
}

void scrollList(HWND hwnd, MPARAM mp2)
{
    ListViewState& v = listView();
    // The selection is a screen position; kept after a scroll, it would box a different event.
    v.selectionY = -1;
    bool moved = false;
    switch (SHORT2FROMMP(mp2)) {
    case SB_LINEUP:
    case SB_PAGEUP: // a page is one line
        if (v.topLine > 0) {
            --v.topLine;
            moved = true;
        }
        break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
        if (v.topLine < v.scrollLimit) {
            ++v.topLine;
            moved = true;
        }
        break;
    case SB_SLIDERPOSITION:
        v.topLine = lineFromSlider(static_cast<std::int16_t>(SHORT1FROMMP(mp2)), v.scrollLimit);
        moved = true;
        break;
    default: // the list does not follow the slider while it is dragged
        break;
    }
    if (moved) {
        // The scroll bar only reports what the user asked for; the slider has to be set to the new
        // top line here.
        WinSendMsg(v.verticalScrollBar, SBM_SETPOS,
                   MPFROMSHORT(static_cast<USHORT>(sliderFromLine(v.topLine, v.scrollLimit))), MPVOID);
        WinInvalidateRect(hwnd, nullptr, FALSE);
    }
}

void moveSelection(HWND hwnd, std::int32_t count, int step)
{
    ListViewState& v = listView();
    if (count <= 0 || v.lineHeight == 0 || v.clientHeight == 0) {
        DosBeep(523, 100);
        return;
    }
    // The lines wholly inside the window; at least the one at the top.
    const std::int32_t shown = std::max(1, v.clientHeight / v.lineHeight);
    std::int32_t target;
    if (v.selectionY < 0) {
        target = step > 0 ? v.topLine : v.topLine + shown - 1;
    } else {
        // Works from the line under the box, so a selection made by a click and one made by a key
        // move alike.
        target = lineAt(v.selectionY).index + step;
        if (target < 0 || (target >= count && step > 0)) // already at that end
            return;
    }
    // A first move up in a list shorter than the window starts from its last event: 3 events with
    // 10 lines shown turn target 9 into 2.
    target = std::clamp(target, std::int32_t{0}, count - 1);
    std::int32_t top = v.topLine;
    if (target < top)
        top = target;
    else if (target > top + shown - 1)
        top = target - (shown - 1);
    const std::int32_t line = target - top;
    const auto y = static_cast<std::int16_t>(v.clientHeight - line * v.lineHeight - 1); // inside the line's band
    if (top != v.topLine) {
        v.topLine = top;
        WinSendMsg(v.verticalScrollBar, SBM_SETPOS,
                   MPFROMSHORT(static_cast<USHORT>(sliderFromLine(v.topLine, v.scrollLimit))), MPVOID);
        WinInvalidateRect(hwnd, nullptr, FALSE);
    } else {
        // Needs the old selectionY, which is why the new one is stored only at the end.
        const LineHit before = lineAt(v.selectionY);
        WinInvalidateRect(hwnd, &before.rect, FALSE);
        const LineHit after = lineAt(y);
        WinInvalidateRect(hwnd, &after.rect, FALSE);
    }
    v.selectionY = y;
}

} // namespace tw
