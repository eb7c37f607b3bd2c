// SPDX-License-Identifier: MIT
// Context help through the desktop driver, offscreen: F1 on the main
// window's menu bar and pull-downs, F1 in dialogs with and without a Help
// button (the program's four dialogs and test dialogs), and F1 with no help
// instance. The program's menu, dialog templates and help tables are used.
#include "platform_qt/scripted_user.h"

#include "dialogs/dialogs.h"
#include "events/event.h"
#include "events/options.h"
#include "platform/help/help_format.h"
#include "platform/pm_ctl.h"
#include "platform/pm_help.h"
#include "platform/pm_win.h"
#include "platform/qt/qt_driver.h"
#include "platform/resources.h"
#include "resources/program_resources.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#define QTEST_QPA_MOUSE_HANDLING
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using platform::DialogControl;
using platform::DialogTemplate;
using platform::HelpSubtable;
using platform::HelpSubtableEntry;
using platform::HelpTable;
using platform::HelpTableEntry;
using twtest::OpenWindow;
using twtest::ScriptedUser;

// visibleHelpWindow recognises the help window by this title, so the text must not be shared by
// another window of the tests.
char kTitle[] = "TickWise Help Window";
// SetUp writes the library under this same name; if the two differ, the instance starts without
// its library and start() fails on the return code.
char kLibraryName[] = "TICKWISE.HLP";
constexpr const char* kClientClass = "ContextHelpClient";

// FCF_MENU makes the frame load its menu bar from the resource id passed at creation, which is how
// the tests get the program's own menu.
constexpr ULONG kFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU;

// Every panel the program's help tables and dialogs name.
platform::help::Library panelLibrary()
{
    // The panels share one text because these tests tell them apart by number, through shownPanel.
    // A test that expects a new panel needs its number in this list.
    platform::help::Library library;
    for (ULONG n : {16u, 32u, 48u, 64u, 80u, 2000u, 3140u, 3200u, 3300u})
        library.panels.push_back(platform::help::Panel{
            n, "Panel " + std::to_string(n), {{platform::help::Block::Kind::Paragraph, "Text."}}});
    return library;
}

// Test dialogs: what makes a button the Help button, and dialogs without one.
constexpr ULONG kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr ULONG kEntryStyle = WS_VISIBLE | WS_TABSTOP | ES_MARGIN;
// The same id serves the real Help buttons and the "Helper" button below, so a test that passes
// cannot owe it to the id.
constexpr USHORT kHelpId = 901;

// The entry field comes first and so takes the focus. F1 is then pressed in a control that is not
// the Help button, and the tilde of the mnemonic must not spoil the match on the text.
constexpr DialogControl kTildeHelp[] = {
    {WC_ENTRYFIELD, kEntryStyle, "", 544, 10, 40, 80, 8},
    {WC_BUTTON, kPush | BS_DEFAULT, "OK", DID_OK, 10, 5, 40, 14},
    {WC_BUTTON, kPush, "~Help", kHelpId, 60, 5, 40, 14},
};
// The text "?" says nothing about help, so the BS_HELP style alone has to mark this button.
constexpr DialogControl kStyleHelp[] = {
    {WC_BUTTON, kPush | BS_DEFAULT, "OK", DID_OK, 10, 5, 40, 14},
    {WC_BUTTON, kPush | BS_HELP, "?", kHelpId, 60, 5, 40, 14},
};
// A disabled Help button still counts as the dialog's Help button: F1 does nothing, and does not
// fall back to a panel from the help table.
constexpr DialogControl kDisabledHelp[] = {
    {WC_BUTTON, kPush | BS_DEFAULT, "OK", DID_OK, 10, 5, 40, 14},
    {WC_BUTTON, kPush | WS_DISABLED, "Help", kHelpId, 60, 5, 40, 14},
};
// "Helper" begins with "Help" but is not equal to it, so the dialog counts as having no Help
// button.
constexpr DialogControl kNoHelp[] = {
    {WC_BUTTON, kPush | BS_DEFAULT, "OK", DID_OK, 10, 5, 40, 14},
    {WC_BUTTON, kPush, "Helper", kHelpId, 60, 5, 40, 14},
};

