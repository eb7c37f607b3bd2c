// SPDX-License-Identifier: MIT
// What assistive technologies read, through the toolkit's accessibility
// interfaces: dialogs and their controls named by the template's static
// texts, and a client that the program paints offered as a list of the
// lines it shows, with the boxed line selected.
#include "scripted_user.h"
#include "test_dialogs.h"

#include "platform/pm_ctl.h"
#include "platform/pm_gpi.h"
#include "platform/pm_win.h"
#include "platform/qt/qt_driver.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace twtest;
using platform::DialogControl;
using platform::DialogTemplate;

// The accessible name and description of a widget, as a screen reader gets
// them.
std::string accessibleText(QWidget* widget, QAccessible::Text which)
{
    // A null widget or a missing interface gives the text "(no interface)", so a control that
    // cannot be found fails the comparison in a readable way and is not confused with one whose
    // name is empty.
    QAccessibleInterface* a = widget != nullptr ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return a != nullptr ? a->text(which).toStdString() : "(no interface)";
}

// ------------------------------------------------------------ dialogs

constexpr ULONG kLabelsDialog = 900;
constexpr ULONG kUntitledDialog = 901;

// Controls of the labels dialog, and the statics a test changes.
constexpr USHORT kTouching = 1, kNearer = 2, kReachingUp = 3, kLeftLabelled = 4, kInner = 5, kUnlabelled = 6,
                 kButton = 7, kCheckBox = 8, kBlocked = 9;
// The two statics whose text a test changes while the dialog is open; the other statics carry
// plain numbers, as nothing looks them up.
constexpr USHORT kHourLabel = 20, kOuterGroup = 21;

constexpr ULONG kText = WS_VISIBLE | SS_TEXT | DT_LEFT | DT_TOP;
constexpr ULONG kGroupBox = WS_VISIBLE | SS_GROUPBOX;
constexpr ULONG kSpinStyle = WS_VISIBLE | WS_TABSTOP | SPBS_MASTER;
constexpr ULONG kEntryStyle = WS_VISIBLE | WS_TABSTOP | ES_MARGIN;

// Dialog units, y up. "Outer" (y 50-155) holds everything but the button
// and the blocked field; "Inner" (x 110-210, y 60-110) lies inside it.
const std::array labelsControls = {
    DialogControl{WC_STATIC, kGroupBox, "Outer", kOuterGroup, 5, 50, 210, 105},
    DialogControl{WC_STATIC, kGroupBox, "Inner", 22, 110, 60, 100, 50},
    DialogControl{WC_STATIC, kText, "Hour", kHourLabel, 15, 135, 30, 8},
    DialogControl{WC_SPINBUTTON, kSpinStyle, "", kTouching, 15, 123, 40, 12},
    DialogControl{WC_STATIC, kText, "Top", 23, 60, 145, 30, 8},
    DialogControl{WC_STATIC, kText, "Minute", 24, 60, 135, 30, 8},
    DialogControl{WC_SPINBUTTON, kSpinStyle, "", kNearer, 60, 123, 40, 12},
    DialogControl{WC_STATIC, kText, "Sound", 25, 160, 134, 30, 8},
    DialogControl{WC_SPINBUTTON, kSpinStyle, "", kReachingUp, 160, 123, 40, 12},
    DialogControl{WC_ENTRYFIELD, kEntryStyle, "", kLeftLabelled, 45, 96, 50, 8},
    DialogControl{WC_STATIC, kText, "Name", 26, 15, 95, 25, 8},
    DialogControl{WC_STATIC, kText, "Day", 27, 115, 95, 30, 8},
    DialogControl{WC_SPINBUTTON, kSpinStyle, "", kInner, 115, 83, 40, 12},
    DialogControl{WC_SPINBUTTON, kSpinStyle, "", kUnlabelled, 160, 65, 40, 12},
    DialogControl{WC_BUTTON, WS_VISIBLE | BS_AUTOCHECKBOX, "Remember", kCheckBox, 15, 60, 60, 10},
    DialogControl{WC_STATIC, kText, "Press", 28, 15, 26, 30, 8},
    DialogControl{WC_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, "OK", kButton, 15, 10, 40, 14},
    DialogControl{WC_STATIC, kText, "Above", 29, 120, 40, 30, 8},
    DialogControl{WC_SPINBUTTON, kSpinStyle, "", 30, 120, 26, 40, 12},
    DialogControl{WC_ENTRYFIELD, kEntryStyle, "", kBlocked, 120, 12, 40, 8},
};

