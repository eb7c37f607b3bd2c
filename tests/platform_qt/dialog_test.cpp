// SPDX-License-Identifier: MIT
// Dialogs from templates: layout in dialog units, window kinds, focus and
// tab order, the keys and buttons that end a dialog, and what the dialog
// procedure is sent.
#include "scripted_user.h"
#include "test_dialogs.h"

#include "platform/pm_ctl.h"
#include "platform/pm_win.h"
#include "platform/window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace twtest;

// Fixture for the dialog tests. The recording is shared by free functions rather than held here,
// so it is reset both before and after a test: neither messages nor a responder that captured a
// test's locals should reach the next one.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { resetRecording(); }
    void TearDown() override
    {
        resetRecording();
        // Objects given to deleteLater() go away only when their DeferredDelete event is handled.
        // No event loop runs between tests, so the events are delivered here; otherwise old
        // widgets could live on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Blocks until the dialog ends and returns its result, so a test has to queue its script and
    // set its responder before calling this. The dialog has no owner, and params comes back as mp2
    // of WM_INITDLG.
    static ULONG openForm(void* params = nullptr)
    {
        return WinDlgBox(HWND_DESKTOP, NULLHANDLE, recordingProc, NULLHANDLE, kFormDialog, params);
    }
};

// Turns a rectangle into text such as "15,30 60x14", so that a failed comparison prints both
// rectangles in readable form.
std::string rectText(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
           + std::to_string(r.height());
}

// The WM_COMMAND messages the procedure saw, as (id, source).
std::vector<std::pair<USHORT, USHORT>> commandsSeen()
{
    // Both values sit in the low words: the id in mp1, the source in mp2. The order of arrival is
    // kept and repeats stay in, so comparing with a whole list also catches a command too many.
    std::vector<std::pair<USHORT, USHORT>> commands;
    for (const Seen& s : seenMessages())
        if (s.msg == WM_COMMAND)
            commands.emplace_back(SHORT1FROMMP(s.mp1), SHORT1FROMMP(s.mp2));
    return commands;
}

TEST_F(DialogTest, UnknownTemplateOrModuleReturnsErrorWithoutCallingTheProcedure)
{
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, NULLHANDLE, recordingProc, NULLHANDLE, 9999, nullptr), DID_ERROR);
    // The template id is a good one here, so only the module handle can make the call fail.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, NULLHANDLE, recordingProc, 0x55, kFormDialog, nullptr), DID_ERROR);
    EXPECT_TRUE(seenMessages().empty());
}

TEST_F(DialogTest, LayoutInPixelsFromDialogUnits)
{
    // The pinned font: x unit 6 / 4 = 1.5 pixels, y unit 14 / 8 = 1.75.
    const QFontMetrics metrics(QApplication::font());
    // Every pixel value below is worked out from these two metrics. With another font all of them
    // would be off, so the test stops here instead of reporting each control.
    ASSERT_EQ(metrics.averageCharWidth(), 6) << "the tests need DejaVu Sans at 12 pixels";
    ASSERT_EQ(metrics.height(), 14) << "the tests need DejaVu Sans at 12 pixels";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    struct Case {
        USHORT id;
        QRect expected; // inside the dialog, top-left origin
        const char* why;
    };
    // Edges are converted first and sizes follow from them. The check box spans 65 to 75 units up:
    // 113.75 becomes 113 and 131.25 becomes 131, so it is 18 pixels high and its top is at 210 -
    // 131 = 79. Converting its height alone would give 17. The entry field's own rectangle is
    // 172,53 113x14; its border adds 3 pixels on each side, which gives 169,50 119x20.
    const Case cases[] = {
        {kLabel, QRect(15, 30, 60, 14), "(10, 95) 40 x 8: y counts up from the bottom, 210 - 180 = 30"},
        {kSpin, QRect(15, 49, 72, 21), "(10, 80) 48 x 12: each edge rounds down on its own"},
        {kOk, QRect(15, 177, 60, 25), "(10, 5) 40 x 14: bottom edge 8 px above the dialog's"},
        {kCheck, QRect(150, 79, 120, 18), "(100, 65) 80 x 10"},
        {kGroup, QRect(7, 9, 285, 96), "(5, 60) 190 x 55: the group box frames the controls"},
        {kEntry, QRect(169, 50, 119, 20), "(115, 82) 75 x 8 with ES_MARGIN: the border lies outside"},
    };
    ScriptedUser user;
    user.then([&](OpenWindow& w) {
        // (20, 30) 200 x 120 from the screen's lower left corner.
        const QRect expected(screen.left() + 30, screen.bottom() + 1 - 52 - 210, 300, 210);
        EXPECT_EQ(rectText(w.widget()->geometry()), rectText(expected)) << "the dialog";
        for (const Case& c : cases) {
            QWidget* control = w.control(c.id);
            ASSERT_NE(control, nullptr) << c.why;
            EXPECT_EQ(rectText(control->geometry()), rectText(c.expected)) << c.why;
            // Every control is a child of the dialog, group box or not.
            EXPECT_EQ(control->parentWidget(), w.widget()) << c.why;
        }
        // The group box lies behind the controls inside it.
        const QObjectList& stack = w.widget()->children();
        EXPECT_LT(stack.indexOf(w.control(kGroup)), stack.indexOf(w.control(kSpin)));
        EXPECT_NE(qobject_cast<QGroupBox*>(w.control(kGroup)), nullptr);
        w.click(kCancel);
    });
    EXPECT_EQ(openForm(), kCancel);
}