// SetUp puts these templates in one list with the program's own, so the ids must stay clear of the
// program's dialog ids.
constexpr ULONG kTildeHelpDialog = 2100, kStyleHelpDialog = 2101, kDisabledHelpDialog = 2102,
                kNoHelpDialog = 2103, kEntryTwoDialog = 2104;

// The second value is the dialog's window id, which F1 looks up in the help table when there is no
// Help button. No entry has 900, so the table's fallback applies; 2 has an entry. The last two
// dialogs share their controls, so the id alone makes the difference between panel 80 and panel
// 64.
constexpr DialogTemplate kTestDialogs[] = {
    {kTildeHelpDialog, 900, "Tilde", WS_VISIBLE | FS_DLGBORDER, FCF_TITLEBAR, 10, 10, 120, 60, kTildeHelp},
    {kStyleHelpDialog, 900, "Style", WS_VISIBLE | FS_DLGBORDER, FCF_TITLEBAR, 10, 10, 120, 60, kStyleHelp},
    {kDisabledHelpDialog, 900, "Disabled", WS_VISIBLE | FS_DLGBORDER, FCF_TITLEBAR, 10, 10, 120, 60,
     kDisabledHelp},
    {kNoHelpDialog, 900, "None", WS_VISIBLE | FS_DLGBORDER, FCF_TITLEBAR, 10, 10, 120, 60, kNoHelp},
    {kEntryTwoDialog, 2, "Two", WS_VISIBLE | FS_DLGBORDER, FCF_TITLEBAR, 10, 10, 120, 60, kNoHelp},
};

// The commands a test dialog procedure was sent, with their sources.
std::vector<std::pair<USHORT, USHORT>>& commandsSeen()
{
    // A window procedure is a plain function with no way to the fixture, so the record is shared
    // static state. It outlives a test, hence the clearing in SetUp and before each dialog whose
    // commands are checked.
    static std::vector<std::pair<USHORT, USHORT>> seen;
    return seen;
}

MRESULT recordingDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND) {
        // The low half of mp1 is the command id and the low half of mp2 its source, for example
        // 901 with CMDSRC_PUSHBUTTON. The message is not passed on, because the usual default for
        // WM_COMMAND is to dismiss the dialog, and the tests want to look at it while it is open.
        commandsSeen().emplace_back(SHORT1FROMMP(mp1), SHORT1FROMMP(mp2));
        return MRVOID;
    }
    return WinDefDlgProc(dialog, msg, mp1, mp2);
}

MRESULT plainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

QWidget* visibleHelpWindow()
{
    // Visibility is part of the test because a closed help window may live on as a hidden widget,
    // which must count as no window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromUtf8(kTitle))
            return w;
    return nullptr;
}

// The panel the help window shows; 0 when it is not on screen.
qulonglong shownPanel()
{
    QWidget* window = visibleHelpWindow();
    // The window carries its panel number as a dynamic property. An unset property converts to 0,
    // the same answer as for no window.
    return window ? window->property("tickwisePanel").toULongLong() : 0;
}

void closeHelpWindow()
{
    if (QWidget* window = visibleHelpWindow())
        window->close();
}