// No title, and its first static text is not its first control.
const std::array untitledControls = {
    DialogControl{WC_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, "OK", DID_OK, 10, 5, 40, 14},
    DialogControl{WC_STATIC, kGroupBox, "Frame", 40, 5, 25, 90, 40},
    DialogControl{WC_STATIC, kText, "Welcome aboard", 41, 10, 40, 80, 8},
};

// Each template refers to a control array above. Only the first has a title, and so the second
// exercises the fallback to a static text.
const std::array dialogs = {
    DialogTemplate{kLabelsDialog, 900, "Labels", WS_VISIBLE | FS_DLGBORDER | FS_SCREENALIGN, FCF_TITLEBAR, 10, 10,
                   220, 165, labelsControls},
    DialogTemplate{kUntitledDialog, 0, "", WS_VISIBLE | FS_DLGBORDER | FS_SCREENALIGN, FCF_DLGBORDER, 10, 10, 100,
                   70, untitledControls},
};

// Puts the two dialogs above in place of the module's own resources for the length of one test.
// Each test then opens a dialog by its id and reads its controls from inside the modal loop.
class DialogNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetRecording();
        // The resources in place before are kept, because they are process-wide and have to come
        // back for whatever test runs next.
        previous_ = platform::moduleResources();
        platform::setModuleResources(&resources_);
    }
    void TearDown() override
    {
        // This has to happen before the fixture goes: resources_ is its member, and the pointer
        // handed over in SetUp would dangle afterwards.
        platform::setModuleResources(previous_);
        resetRecording();
        // Widgets given to deleteLater() are destroyed only when this event is delivered. Sending
        // it by hand keeps them from living on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens a dialog and runs `script` on it; the script need not close it.
    static void open(ULONG id, const Script& script)
    {
        // The step is queued before the dialog exists, since WinDlgBox returns only once the
        // dialog is dismissed. That also keeps the captured references valid while the script
        // runs.
        ScriptedUser user;
        user.then([&](OpenWindow& w) {
            script(w);
            // A script that leaves the dialog open would otherwise keep the modal loop in
            // WinDlgBox running; one that closed it must not have it dismissed twice.
            if (w.isOpen())
                WinDismissDlg(w.dialog(), 0);
        });
        WinDlgBox(HWND_DESKTOP, NULLHANDLE, recordingProc, NULLHANDLE, id, nullptr);
    }

    // Only the dialogs are filled in; the other six kinds of resource stay empty.
    const platform::ModuleResources resources_{{}, {}, dialogs, {}, {}, {}, {}};
    const platform::ModuleResources* previous_ = nullptr;
};

// Reads the rules off the geometry of labelsControls. The spin button kTouching covers y 123 to
// 135 and "Hour" starts at 135, so they touch; "Sound" starts at 134 and overlaps its control by
// one unit. The entry field kLeftLabelled (x 45, y 96-104) has "Name" on its left, at x 15-40 and
// y 95-103. Above kBlocked (y 12-20), spin button 30 at y 26-38 stands before "Above" at y 40.
TEST_F(DialogNames, ControlsTakeTheirLabelsNameAndTheirGroupsTitle)
{
    struct Case {
        USHORT id;
        const char* name;
        // The title of the innermost group box around the control, empty where no box holds it:
        // the OK button lies at y 10-24, below the bottom of "Outer" at 50.
        const char* description;
        const char* why;
    } cases[] = {
        {kTouching, "Hour", "Outer", "the label's bottom edge touches the spin button's top"},
        {kNearer, "Minute", "Outer", "of two labels above, the nearer"},
        {kReachingUp, "Sound", "Outer", "the label reaches a unit down into the control"},
        {kLeftLabelled, "Name", "Outer",
         "the labels above belong to the spin button between; the one on the left on the same row"},
        {kInner, "Day", "Inner", "the innermost group box"},
        {kUnlabelled, "", "Inner", "no label above or on the left: no name of another's"},
        {kBlocked, "", "", "the label above belongs to the spin button between"},
        {kCheckBox, "Remember", "Outer", "a check box keeps its own text"},
        {kButton, "OK", "", "a push button keeps its own text, not the static above it"},
    };
    // One opening serves all the cases, because reading a name changes nothing in the dialog.
    open(kLabelsDialog, [&](OpenWindow& w) {
        for (const Case& c : cases) {
            EXPECT_EQ(accessibleText(w.control(c.id), QAccessible::Name), c.name) << c.why;
            EXPECT_EQ(accessibleText(w.control(c.id), QAccessible::Description), c.description) << c.why;
        }
    });
}