TEST_F(DialogTest, PicturesFitAndTheDialogCountsFromItsOwner)
{
    // An owner window on screen at (100, 50), 400 x 300: its lower left
    // corner is at (100, 350).
    platform::registerFrameClass();
    const HWND owner = platform::createWindow(HWND_DESKTOP, WC_FRAME, "Owner", 0, NULLHANDLE, 1);
    auto* ownerWidget = new QWidget;
    // Ties the widget to the window handle. The dialog's position is then expected to follow this
    // widget's geometry, so the widget is placed before WinDlgBox runs.
    platform::qt::addPeer(owner, ownerWidget);
    ownerWidget->setGeometry(100, 50, 400, 300);
    ownerWidget->show();

    ScriptedUser user;
    user.then([](OpenWindow& w) {
        // (12, 6) 127 x 104: 18 and 10 pixels from the owner's corner.
        EXPECT_EQ(rectText(w.widget()->geometry()), rectText(QRect(118, 158, 190, 182)));
        EXPECT_EQ(w.widget()->windowTitle().toStdString(), "TickWise")
            << "an untitled dialog goes by the program's name on the desktop, not by the application's id";
        // Icon 32 x 32 at (10, 78), at its own size: its lower left corner
        // 136 pixels up.
        EXPECT_EQ(rectText(w.control(kIcon)->geometry()), rectText(QRect(15, 14, 32, 32)));
        // Bitmap 40 x 24 in (50, 35) 20 x 16, which is 30 x 28 pixels: it
        // shrinks to 30 x 18 and keeps to its rectangle.
        auto* bitmap = qobject_cast<QLabel*>(w.control(kBitmap));
        ASSERT_NE(bitmap, nullptr);
        // The rectangle's upper edge is 51 units up, 89 pixels. The width limits the scale: 30 /
        // 40 = 0.75 turns 24 rows into 18, so the proportions are kept and the label stays taller
        // than its picture.
        EXPECT_EQ(rectText(bitmap->geometry()), rectText(QRect(75, 182 - 89, 30, 28)));
        EXPECT_EQ(bitmap->pixmap().size(), QSize(30, 18));
        w.pressEnter();
    });
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, owner, recordingProc, NULLHANDLE, kPictureDialog, nullptr), DID_OK);
    WinDestroyWindow(owner);
}