void settle()
{
    // Handling one batch of events can post further ones, as when a popup closes and activation
    // moves, so a single round could stop halfway.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// F1 in the dialog once it is the active window. (A dialog counts as
// active while its owner's window still has the focus, so waiting for the
// dialog itself is not enough.)
void pressF1In(OpenWindow& w)
{
    // A timeout is reported but does not end the step: the key is still sent and the caller goes
    // on to dismiss the dialog, which lets WinDlgBox return.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == w.widget(); }, 2000))
        << w.describe() << " never became the active window";
    w.pressKey(Qt::Key_F1);
}

void closePopups()
{
    // Closing one popup can bring the one beneath it to the front, so this repeats until none is
    // left. The limit of 16 keeps a popup that refuses to close from hanging the test run.
    for (int guard = 0; QApplication::activePopupWidget() != nullptr && guard < 16; ++guard)
        QApplication::activePopupWidget()->close();
}

// The program's main window with its menu bar, and a help instance made
// from the program's help table (or a test table in its place), associated
// with the frame on start().
class ContextHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hab_ = WinInitialize(0);
        const platform::ModuleResources& program = tw::resources::programResources();
        // The fixture works on its own copy of the resource description, so a test can swap
        // dialogs or help tables without touching the program's.
        resources_ = program;
        dialogs_.assign(program.dialogs.begin(), program.dialogs.end());
        dialogs_.insert(dialogs_.end(), std::begin(kTestDialogs), std::end(kTestDialogs));
        // The list lives in a member because it has to stay in place for as long as the resources
        // are in use.
        resources_.dialogs = dialogs_;
        // The layer is given the address of the member, so the helpers that later replace
        // resources_.helpTables take effect without another call.
        platform::setModuleResources(&resources_);
        previous_ = std::filesystem::current_path();
        // The instance is given a bare library name, and the current directory is searched for it,
        // so this must come before start().
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        twtest::writeFile(dir_.file("TICKWISE.HLP"), platform::help::formatLibrary(panelLibrary()));
        commandsSeen().clear();
    }

    void TearDown() override
    {
        // The order matters. Popups go first, then the dialogs give up the instance handle before
        // the instance is destroyed, and the frame follows. The resources are withdrawn last,
        // while the members they point to still exist.
        closePopups();
        tw::setDialogHelpInstance(NULLHANDLE);
        if (instance_ != NULLHANDLE)
            WinDestroyHelpInstance(instance_);
        if (frame_ != NULLHANDLE)
            WinDestroyWindow(frame_);
        // processEvents alone leaves deferred deletions waiting when no event loop is running, so
        // they are sent by type. Otherwise widgets of this test could still be around in the next
        // one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        platform::setModuleResources(nullptr);
        // The process has to be out of the scratch directory before dir_ is destroyed with the
        // fixture.
        ASSERT_EQ(chdir(previous_.c_str()), 0);
    }

    // Opens the main window; with `withHelp`, creates the help instance and
    // associates it, as start-up does in edit mode.
    void start(bool withHelp = true)
    {
        if (withHelp) {
            HELPINIT init{};
            init.cb = sizeof(HELPINIT);
            // The table is looked up in the module resources when the instance is created, so a
            // test that wants another table must replace it before start().
            init.phtHelpTable = PHELPTABLEFROMID(tw::resources::kHelpTable);
            init.pszHelpWindowTitle = kTitle;
            init.pszHelpLibraryName = kLibraryName;
            instance_ = WinCreateHelpInstance(hab_, &init);
            // Both checks are needed: a library that cannot be read still gives a valid handle,
            // and just ulReturnCode tells of it.
            ASSERT_NE(instance_, NULLHANDLE);
            ASSERT_EQ(init.ulReturnCode, 0u);
            // The program's dialogs have their own path to help, apart from the association with
            // the frame below, so they need the handle too.
            tw::setDialogHelpInstance(instance_);
        }
        // One test calls start() several times, so the same class can be registered again with the
        // same procedure.
        WinRegisterClass(hab_, kClientClass, plainProc, 0, 0);
        ULONG flags = kFrameFlags;
        frame_ = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, kClientClass, "TickWise", 0, NULLHANDLE,
                                    tw::resources::kMainWindowResources, &client_);
        ASSERT_NE(frame_, NULLHANDLE);
        if (withHelp) {
            ASSERT_TRUE(WinAssociateHelpInstance(instance_, frame_));
        }
        // Keys and activation checks depend on the frame being the active window, so start() does
        // not finish until it is.
        ASSERT_TRUE(activateFrame());
    }

    bool activateFrame()
    {
        QWidget* widget = platform::qt::peerWidget(frame_);
        widget->activateWindow();
        return QTest::qWaitForWindowActive(widget, 5000);
    }

    // Looked up on each call rather than kept, because a test may destroy the frame and make
    // another.
    QMenuBar* bar() const { return platform::qt::peerWidget(frame_)->findChild<QMenuBar*>(); }

    QAction* barAction(const QString& text) const
    {
        // The texts are compared in Qt's form, with & before the mnemonic, as in "&Edit"; null
        // means no item has exactly that text.
        for (QAction* action : bar()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    // The pointer over the Help item at the bar's right end.
    void pointAtHelp() const
    {
        for (QAction* action : bar()->actions())
            if (action->text() == QStringLiteral("&Help")) {
                // Moving the pointer over an item highlights it without opening its pull-down,
                // which is the state F1 is tested in.
                QTest::mouseMove(bar(), bar()->actionGeometry(action).center());
                return;
            }
        ADD_FAILURE() << "the menu bar has no Help item";
    }

    QToolButton* systemMenuButton() const
    {
        // The system menu is a button in the bar's corner and not one of its actions, so barAction
        // cannot find it.
        return qobject_cast<QToolButton*>(bar()->cornerWidget(Qt::TopLeftCorner));
    }

    // Taking the pointer off the bar clears the highlight. Left there, it would make the next F1
    // show that item's panel.
    void pointAtClient() { QTest::mouseMove(platform::qt::peerWidget(client_), QPoint(20, 20)); }

    // F1 where the keyboard is: the open pull-down, else the main window.
    void pressF1()
    {
        // An open popup has the keyboard, so the key must go to it. Without one it goes to the
        // focus widget, or to the frame when nothing has the focus.
        QWidget* target = QApplication::activePopupWidget();
        if (target == nullptr)
            target = QApplication::focusWidget() ? QApplication::focusWidget() : platform::qt::peerWidget(frame_);
        QTest::keyClick(target, Qt::Key_F1);
        settle();
    }

    // Replaces the help table with one whose first entry's extended help
    // (2000) differs from every menu bar item's panel.
    void useDistinctExtendedHelp()
    {
        // These arrays are static because resources_ goes on referring to them after the function
        // returns.
        static constexpr HelpTableEntry entries[] = {{2, tw::resources::kHelpSubtable, 2000},
                                                     {80, tw::resources::kHelpSubtable, 80}};
        static constexpr HelpTable tables[] = {{tw::resources::kHelpTable, entries, tw::resources::kCmdAbout}};
        resources_.helpTables = tables;
    }

    // Replaces the help table with one of three entries that serves
    // dialogs without a Help button by the entry for `dialogWindowId`.
    void useDialogEntry(USHORT dialogWindowId)
    {
        // Each entry has a different panel, so the number shown tells which entry was used: 64 for
        // the first, 80 for window 80, 2000 for window 90.
        static constexpr HelpTableEntry entries[] = {{2, tw::resources::kHelpSubtable, 64},
                                                     {80, tw::resources::kHelpSubtable, 80},
                                                     {90, tw::resources::kHelpSubtable, 2000}};
        // The id changes from case to case, so the table is held in a member and not in a static
        // constant like its entries.
        tables_[0] = HelpTable{tw::resources::kHelpTable, entries, dialogWindowId};
        resources_.helpTables = tables_;
    }

    HAB hab_ = NULLHANDLE;
    platform::ModuleResources resources_;
    // Storage for the table made by useDialogEntry; it must last as long as resources_ refers to
    // it.
    HelpTable tables_[1] = {};
    std::vector<DialogTemplate> dialogs_;
    twtest::TempDir dir_;
    std::filesystem::path previous_;
    // NULLHANDLE here and in frame_ tells TearDown there is nothing to destroy. A test that
    // destroys either one itself has to reset it.
    HWND instance_ = NULLHANDLE;
    HWND frame_ = NULLHANDLE;
    HWND client_ = NULLHANDLE;
};

TEST_F(ContextHelpTest, F1OnAnOpenPullDownOrAHighlightedMenuBarItemShowsThatItemsPanel)
{
    start();
    struct Case {
        const char* why;
        // Brings the menu into the state under test; the F1 that follows is the same for all
        // cases.
        std::function<void()> reach;
        qulonglong panel;
    };
    const Case cases[] = {
        {"the File pull-down opened with Alt+F",
         [this] { QTest::keyClick(platform::qt::peerWidget(frame_), Qt::Key_F, Qt::AltModifier); },
         16},
        {"the Edit pull-down opened with a click",
         [this] {
             QTest::mouseClick(bar(), Qt::LeftButton, {}, bar()->actionGeometry(barAction("&Edit")).center());
         },
         32},
        {"Options under the pointer",
         [this] {
             QTest::mouseMove(bar(), bar()->actionGeometry(barAction("&Options")).center());
         },
         48},
        {"Options reached with the arrow keys from the File pull-down",
         [this] {
             QTest::keyClick(platform::qt::peerWidget(frame_), Qt::Key_F, Qt::AltModifier);
             settle();
             // Two steps to the right lead from File over Edit to Options, that is from panel 16
             // past 32 to 48. The loop ends early if the pull-down has gone, so no key is sent to
             // a null popup.
             for (int i = 0; i < 2 && QApplication::activePopupWidget() != nullptr; ++i) {
                 QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
                 settle();
             }
         },
         48},
        {"Help, at the bar's right end, under the pointer",
         [this] { pointAtHelp(); }, 64},
    };
    for (const Case& c : cases) {
        // The help window of the previous case took the activation, so the frame has to win it
        // back before keys are sent.
        ASSERT_TRUE(activateFrame()) << c.why;
        c.reach();
        settle();
        // Noted before F1, because F1 itself closes the pull-down; the hover cases have none to
        // check.
        const bool pullDown = QApplication::activePopupWidget() != nullptr;
        pressF1();
        EXPECT_EQ(shownPanel(), c.panel) << c.why;
        if (pullDown) {
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.why << ": the pull-down closes";
        }
        // A highlight that stays behind would turn a later F1 in the client area into help for
        // that menu item.
        EXPECT_EQ(bar()->activeAction(), nullptr) << c.why << ": no highlight is left for later";
        closePopups();
        closeHelpWindow();
        pointAtClient();
        settle();
    }
}

TEST_F(ContextHelpTest, F1ElsewhereInTheMainWindowShowsItsExtendedHelp)
{
    useDistinctExtendedHelp();
    start();
    pointAtClient();
    pressF1();
    EXPECT_EQ(shownPanel(), 2000u) << "no menu bar item highlighted";
    QWidget* help = visibleHelpWindow();
    ASSERT_NE(help, nullptr);
    // The help window must really have become active first, or the check that closing it returns
    // the keyboard would pass without anything having moved.
    ASSERT_TRUE(QTest::qWaitFor([help] { return QApplication::activeWindow() == help; }, 2000));
    help->close(); // the close box
    settle();
    QWidget* frame = platform::qt::peerWidget(frame_);
    EXPECT_TRUE(QTest::qWaitFor([frame] { return QApplication::activeWindow() == frame; }, 2000))
        << "closing the help window gives the keyboard back to the main window";

    // The system menu's pull-down runs its own loop; F1 comes from inside.
    ASSERT_TRUE(activateFrame());
    bool sawPopup = false;
    // showMenu() does not return until the menu closes, so the key is sent from a timer that fires
    // inside the menu's own loop. sawPopup proves that the menu was up at that moment.
    QTimer::singleShot(0, [&] {
        sawPopup = QApplication::activePopupWidget() != nullptr;
        pressF1();
    });
    QTimer::singleShot(3000, [] { closePopups(); }); // should F1 leave it open
    systemMenuButton()->showMenu();
    EXPECT_TRUE(sawPopup);
    EXPECT_EQ(shownPanel(), 2000u) << "the system menu has no panel of its own";
    closeHelpWindow();

    ASSERT_TRUE(activateFrame());
    // The same table gives 64 here and 2000 above, so the item's own panel is seen to come before
    // the extended help.
    pointAtHelp();
    pressF1();
    EXPECT_EQ(shownPanel(), 64u) << "the Help item has its own panel";
}

// The program's four dialogs: F1 shows what their Help buttons show, and
// About, which has none, shows the About panel and stays open.
TEST_F(ContextHelpTest, F1InTheProgramsDialogsShowsTheirHelp)
{
    start();
    // The two records stand outside the loop because the dialogs work on them by address for as
    // long as they are open.
    tw::Event event;
    tw::Options options;
    struct Case {
        const char* why;
        PFNWP procedure;
        ULONG templateId;
        void* data;
        qulonglong panel;
    };
    const Case cases[] = {
        {"Edit, with the focus in a spin button", tw::EDITDLGPROC, tw::kEditDialog, &event, 3200},
        {"Options", tw::OPTIONSDLGPROC, tw::kOptionsDialog, &options, 3300},
        {"save confirmation", tw::FILEDLGPROC, tw::kSaveDialog, nullptr, 3140},
        {"About, which has no Help button", tw::ABOUTDLGPROC, tw::kAboutDialog, nullptr, 80},
    };
    for (const Case& c : cases) {
        ScriptedUser user;
        // WinDlgBox blocks until the dialog ends, so the user's step is queued first and runs
        // while the box waits.
        user.then([&c](OpenWindow& w) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == w.widget(); }, 2000));
            // Read after activation, when the dialog's own control has the focus, and compared
            // again once the help window has closed.
            QWidget* focused = QApplication::focusWidget();
            EXPECT_NE(focused, nullptr) << c.why;
            pressF1In(w);
            EXPECT_EQ(shownPanel(), c.panel) << c.why;
            EXPECT_TRUE(w.isOpen()) << c.why << ": the dialog stays open";
            // The help window can be read and closed while the dialog waits,
            // and the keyboard then goes back where it was.
            if (QWidget* help = visibleHelpWindow()) {
                EXPECT_TRUE(QTest::qWaitFor([help] { return QApplication::activeWindow() == help; }, 2000))
                    << c.why << ": the help window takes the keyboard";
                // Esc goes to the help window. The dialog beneath must not take it as its own
                // cancel, which the later isOpen() check confirms.
                QTest::keyClick(help, Qt::Key_Escape);
                settle();
                EXPECT_EQ(visibleHelpWindow(), nullptr) << c.why << ": Esc closes the help window";
                QWidget* dialog = w.widget();
                EXPECT_TRUE(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 2000))
                    << c.why << ": the dialog has the keyboard again";
                EXPECT_EQ(QApplication::focusWidget(), focused) << c.why << ": on the control that had it";
            }
            EXPECT_TRUE(w.isOpen()) << c.why;
            // 77 is a value of the test's own choosing; getting it back from WinDlgBox shows that
            // this call ended the dialog, not F1 or Esc.
            WinDismissDlg(w.dialog(), 77);
        });
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client_, c.procedure, NULLHANDLE, c.templateId, c.data), 77u) << c.why;
        closeHelpWindow();
    }
}