// Changes the statics after the dialog is up, so names worked out once at creation and then kept
// would fail here.
TEST_F(DialogNames, NamesFollowTheStaticsWhenTheProgramChangesThem)
{
    open(kLabelsDialog, [&](OpenWindow& w) {
        WinSetDlgItemText(w.dialog(), kHourLabel, "Hours");
        WinSetDlgItemText(w.dialog(), kOuterGroup, "Deadline");
        EXPECT_EQ(accessibleText(w.control(kTouching), QAccessible::Name), "Hours");
        EXPECT_EQ(accessibleText(w.control(kTouching), QAccessible::Description), "Deadline");
        // "Inner" lies within "Outer", yet renaming the outer box must not reach a control that
        // belongs to the inner one.
        EXPECT_EQ(accessibleText(w.control(kInner), QAccessible::Description), "Inner") << "another group";
    });
}

// In the untitled dialog the OK button and the group box "Frame" both come before "Welcome
// aboard", so taking the first control's text, or the first static's, would give the wrong name.
TEST_F(DialogNames, ADialogGoesByItsTitleOrElseItsFirstText)
{
    struct Case {
        ULONG id;
        const char* name;
        const char* why;
    } cases[] = {
        {kLabelsDialog, "Labels", "its title"},
        {kUntitledDialog, "Welcome aboard", "no title: the first text, not a button's or a group box's"},
    };
    // Every case opens a dialog of its own. The lambda may hold c by reference because open()
    // returns after the dialog has closed.
    for (const Case& c : cases)
        open(c.id, [&](OpenWindow& w) { EXPECT_EQ(accessibleText(w.widget(), QAccessible::Name), c.name) << c.why; });

    // The title changes twice within one opening: setting it overrides the static text, and
    // emptying it brings the static text back.
    open(kUntitledDialog, [&](OpenWindow& w) {
        WinSetWindowText(w.dialog(), "Greeting");
        EXPECT_EQ(accessibleText(w.widget(), QAccessible::Name), "Greeting") << "a title given later";
        WinSetWindowText(w.dialog(), "");
        EXPECT_EQ(accessibleText(w.widget(), QAccessible::Name), "Welcome aboard") << "the title taken away";
    });
}

// ------------------------------------------------------- painted lists

// What the test's client paints: per line, strings at x positions, and a
// box around one line (or around all of them).
struct Piece {
    // Pixels from the client's left edge. The height is not given here, as it follows from the
    // index of the line.
    LONG x;
    const char* text;
};
// When both boxed and boxAll are set, paintingProc draws the one box around all the lines.
struct Picture {
    std::vector<std::vector<Piece>> lines;
    // Counted from 0 at the top; a negative number means no box.
    int boxed = -1;       // the line with a box around it
    LONG boxControl = DRO_OUTLINE;
    bool boxAll = false;  // one box around every line
};

// Shared by the tests and paintingProc, which is called with window messages and has no other way
// to be told what to draw. A change here shows only after the next paint.
Picture& picture()
{
    static Picture p;
    return p;
}

// Paints the picture with lines as tall as the font's baseline extent, from
// the top down.
MRESULT paintingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != WM_PAINT)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    // Everything drawn has to come between this call and WinEndPaint, which uses the same
    // presentation space.
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    FONTMETRICS m{};
    // SetUp takes lineHeight_ from the same metric, so the rows the tests work out match the rows
    // painted here.
    GpiQueryFontMetrics(hps, sizeof m, &m);
    const QWidget* widget = platform::qt::peerWidget(hwnd);
    const LONG h = widget->height(), width = widget->width(), ext = m.lMaxBaselineExt;
    GpiErase(hps);
    const Picture& p = picture();
    for (std::size_t k = 0; k < p.lines.size(); ++k) {
        for (const Piece& piece : p.lines[k]) {
            POINTL at{piece.x, h - ext * static_cast<LONG>(k + 1) + m.lMaxDescender};
            GpiCharStringAt(hps, &at, static_cast<LONG>(std::strlen(piece.text)), piece.text);
        }
    }
    if (p.boxed >= 0 || p.boxAll) {
        // The box spans the lines from top up to, but not including, bottom: boxed 1 gives 1 and
        // 2, and boxAll over three lines gives 0 and 3.
        const LONG top = p.boxAll ? 0 : p.boxed, bottom = p.boxAll ? static_cast<LONG>(p.lines.size()) : p.boxed + 1;
        POINTL from{2, h - ext * bottom};
        GpiMove(hps, &from);
        POINTL to{width - 3, h - ext * top - 1};
        GpiBox(hps, p.boxControl, &to, 0, 0);
    }
    WinEndPaint(hps);
    return MRVOID;
}