// A dialog whose template position would put part of it off the screen
// moves inside, the least it can; where it fits, it stays where the
// template puts it.
TEST_F(DialogTest, ADialogThatWouldLeaveTheScreenMovesInside)
{
    // The available area leaves out space that the desktop reserves, such as a task bar, so the
    // expected positions are measured against it and not against the full screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The cases that must not be moved vertically need the room: the third one reaches down to 208
    // + 182 = 390.
    ASSERT_GE(screen.width(), 400);
    ASSERT_GE(screen.height(), 400);
    platform::registerFrameClass();
    const HWND owner = platform::createWindow(HWND_DESKTOP, WC_FRAME, "Owner", 0, NULLHANDLE, 1);
    auto* ownerWidget = new QWidget;
    platform::qt::addPeer(owner, ownerWidget);
    ownerWidget->show();
    // The picture dialog: 190 x 182 pixels, 18 pixels right of its owner's
    // lower left corner and its top 192 pixels above it.
    const struct {
        const char* why;
        QRect owner;
        QPoint expected;
    } cases[] = {
        {"inside: the template's place", QRect(100, 50, 400, 300), QPoint(118, 158)},
        {"past the right and the bottom edge", QRect(screen.right() - 100, screen.bottom() - 150, 400, 300),
         QPoint(screen.right() + 1 - 190, screen.bottom() + 1 - 182)},
        {"past the left edge only", QRect(screen.left() - 300, 100, 400, 300), QPoint(screen.left(), 208)},
    };
    for (const auto& c : cases) {
        // One owner serves all the cases. It moves before each dialog opens, because the dialog
        // takes its place from where the owner is then.
        ownerWidget->setGeometry(c.owner);
        ScriptedUser user;
        user.then([&](OpenWindow& w) {
            EXPECT_EQ(rectText(w.widget()->geometry()), rectText(QRect(c.expected, QSize(190, 182)))) << c.why;
            w.pressEnter();
        });
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, owner, recordingProc, NULLHANDLE, kPictureDialog, nullptr), DID_OK);
    }
    WinDestroyWindow(owner);
}

TEST_F(DialogTest, FrameFlagsChooseTitleBarAndCloseBox)
{
    struct Case {
        ULONG dialog;
        bool title;
        bool closeBox;
        bool frameless;
        const char* why;
    };
    const Case cases[] = {
        {kFormDialog, true, true, false, "FCF_TITLEBAR | FCF_SYSMENU"},
        {kTitleOnlyDialog, true, false, false, "FCF_TITLEBAR alone: no system menu, so no close box"},
        {kPictureDialog, false, false, true, "FCF_DLGBORDER alone: a bordered window without a title bar"},
    };
    for (const Case& c : cases) {
        ScriptedUser user;
        user.then([&](OpenWindow& w) {
            const Qt::WindowFlags flags = w.widget()->windowFlags();
            EXPECT_EQ(flags.testFlag(Qt::WindowTitleHint), c.title) << c.why;
            EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.closeBox) << c.why;
            EXPECT_EQ(flags.testFlag(Qt::FramelessWindowHint), c.frameless) << c.why;
            // Ends the dialog directly, so the case needs no particular button in the template.
            // The 7 must come back unchanged from WinDlgBox.
            WinDismissDlg(w.dialog(), 7);
        });
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, NULLHANDLE, recordingProc, NULLHANDLE, c.dialog, nullptr), 7u) << c.why;
    }
}

TEST_F(DialogTest, FocusStartsOnTheFirstTabStopAndTabSkipsTheOthers)
{
    HWND suggested = NULLHANDLE;
    // Returning nullopt leaves the message to the usual handling, so this responder only looks on
    // and the dialog still places the focus itself.
    respondWith([&](HWND dialog, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
        if (msg == WM_INITDLG) {
            suggested = HWNDFROMMP(mp1);
            EXPECT_EQ(suggested, WinWindowFromID(dialog, kSpin)) << "WM_INITDLG names the first tab stop";
        }
        return std::nullopt;
    });
    ScriptedUser user;
    user.then([](OpenWindow& w) {
        EXPECT_EQ(w.focusedId(), kSpin) << "WM_INITDLG returned FALSE";
        // The disabled spin button, the check box without a tab stop and
        // the disabled Help button are passed over; Tab wraps around.
        std::vector<USHORT> forward;
        // Four presses visit the other tab stops and the fifth comes back to the spin button,
        // which shows the wrap.
        for (int i = 0; i < 5; ++i) {
            w.pressTab();
            forward.push_back(w.focusedId());
        }
        EXPECT_EQ(forward, (std::vector<USHORT>{kEntry, kCheck, kOk, kCancel, kSpin}));
        w.pressBacktab();
        EXPECT_EQ(w.focusedId(), kCancel);
        // A control without a tab stop still takes the focus from a click.
        w.click(kPlainCheck);
        EXPECT_EQ(w.focusedId(), kPlainCheck);
        // Tab goes on from the clicked control's own place in the order. Had it gone on from
        // Cancel, the last tab stop focused, it would have wrapped to the spin button.
        w.pressTab();
        EXPECT_EQ(w.focusedId(), kCheck);
        w.click(kCancel);
    });
    EXPECT_EQ(openForm(), kCancel);
    // The check inside the responder runs only if WM_INITDLG arrives; this one fails if it never
    // did.
    EXPECT_NE(suggested, NULLHANDLE);
}