TEST_F(ContextHelpTest, F1InADialogPressesItsHelpButton)
{
    start();
    struct Case {
        const char* why;
        ULONG templateId;
        // A command comes together with panel 0: F1 merely presses the button, and
        // recordingDlgProc opens no help in answer to it.
        std::vector<std::pair<USHORT, USHORT>> commands; // what the procedure hears
        qulonglong panel;                                // what the help window shows
    };
    const Case cases[] = {
        {"a button reading ~Help, focus in an entry field", kTildeHelpDialog, {{kHelpId, CMDSRC_PUSHBUTTON}}, 0},
        {"a BS_HELP button, whatever its text", kStyleHelpDialog, {{kHelpId, CMDSRC_PUSHBUTTON}}, 0},
        {"a disabled Help button: nothing at all", kDisabledHelpDialog, {}, 0},
        {"no Help button: the About entry's panel", kNoHelpDialog, {}, 80},
        {"no Help button, the id of a table entry: its panel", kEntryTwoDialog, {}, 64},
    };
    for (const Case& c : cases) {
        // Commands of the previous dialog would otherwise be counted in this one.
        commandsSeen().clear();
        ScriptedUser user;
        user.then([&c](OpenWindow& w) {
            pressF1In(w);
            // Checked before WinDismissDlg, so what is recorded comes from F1 and not from the
            // closing of the dialog.
            EXPECT_EQ(commandsSeen(), c.commands) << c.why;
            EXPECT_EQ(shownPanel(), c.panel) << c.why;
            EXPECT_TRUE(w.isOpen()) << c.why;
            WinDismissDlg(w.dialog(), 1);
        });
        WinDlgBox(HWND_DESKTOP, client_, recordingDlgProc, NULLHANDLE, c.templateId, nullptr);
        closeHelpWindow();
    }
}