// Shows a real frame whose client is drawn by paintingProc, then reads the accessible list of that
// client. A test sets picture(), has it painted through setClientHeight() or repaint(), and only
// then looks at items().
class PaintedList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The picture is static and outlives a test, so it is emptied before the window is created
        // and can paint.
        picture() = Picture{};
        hab_ = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(hab_, 0);
        WinRegisterClass(hab_, "PaintedList", paintingProc, CS_SIZEREDRAW, 0);
        ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_VERTSCROLL;
        frame_ = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "PaintedList", "Painted", 0, NULLHANDLE, 0,
                                    &client_);
        ASSERT_NE(client(), nullptr);
        // Painting needs a window that is really on the screen; until then the client may have
        // drawn nothing to list.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frameWidget()));
        HPS hps = WinGetPS(client_);
        FONTMETRICS m{};
        GpiQueryFontMetrics(hps, sizeof m, &m);
        WinReleasePS(hps);
        lineHeight_ = m.lMaxBaselineExt;
    }
    void TearDown() override
    {
        // Windows go first, then the queue that serves them, then the anchor block both were made
        // under.
        WinDestroyWindow(frame_);
        WinDestroyMsgQueue(hmq_);
        WinTerminate(hab_);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget* frameWidget() const { return platform::qt::peerWidget(frame_); }
    QWidget* client() const { return platform::qt::peerWidget(client_); }
    // Asked for afresh on every call; the interface belongs to the toolkit and is not deleted
    // here.
    QAccessibleInterface* list() const { return QAccessible::queryAccessibleInterface(client()); }

    // Makes the client `height` pixels high and lets it paint.
    void setClientHeight(int height)
    {
        // Only the frame can be sized directly, so the difference is applied to it. A frame of 300
        // around a client of 260, asked for 100, becomes 300 - 260 + 100 = 140, and the title bar
        // and borders keep their 40.
        frameWidget()->resize(frameWidget()->width(), frameWidget()->height() - client()->height() + height);
        repaint();
        // The tests place rows by this height, so a size that was not granted would make their
        // later failures misleading.
        ASSERT_EQ(client()->height(), height);
    }

    // Has the client painted again, as after the program invalidated it.
    void repaint()
    {
        // Invalidates the whole client, lets the pending events run, then paints at once, so that
        // the list is up to date when this returns.
        WinInvalidateRect(client_, nullptr, FALSE);
        QApplication::processEvents();
        client()->repaint();
    }

    // The items as a screen reader reads them: "text" or "text [selected]".
    std::vector<std::string> items() const
    {
        std::vector<std::string> out;
        QAccessibleInterface* l = list();
        for (int i = 0; i < l->childCount(); ++i) {
            QAccessibleInterface* item = l->child(i);
            out.push_back(item->text(QAccessible::Name).toStdString() + (item->state().selected ? " [selected]" : ""));
        }
        return out;
    }

    HAB hab_ = NULLHANDLE;
    HMQ hmq_ = NULLHANDLE;
    HWND frame_ = NULLHANDLE;
    HWND client_ = NULLHANDLE;
    int lineHeight_ = 0;
};

using Items = std::vector<std::string>;

TEST_F(PaintedList, ItemsAreTheLinesShownInReadingOrder)
{
    picture().lines = {
        {{200, "Message"}, {0, "[01/02/96 "}, {60, " 09:00:00"}}, // drawn out of order
        {{0, "Only"}, {100, ""}, {150, "   "}},                    // the empty strings add nothing
        {},                                                        // a blank line is no item
        {{0, "Fourth"}, {5000, "beyond the right edge"}},
        {{0, "Fifth"}},
        {{0, "Half shown"}},
        {{0, "Below the client"}},
    };
    setClientHeight(5 * lineHeight_ + lineHeight_ / 2);
    QAccessibleInterface* l = list();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->role(), QAccessible::List);
    EXPECT_EQ(l->text(QAccessible::Name).toStdString(), "Painted") << "an unnamed list goes by its window's title";
    // Pieces are ordered by x (0, 60, 200), trimmed of blanks and joined with ", ", whatever order
    // they were painted in.
    EXPECT_EQ(items(), (Items{"[01/02/96, 09:00:00, Message", "Only", "Fourth", "Fifth", "Half shown"}));

    // Each item stands where its line is, and is found there again.
    const int rows[] = {0, 1, 3, 4, 5};
    for (int i = 0; i < l->childCount(); ++i) {
        QAccessibleInterface* item = l->child(i);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->parent(), l);
        EXPECT_EQ(l->indexOfChild(item), i);
        // The toolkit's y axis points down from the top, so the line number times the height gives
        // the top edge with no flip.
        const QRect line(client()->mapToGlobal(QPoint(0, rows[i] * lineHeight_)),
                         QSize(client()->width(), lineHeight_));
        EXPECT_TRUE(line.intersects(item->rect()) && line.contains(item->rect().center())) << "item " << i;
        // Looking up the point on the screen must lead back to the very same interface, not to an
        // equal one.
        EXPECT_EQ(l->childAt(item->rect().center().x(), item->rect().center().y()), item) << "item " << i;
    }
}

