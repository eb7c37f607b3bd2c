// SPDX-License-Identifier: MIT
// The desktop calls without a display: each answers from the null desktop,
// the way it fails for a window that cannot be shown, and loads nothing.
#include "platform/desktop.h"
#include "platform/pm_ctl.h"
#include "platform/pm_gpi.h"
#include "platform/pm_help.h"
#include "platform/pm_win.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

MRESULT quietProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class NoDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::installDesktopDriver(nullptr);
        WinRegisterClass(NULLHANDLE, "Quiet", quietProc, 0, 0);
        // A window that exists, so that each failure comes from the missing
        // display and not from a bad handle.
        window_ = WinCreateWindow(HWND_DESKTOP, "Quiet", "", 0, 0, 0, 0, 0, NULLHANDLE, NULLHANDLE, 1, nullptr,
                                  nullptr);
        ASSERT_NE(window_, NULLHANDLE);
    }
    void TearDown() override { WinDestroyWindow(window_); }

    HWND window_ = NULLHANDLE;
};

TEST_F(NoDisplay, EveryCallAnswersItsFailureValue)
{
    const HWND w = window_;
    const HPS hps = 1; // a handle a display would have given
    POINTL point{1, 1};
    RECTL rect{0, 0, 10, 10};
    FONTMETRICS metrics{};
    CHARBUNDLE bundle{};
    bundle.lColor = CLR_RED;
    HELPINIT init{};
    struct Case {
        const char* call;
        std::function<LONG()> run;
        LONG expected;
    };
    const Case cases[] = {
        {"WinBeginPaint", [&] { return static_cast<LONG>(WinBeginPaint(w, NULLHANDLE, &rect)); }, NULLHANDLE},
        {"WinEndPaint", [&] { return WinEndPaint(hps); }, FALSE},
        {"WinGetPS", [&] { return static_cast<LONG>(WinGetPS(w)); }, NULLHANDLE},
        {"WinReleasePS", [&] { return WinReleasePS(hps); }, FALSE},
        {"WinInvalidateRect", [&] { return WinInvalidateRect(w, nullptr, FALSE); }, FALSE},
        {"GpiQueryFontMetrics", [&] { return GpiQueryFontMetrics(hps, sizeof metrics, &metrics); }, FALSE},
        {"GpiErase", [&] { return GpiErase(hps); }, FALSE},
        {"GpiSetAttrs of the character colour", [&] { return GpiSetAttrs(hps, PRIM_CHAR, CBB_COLOR, 0, &bundle); },
         FALSE},
        {"GpiCharStringAt", [&] { return GpiCharStringAt(hps, &point, 1, "x"); }, GPI_ERROR},
        {"GpiMove", [&] { return GpiMove(hps, &point); }, FALSE},
        {"GpiBox", [&] { return GpiBox(hps, DRO_OUTLINE, &point, 0, 0); }, GPI_ERROR},
        {"WinDlgBox", [&] { return static_cast<LONG>(WinDlgBox(HWND_DESKTOP, w, quietProc, NULLHANDLE, 1, nullptr)); },
         static_cast<LONG>(DID_ERROR)},
        {"WinDismissDlg", [&] { return WinDismissDlg(w, DID_OK); }, FALSE},
        {"WinSetFocus", [&] { return WinSetFocus(HWND_DESKTOP, w); }, FALSE},
        {"WinQueryFocus", [&] { return static_cast<LONG>(WinQueryFocus(HWND_DESKTOP)); }, NULLHANDLE},
        {"WinCreateHelpInstance", [&] { return static_cast<LONG>(WinCreateHelpInstance(NULLHANDLE, &init)); },
         NULLHANDLE},
        {"WinDestroyHelpInstance", [&] { return WinDestroyHelpInstance(w); }, FALSE},
        {"WinAssociateHelpInstance", [&] { return WinAssociateHelpInstance(w, w); }, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.call;
    EXPECT_FALSE(platform::hasDisplay()) << "a call loaded a driver";
}

// The core keeps what it owns without a display: the window's enabled and
// visible state change, and an empty queue ends the message loop.
TEST_F(NoDisplay, CoreStateStillChanges)
{
    EXPECT_TRUE(WinEnableWindow(window_, FALSE));
    EXPECT_FALSE(WinIsWindowEnabled(window_));
    EXPECT_TRUE(WinShowWindow(window_, TRUE));
    QMSG msg{};
    EXPECT_FALSE(WinGetMsg(NULLHANDLE, &msg, NULLHANDLE, 0, 0));
    EXPECT_EQ(msg.msg, static_cast<ULONG>(WM_QUIT));
}

// A driver overrides only what it shows; the rest keeps the null desktop's
// answers, and removing the driver brings those back for every call.
TEST_F(NoDisplay, InstalledDriverAnswersUntilRemoved)
{
    struct PaintOnly final : platform::DesktopDriver {
        HPS beginPaint(HWND, RECTL*) override { return 7; }
    } driver;
    platform::installDesktopDriver(&driver);
    EXPECT_TRUE(platform::hasDisplay());
    EXPECT_EQ(WinBeginPaint(window_, NULLHANDLE, nullptr), static_cast<HPS>(7));
    EXPECT_EQ(WinGetPS(window_), static_cast<HPS>(NULLHANDLE));
    platform::installDesktopDriver(nullptr);
    EXPECT_FALSE(platform::hasDisplay());
    EXPECT_EQ(WinBeginPaint(window_, NULLHANDLE, nullptr), static_cast<HPS>(NULLHANDLE));
}

} // namespace