// Which entry serves a dialog without a Help button or an entry of its own
// is the help table's to say, not the layer's.
TEST_F(ContextHelpTest, F1InADialogWithoutAHelpButtonShowsTheEntryTheTableNames)
{
    struct Case {
        const char* why;
        USHORT dialogWindowId;
        qulonglong panel;
    };
    const Case cases[] = {
        {"the table names window 90", 90, 2000},
        {"the table names window 80", 80, 80},
        {"the table names none: its first entry", 0, 64},
        {"the table names a window it has no entry for: its first entry", 77, 64},
    };
    for (const Case& c : cases) {
        // The table has to be in place before start() creates the instance, which is why each case
        // builds a new instance and frame.
        useDialogEntry(c.dialogWindowId);
        start();
        ScriptedUser user;
        // The dialog's window id is 900, which no entry has, so the choice falls to the id the
        // table names: 90 leads to panel 2000, while 0 and 77 match no entry and give the first
        // one, 64.
        user.then([&c](OpenWindow& w) {
            pressF1In(w);
            EXPECT_EQ(shownPanel(), c.panel) << c.why;
            WinDismissDlg(w.dialog(), 1);
        });
        WinDlgBox(HWND_DESKTOP, client_, recordingDlgProc, NULLHANDLE, kNoHelpDialog, nullptr);
        closeHelpWindow();
        // Destroyed here so that the next start() begins afresh, and reset so that TearDown does
        // not destroy the same handles again.
        WinDestroyHelpInstance(instance_);
        instance_ = NULLHANDLE;
        WinDestroyWindow(frame_);
        frame_ = NULLHANDLE;
    }
}