TEST_F(DialogTest, ProcedureThatSetsTheFocusItselfKeepsIt)
{
    respondWith([](HWND dialog, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg != WM_INITDLG)
            return std::nullopt;
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(dialog, kCancel));
        // TRUE tells the dialog that the focus has been set. With FALSE it would move the focus to
        // the first tab stop and undo the call above.
        return MRFROMLONG(TRUE);
    });
    ScriptedUser user;
    user.then([](OpenWindow& w) {
        EXPECT_EQ(w.focusedId(), kCancel);
        w.pressEsc();
    });
    EXPECT_EQ(openForm(), DID_CANCEL);
}

TEST_F(DialogTest, KeysAndButtonsEndTheDialogThroughItsProcedure)
{
    // One way of ending the form, with the result WinDlgBox must return and the complete list of
    // commands expected. The source tells a pressed button from Esc or the close box. In the Help
    // case the click must add nothing, so the list holds just the command from the Esc that ends
    // the dialog.
    struct Case {
        const char* why;
        Script act;
        ULONG result;
        std::vector<std::pair<USHORT, USHORT>> commands; // (id, source)
    };
    const Case cases[] = {
        {"Enter presses the default button", [](OpenWindow& w) { w.pressEnter(); }, kOk,
         {{kOk, CMDSRC_PUSHBUTTON}}},
        {"Enter in the entry field still presses the default button",
         [](OpenWindow& w) {
             w.type(kEntry, "x");
             w.pressEnter();
         },
         kOk, {{kOk, CMDSRC_PUSHBUTTON}}},
        {"Enter on a focused push button presses that one",
         [](OpenWindow& w) {
             w.pressBacktab(); // from the spin button back to Cancel
             w.pressEnter();
         },
         kCancel, {{kCancel, CMDSRC_PUSHBUTTON}}},
        {"a click on a push button", [](OpenWindow& w) { w.click(kCancel); }, kCancel,
         {{kCancel, CMDSRC_PUSHBUTTON}}},
        {"Space on a focused push button",
         [](OpenWindow& w) {
             w.pressBacktab();
             w.pressKey(Qt::Key_Space);
         },
         kCancel, {{kCancel, CMDSRC_PUSHBUTTON}}},
        {"Esc sends DID_CANCEL", [](OpenWindow& w) { w.pressEsc(); }, DID_CANCEL, {{DID_CANCEL, CMDSRC_OTHER}}},
        {"the close box sends WM_CLOSE, which the default procedure makes DID_CANCEL",
         [](OpenWindow& w) { w.closeWindow(); }, DID_CANCEL, {{DID_CANCEL, CMDSRC_OTHER}}},
        {"a click on the disabled Help button does nothing",
         [](OpenWindow& w) {
             w.click(kHelp);
             w.pressEsc();
         },
         DID_CANCEL, {{DID_CANCEL, CMDSRC_OTHER}}},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole test, so without this the commands of earlier cases would
        // pile up in the list compared below.
        resetRecording();
        ScriptedUser user;
        user.then(c.act);
        EXPECT_EQ(openForm(), c.result) << c.why;
        EXPECT_EQ(commandsSeen(), c.commands) << c.why;
    }
}

TEST_F(DialogTest, ProcedureThatIgnoresCancelKeepsTheDialogOpen)
{
    // Answering the command here keeps it from the default handling, which would dismiss the
    // dialog. It is still recorded, so both attempts show up in the list at the end. Other
    // commands pass through, which lets OK end the dialog.
    respondWith([](HWND, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
        if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == DID_CANCEL)
            return MRVOID;
        return std::nullopt;
    });
    ScriptedUser user;
    user.then([](OpenWindow& w) {
        w.pressEsc();
        EXPECT_TRUE(w.isOpen()) << "after Esc";
        w.closeWindow();
        EXPECT_TRUE(w.isOpen()) << "after the close box";
        w.click(kOk);
    });
    EXPECT_EQ(openForm(), kOk);
    EXPECT_EQ(commandsSeen(), (std::vector<std::pair<USHORT, USHORT>>{
                                  {DID_CANCEL, CMDSRC_OTHER}, {DID_CANCEL, CMDSRC_OTHER}, {kOk, CMDSRC_PUSHBUTTON}}));
}

