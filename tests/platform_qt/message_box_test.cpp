// SPDX-License-Identifier: MIT
// Message boxes on the desktop, answered by the scripted user.
#include "scripted_user.h"

#include "platform/pm_win.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace twtest;

// Each row opens a real modal box. WinMessageBox does not return until the box is answered, so the
// script that checks and answers it has to be queued beforehand and runs inside that call.
TEST(DesktopMessageBox, ShowsItsTextAndReturnsTheButtonPressed)
{
    constexpr ULONG kQuestion = MB_OKCANCEL | MB_ICONQUESTION; // 0x0011
    constexpr ULONG kWarning = MB_OK | MB_ICONEXCLAMATION;     // 0x0020
    constexpr ULONG kAlert = MB_OK | MB_ICONASTERISK;          // 0x0030
    struct Case {
        ULONG style;
        Script answer;
        ULONG expected;
        const char* why;
    };
    const Case cases[] = {
        {kWarning, [](OpenWindow& w) { w.pressBoxButton(MBID_OK); }, MBID_OK, "OK"},
        {kQuestion, [](OpenWindow& w) { w.pressBoxButton(MBID_CANCEL); }, MBID_CANCEL, "Cancel on a question"},
        {kQuestion, [](OpenWindow& w) { w.pressBoxButton(MBID_OK); }, MBID_OK, "OK on a question"},
        {kQuestion, [](OpenWindow& w) { w.pressEnter(); }, MBID_OK, "Enter chooses OK"},
        {kQuestion, [](OpenWindow& w) { w.pressEsc(); }, MBID_CANCEL, "Esc on a question is Cancel"},
        {kAlert, [](OpenWindow& w) { w.pressEsc(); }, MBID_OK, "Esc on a box with only OK is OK"},
        {kAlert, [](OpenWindow& w) { w.closeWindow(); }, MBID_OK, "the close box on a box with only OK"},
    };
    for (const Case& c : cases) {
        ScriptedUser user;
        // Capturing by reference is sound here because the script runs during WinMessageBox below,
        // while `c` and `user` are still alive.
        user.then([&](OpenWindow& w) {
            // A failed ASSERT leaves only this lambda, so `c.answer` is skipped and the box stays
            // open until the time limit of ScriptedUser closes it.
            ASSERT_TRUE(w.isMessageBox()) << c.why;
            EXPECT_EQ(w.text(), "Exit without saving?\nLine two") << c.why;
            EXPECT_EQ(w.caption(), "TickWise") << c.why;
            EXPECT_EQ(w.style(), c.style) << c.why;
            c.answer(w);
        });
        EXPECT_EQ(WinMessageBox(HWND_DESKTOP, NULLHANDLE, "Exit without saving?\nLine two", "TickWise", 0, c.style),
                  c.expected)
            << c.why;
        // Objects queued with deleteLater are not freed by ordinary event processing at this
        // level, so they are flushed here before the next row opens its box.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A short text under a long caption: the box is wide enough for the
// caption as the title bar shows it.
TEST(DesktopMessageBox, IsAtLeastAsWideAsItsCaption)
{
    const char* caption = "Help Creation Error, a caption much longer than the text";
    ScriptedUser user;
    // Stays 0 if the script never runs, which fails the comparison at the end instead of passing
    // unnoticed.
    int width = 0;
    user.then([&](OpenWindow& w) {
        // Measured while the box is open, because the widget may be gone once WinMessageBox has
        // returned.
        width = w.widget()->width();
        w.pressEnter();
    });
    WinMessageBox(HWND_DESKTOP, NULLHANDLE, "Help NotAvailable", caption, 1, MB_OK | MB_ICONEXCLAMATION);
    // A title bar also holds the window's icon and its buttons.
    EXPECT_GE(width, QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromUtf8(caption)) + 100);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
