// SPDX-License-Identifier: MIT
// Drawing through a presentation space: a box drawn from the current
// position starts where the string drawn last ends, unless the position
// was moved since.
#include "platform/pm_gpi.h"
#include "platform/pm_win.h"
#include "platform/qt/qt_driver.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

// What the client draws: blue strings on one baseline, then, after an
// optional move, a black outline from the current position to the right.
struct Drawing {
    struct Piece {
        LONG x;
        const char* text;
    };
    std::vector<Piece> strings;
    // nullopt: no GpiMove is made, so the box starts wherever the last string left the current
    // position.
    std::optional<LONG> moveTo;
};

// The window procedure is handed only a handle and a message, so the test passes it the picture
// through this one shared object. It must be filled in before the widget paints.
Drawing& drawing()
{
    static Drawing d;
    return d;
}

constexpr LONG kBaseline = 40;

// Draws in the order the test depends on: strings first, then the optional move, then the box.
// Neither the move nor the box is told where the strings ended; only the current position of the
// presentation space carries that over.
MRESULT drawingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != WM_PAINT)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    GpiErase(hps);
    // Only the colour of characters is changed. The box keeps the default line colour, so
    // leftmostBlack can tell its outline from the blue text.
    CHARBUNDLE blue{};
    blue.lColor = CLR_BLUE;
    GpiSetAttrs(hps, PRIM_CHAR, CBB_COLOR, 0, &blue);
    for (const Drawing::Piece& piece : drawing().strings) {
        POINTL at{piece.x, kBaseline};
        GpiCharStringAt(hps, &at, static_cast<LONG>(std::strlen(piece.text)), piece.text);
    }
    if (drawing().moveTo) {
        POINTL to{*drawing().moveTo, kBaseline};
        GpiMove(hps, &to);
    }
    // The corner opposite the current position: near the right edge of the client and 20 above the
    // baseline. Being far to the right, it leaves the current position as the left edge of the
    // box, which is what the test measures.
    POINTL corner{platform::qt::peerWidget(hwnd)->width() - 3, kBaseline + 20};
    GpiBox(hps, DRO_OUTLINE, &corner, 0, 0);
    WinEndPaint(hps);
    return MRVOID;
}

// The leftmost column with a black pixel, or -1.
int leftmostBlack(const QImage& image)
{
    // Columns form the outer loop, so the first hit is the leftmost. The mask drops the alpha
    // byte: an opaque black pixel, 0xFF000000, compares as 0.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if ((image.pixel(x, y) & 0xFFFFFFu) == 0)
                return x;
    return -1;
}

TEST(PresentationSpace, ABoxFromTheCurrentPositionStartsWhereTheLastStringEnds)
{
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "DrawingClient", drawingProc, CS_SIZEREDRAW, 0);
    ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER;
    HWND client = NULLHANDLE;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "DrawingClient", "Drawing", 0, NULLHANDLE, 0,
                                    &client);
    QWidget* widget = platform::qt::peerWidget(client);
    ASSERT_NE(widget, nullptr);
    // The window has to be on screen before its pictures are compared, or its size might not be
    // settled yet.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget->window()));
    const QFontMetrics metrics(widget->font());
    // A string ends at its start plus its advance in the widget's font. If "Wide text" advanced 60
    // pixels, the box would be expected at 5 + 60 = 65.
    const int wideTextEnd = 5 + metrics.horizontalAdvance(QStringLiteral("Wide text"));
    const int secondStringEnd = 200 + metrics.horizontalAdvance(QStringLiteral("text"));

    struct Case {
        const char* why;
        Drawing drawing;
        int expectedLeft;
    };
    // In the third row the move goes back to 30, inside a string that starts at 5, so a box that
    // ignored the move would start further right. The last row draws no string, so 12 can only
    // come from the move.
    const Case cases[] = {
        {"the end of the string", {{{5, "Wide text"}}, {}}, wideTextEnd},
        {"the end of the second string", {{{5, "Wide"}, {200, "text"}}, {}}, secondStringEnd},
        {"a move after the string", {{{5, "Wide text"}}, 30}, 30},
        {"a move before any string", {{}, 12}, 12},
    };
    for (const Case& c : cases) {
        // Set before grab(), which makes the widget paint and so runs drawingProc with this row's
        // picture.
        drawing() = c.drawing;
        EXPECT_EQ(leftmostBlack(widget->grab().toImage()), c.expectedLeft) << c.why;
    }

    // Taken down in the reverse order of creation: the window needs its queue, and the queue its
    // anchor block.
    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