TEST_F(PaintedList, TheBoxedLineIsSelected)
{
    struct Case {
        int boxed;
        LONG control;
        bool boxAll;
        Items expected;
        const char* why;
    } cases[] = {
        {-1, DRO_OUTLINE, false, {"A", "B", "C"}, "no box, no selection"},
        {1, DRO_OUTLINE, false, {"A", "B [selected]", "C"}, "an outline around the line"},
        {2, DRO_OUTLINEFILL, false, {"A", "B", "C [selected]"}, "a filled box"},
        {-1, DRO_OUTLINE, true, {"A", "B", "C"}, "a frame around every line selects none"},
    };
    // Four rows for three lines, so every line is fully visible.
    setClientHeight(4 * lineHeight_);
    for (const Case& c : cases) {
        // Replaces the whole picture, so no box is left over from the case before.
        picture() = Picture{{{{0, "A"}}, {{0, "B"}}, {{0, "C"}}}, c.boxed, c.control, c.boxAll};
        repaint();
        EXPECT_EQ(items(), c.expected) << c.why;
    }
}

TEST_F(PaintedList, ItemsFollowWhatTheClientPaintsNext)
{
    picture().lines = {{{0, "One"}}, {{0, "Two"}}, {{0, "Three"}}};
    setClientHeight(4 * lineHeight_);
    ASSERT_EQ(items(), (Items{"One", "Two", "Three"}));
    // The id of "Three" as the third item. The next picture has two lines, so that position
    // disappears even though its text lives on.
    const QAccessible::Id last = QAccessible::uniqueId(list()->child(2));

    picture().lines = {{{0, "Two"}}, {{0, "Three"}}};
    picture().boxed = 0;
    // The picture has already changed, but the list answers from the last paint and not from the
    // program's data.
    EXPECT_EQ(items(), (Items{"One", "Two", "Three"})) << "nothing new was painted";
    repaint();
    EXPECT_EQ(items(), (Items{"Two [selected]", "Three"})) << "scrolled and selected";
    // A client that kept the id gets null back, not an interface to a line that is no longer
    // there.
    EXPECT_EQ(QAccessible::accessibleInterface(last), nullptr) << "the item of the line gone went with it";

    picture().lines.push_back({{0, "Four"}});
    picture().boxed = -1;
    repaint();
    EXPECT_EQ(items(), (Items{"Two", "Three", "Four"}));
}

// Checks the record behind the list directly, in the toolkit's coordinates, with y pointing down.
TEST_F(PaintedList, ARecordingNotesEachStringWhereItStands)
{
    picture().lines = {{{7, "Hello"}}};
    setClientHeight(4 * lineHeight_);
    const platform::qt::PaintRecord record = platform::qt::recordPaint(client_);
    ASSERT_EQ(record.texts.size(), 1u);
    const QFontMetrics metrics(client()->font());
    EXPECT_EQ(record.texts[0].text, QStringLiteral("Hello"));
    // The same baseline as paintingProc's, measured from the top: with a line height of 16 and a
    // descent of 4 it is 12.
    EXPECT_EQ(record.texts[0].baseline, QPoint(7, lineHeight_ - metrics.descent()));
    // As wide as the string's advance and as high as the whole line, starting at the top of the
    // row.
    EXPECT_EQ(record.texts[0].bounds, QRect(7, 0, metrics.horizontalAdvance(QStringLiteral("Hello")), lineHeight_));
    EXPECT_TRUE(record.boxes.empty());
    EXPECT_TRUE(platform::qt::recordPaint(HWND_DESKTOP).texts.empty()) << "a window without a peer";
}

} // namespace