TEST_F(DialogTest, ProcedureSeesInitDialogFirstAndNothingAfterItIsDismissed)
{
    int params = 0;
    ScriptedUser user;
    HWND dialog = NULLHANDLE;
    user.then([&](OpenWindow& w) {
        // The handle is kept for the check after WinDlgBox has returned, when the script's window
        // object is no longer at hand.
        dialog = w.dialog();
        w.pressEnter();
    });
    EXPECT_EQ(openForm(&params), kOk);

    struct Expected {
        ULONG msg;
        ULONG mp1;
        const char* why;
    };
    // The complete sequence, compared by position. A message added, lost or moved anywhere between
    // WM_INITDLG and WM_DESTROY fails the test.
    const Expected expected[] = {
        {WM_INITDLG, 0, "first, before the dialog shows"},
        {WM_CONTROL, LONGFROMMP(MPFROM2SHORT(kSpin, SPBN_SETFOCUS)), "the first tab stop takes the focus"},
        {WM_COMMAND, kOk, "Enter"},
        {WM_DESTROY, 0, "last: the dismissed dialog's spin button sends no SPBN_KILLFOCUS"},
    };
    const auto& seen = seenMessages();
    // Stops on a different count, since the loop indexes both lists with the same i.
    ASSERT_EQ(seen.size(), std::size(expected));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].msg, expected[i].msg) << expected[i].why;
        // For WM_INITDLG mp1 is the handle of the control due to get the focus, which isn't known
        // beforehand, so mp1 is compared only for the two messages in between.
        if (expected[i].msg != WM_INITDLG && expected[i].msg != WM_DESTROY) {
            EXPECT_EQ(LONGFROMMP(seen[i].mp1), expected[i].mp1) << expected[i].why;
        }
    }
    EXPECT_EQ(seen[0].mp2, &params) << "WM_INITDLG carries the creation parameters";
    EXPECT_FALSE(WinIsWindow(NULLHANDLE, dialog)) << "the dialog window is gone after WinDlgBox";
}

TEST_F(DialogTest, DismissedDuringInitDialogNeverShows)
{
    // The dismissal comes before the dialog has been shown or its loop has started, so the result
    // 42 must be remembered until WinDlgBox gets to return it.
    respondWith([](HWND dialog, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg == WM_INITDLG)
            WinDismissDlg(dialog, 42);
        return std::nullopt;
    });
    ScriptedUser user; // no script: a window that opened would fail the test
    EXPECT_EQ(openForm(), 42u);
    EXPECT_EQ(user.windowsSeen(), 0);
}

TEST_F(DialogTest, ProcedureThatDestroysItsDialogEndsTheLoop)
{
    // Destroys the window in place of dismissing it, so no result is ever set. MRVOID ends the
    // handling there; the default would go on to dismiss a window that no longer exists.
    respondWith([](HWND dialog, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
        if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == kCancel) {
            WinDestroyWindow(dialog);
            return MRVOID;
        }
        return std::nullopt;
    });
    ScriptedUser user;
    user.then([](OpenWindow& w) { w.click(kCancel); });
    EXPECT_EQ(openForm(), DID_ERROR) << "destroyed, never dismissed";
}

TEST_F(DialogTest, MessagesPostedWhileTheDialogIsOpenAreDelivered)
{
    constexpr ULONG kPosted = 0x1234;
    // The result is taken from mp1, so getting 77 back shows that the parameter arrived with the
    // message.
    respondWith([](HWND dialog, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
        if (msg == kPosted)
            WinDismissDlg(dialog, LONGFROMMP(mp1));
        return std::nullopt;
    });
    ScriptedUser user;
    user.then([](OpenWindow& w) {
        WinPostMsg(w.dialog(), kPosted, MPFROMLONG(77), MPVOID);
        // WinPostMsg only queues the message and returns. The queue has to be worked off before
        // the dialog can be expected to have closed.
        w.settle();
        EXPECT_FALSE(w.isOpen());
    });
    EXPECT_EQ(openForm(), 77u);
}

} // namespace