TEST_F(ContextHelpTest, WithoutAHelpInstanceF1DoesNothing)
{
    start(false);
    QTest::keyClick(platform::qt::peerWidget(frame_), Qt::Key_F, Qt::AltModifier);
    settle();
    // The pull-down must really be open, or F1 would go to the main window and test the wrong
    // place.
    ASSERT_NE(QApplication::activePopupWidget(), nullptr) << "the File pull-down opened";
    pressF1();
    EXPECT_EQ(visibleHelpWindow(), nullptr) << "on the File pull-down";
    // With no instance F1 need not close the pull-down, so it is closed here before the main
    // window is tried.
    closePopups();
    ASSERT_TRUE(activateFrame());
    pressF1();
    EXPECT_EQ(visibleHelpWindow(), nullptr) << "in the main window";

    // One dialog has a Help button and one has none: without an instance F1 neither presses the
    // button nor falls back to a panel.
    for (ULONG templateId : {kTildeHelpDialog, kNoHelpDialog}) {
        commandsSeen().clear();
        ScriptedUser user;
        user.then([](OpenWindow& w) {
            pressF1In(w);
            WinDismissDlg(w.dialog(), 1);
        });
        WinDlgBox(HWND_DESKTOP, client_, recordingDlgProc, NULLHANDLE, templateId, nullptr);
        // Read after the box has ended, so a command that arrived late would be noticed as well.
        EXPECT_TRUE(commandsSeen().empty()) << "dialog " << templateId << ": no command";
        EXPECT_EQ(visibleHelpWindow(), nullptr) << "dialog " << templateId;
    }

    ScriptedUser user;
    user.then([](OpenWindow& w) {
        pressF1In(w);
        EXPECT_TRUE(w.isOpen()) << "About heard no command";
        EXPECT_EQ(visibleHelpWindow(), nullptr) << "About";
        w.pressEnter();
    });
    // The result 1 is DID_OK from Enter, so F1 had not already ended the dialog.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client_, tw::ABOUTDLGPROC, NULLHANDLE, tw::kAboutDialog, nullptr), 1u);
}

} // namespace
