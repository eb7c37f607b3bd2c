// SPDX-License-Identifier: MIT
// The help instance on the desktop, offscreen: what creation gives for
// each kind of record and library, the help window and its panels, F1 in
// an associated frame, and teardown.
#include "platform/help/help_format.h"
#include "platform/pm_help.h"
#include "platform/pm_win.h"
#include "platform/qt/qt_driver.h"
#include "platform/qt/qt_help.h"
#include "platform/resources.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextBrowser>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

using platform::help::Block;
using platform::help::Library;
using platform::help::Panel;

// An entry holds a window id, a subtable id and the panel for extended help. Window 80 gets panel
// 80; a window with no entry gets the first entry's panel, 64.
constexpr platform::HelpTableEntry kTableEntries[] = {{2, 2001, 64}, {80, 2001, 80}};
constexpr platform::HelpTable kTables[] = {{2000, kTableEntries}};
// The subtable's id 2001 exists but names no help table, which lets a test ask for a resource of
// the wrong kind.
constexpr platform::HelpSubtableEntry kSubtableEntries[] = {{16, 16}, {32, 32}, {48, 48}, {64, 64}};
constexpr platform::HelpSubtable kSubtables[] = {{2001, kSubtableEntries}};
// The lists are matched by position: the five left empty come before the help tables and
// subtables.
const platform::ModuleResources kResources{{}, {}, {}, {}, {}, kTables, kSubtables};

// The window is found by this title, so the frames made below carry a different one.
char kTitle[] = "TickWise Help Window";
char kLibraryName[] = "TICKWISE.HLP";

Library testLibrary()
{
    Library library;
    library.panels.push_back(Panel{64, "Help", {{Block::Kind::Paragraph, "Help opens the help window."}}});
    library.panels.push_back(Panel{80, "About TickWise", {{Block::Kind::Paragraph, "Name and version."}}});
    // This panel uses a paragraph, a heading and an item. The item contains <b> and & so that a
    // test can tell plain text from text read as markup.
    library.panels.push_back(Panel{2000,
                                   "TickWise Help",
                                   {{Block::Kind::Paragraph, "TickWise is a personal reminder program."},
                                    {Block::Kind::Heading, "Check mode"},
                                    {Block::Kind::Item, "Due events <b>alert</b> & sound."}}});
    return library;
}

HELPINIT helpInit()
{
    // Each caller gets its own record, because creation writes ulReturnCode into it and several
    // cases alter a field first.
    HELPINIT init{};
    init.cb = sizeof(HELPINIT);
    // The macro marks the number as a resource id. The bare number 2000 cast to a pointer is
    // refused, as one of the cases below shows.
    init.phtHelpTable = PHELPTABLEFROMID(2000);
    init.pszHelpWindowTitle = kTitle;
    init.fShowPanelId = CMIC_HIDE_PANEL_ID;
    init.pszHelpLibraryName = kLibraryName;
    return init;
}

// The top-level windows on screen with this title.
QList<QWidget*> visibleWindowsTitled(const QString& title)
{
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            found.append(w);
    return found;
}

QWidget* helpWindow()
{
    QList<QWidget*> windows = visibleWindowsTitled(QString::fromUtf8(kTitle));
    // Null also when two windows carry the title, so a second help window opened by mistake fails
    // the tests that expect one.
    return windows.size() == 1 ? windows.front() : nullptr;
}

QString shownText()
{
    QWidget* window = helpWindow();
    QTextBrowser* browser = window ? window->findChild<QTextBrowser*>() : nullptr;
    // With no window the text is an empty QString, so a comparison fails cleanly where a null
    // pointer would crash.
    return browser ? browser->toPlainText() : QString();
}

ULONG displayHelp(HWND instance, ULONG panel)
{
    // HM_RESOURCEID says that the first parameter is a panel number and not a name. The reply is 0
    // for success or an HMERR code.
    return LONGFROMMR(WinSendMsg(instance, HM_DISPLAY_HELP, MPFROMLONG(panel), MPFROM2SHORT(HM_RESOURCEID, 0)));
}

void flushDeletes()
{
    // Deferred deletions are sent by type because processEvents alone does not run them outside an
    // event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Runs each test in a scratch directory that is the current directory and
// holds a good library, with the test's help table as the program's own.
class QtHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hab_ = WinInitialize(0);
        platform::setModuleResources(&kResources);
        previous_ = std::filesystem::current_path();
        // Instances look for the library by a bare name, so the scratch directory has to be the
        // current one before any is created.
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        twtest::writeFile(dir_.file("TICKWISE.HLP"), platform::help::formatLibrary(testLibrary()));
    }
    void TearDown() override
    {
        // The instance goes first, then the deletions it has queued, and the resources are
        // withdrawn after both.
        if (instance_ != NULLHANDLE)
            WinDestroyHelpInstance(instance_);
        flushDeletes();
        platform::setModuleResources(nullptr);
        ASSERT_EQ(chdir(previous_.c_str()), 0);
    }

    // A good instance, kept for TearDown to destroy.
    HWND createGood()
    {
        // The record ends with this function while the instance lives on, so the tests that use it
        // also show that it does not depend on the record.
        HELPINIT init = helpInit();
        instance_ = WinCreateHelpInstance(hab_, &init);
        EXPECT_NE(instance_, NULLHANDLE);
        EXPECT_EQ(init.ulReturnCode, 0u);
        return instance_;
    }

    HAB hab_ = NULLHANDLE;
    twtest::TempDir dir_;
    std::filesystem::path previous_;
    HWND instance_ = NULLHANDLE;
};

TEST_F(QtHelpTest, CreationGivesNoInstanceWithoutARecordOrAHelpTable)
{
    EXPECT_EQ(WinCreateHelpInstance(hab_, nullptr), NULLHANDLE) << "no record";

    struct Case {
        const char* why;
        // The lambdas in the table capture nothing, so they convert to plain function pointers.
        void (*change)(HELPINIT&);
        ULONG returnCode; // what the record says afterwards
    };
    // A record with a size of 8 is refused with the code reading 0. The other cases have a
    // full-sized record and are told HMERR_NO_HELP_TABLE.
    const Case cases[] = {
        {"record size too small", [](HELPINIT& i) { i.cb = 8; }, 0},
        {"help table id that names a subtable", [](HELPINIT& i) { i.phtHelpTable = PHELPTABLEFROMID(2001); },
         HMERR_NO_HELP_TABLE},
        {"help table id of no resource", [](HELPINIT& i) { i.phtHelpTable = PHELPTABLEFROMID(1); },
         HMERR_NO_HELP_TABLE},
        {"help table not in resource form",
         [](HELPINIT& i) { i.phtHelpTable = reinterpret_cast<void*>(std::uintptr_t{2000}); }, HMERR_NO_HELP_TABLE},
        {"help table in another module", [](HELPINIT& i) { i.hmodHelpTableModule = 0x1234; }, HMERR_NO_HELP_TABLE},
    };
    for (const Case& c : cases) {
        HELPINIT init = helpInit();
        c.change(init);
        EXPECT_EQ(WinCreateHelpInstance(hab_, &init), NULLHANDLE) << c.why;
        EXPECT_EQ(init.ulReturnCode, c.returnCode) << c.why;
    }
    // The record is a good one this time, so the missing resources are the sole cause of the
    // refusal.
    platform::setModuleResources(nullptr);
    HELPINIT init = helpInit();
    EXPECT_EQ(WinCreateHelpInstance(hab_, &init), NULLHANDLE) << "the program has no resources at all";
}

TEST_F(QtHelpTest, CreationStatusTellsWhetherTheLibraryCanBeUsed)
{
    // The library is written in lower case here, and the capital one from SetUp is removed below,
    // so the first case can succeed through the lower-case name alone.
    twtest::writeFile(dir_.file("tickwise.hlp"), platform::help::formatLibrary(testLibrary()));
    std::string damaged = platform::help::formatLibrary(testLibrary());
    // One letter changes its case and the length stays the same, so the damage cannot be seen from
    // the file's size.
    damaged[damaged.find("reminder")] = 'R';
    twtest::writeFile(dir_.file("DAMAGED.HLP"), damaged);
    twtest::writeFile(dir_.file("CUT.HLP"), damaged.substr(0, damaged.size() / 2));
    // The length is given because the bytes include zeros; without it the string would end after
    // four bytes instead of seven.
    twtest::writeFile(dir_.file("FOREIGN.HLP"), std::string("HSP\x10\0\0\0", 7));
    std::filesystem::create_directory(dir_.file("FOLDER.HLP"));
    std::filesystem::remove(dir_.file("TICKWISE.HLP"));

    struct Case {
        const char* why;
        const char* name;
        ULONG expected;
    };
    const Case cases[] = {
        {"found under its lower-case name", "TICKWISE.HLP", 0},
        {"not found anywhere", "NO-SUCH-LIBRARY-8f3a.HLP", HMERR_OPEN_LIB},
        {"a folder is no library", "FOLDER.HLP", HMERR_OPEN_LIB},
        {"no name", nullptr, HMERR_OPEN_LIB},
        {"no name, empty", "", HMERR_OPEN_LIB},
        {"damaged", "DAMAGED.HLP", HMERR_READ_LIB},
        {"cut short", "CUT.HLP", HMERR_READ_LIB},
        {"some other program's file", "FOREIGN.HLP", HMERR_READ_LIB},
    };
    for (const Case& c : cases) {
        HELPINIT init = helpInit();
        // The copy gives the record a writable name that lasts through the call. A null name and
        // an empty one stay separate cases.
        std::string name = c.name ? c.name : "";
        init.pszHelpLibraryName = c.name ? name.data() : nullptr;
        // A leftover value in the field shows that creation writes the code on success too, and
        // does not leave it as it was.
        init.ulReturnCode = 0xDEAD;
        HWND instance = WinCreateHelpInstance(hab_, &init);
        // Unlike a bad help table, an unusable library still gives an instance; the code alone
        // reports it.
        EXPECT_NE(instance, NULLHANDLE) << c.why;
        EXPECT_EQ(init.ulReturnCode, c.expected) << c.why;
        EXPECT_TRUE(WinDestroyHelpInstance(instance)) << c.why;
    }
}

TEST_F(QtHelpTest, DisplayHelpShowsOnePanelAtATimeInANonModalWindow)
{
    HWND instance = createGood();
    EXPECT_EQ(helpWindow(), nullptr) << "the window opens on the first request";

    EXPECT_EQ(displayHelp(instance, 2000), 0u);
    // Kept for comparison: the later requests must reuse this widget.
    QWidget* window = helpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const QString text = shownText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("TickWise Help\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("TickWise is a personal reminder program."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Check mode"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Due events <b>alert</b> & sound."))) << "shown as written, not as markup";

    EXPECT_EQ(displayHelp(instance, 80), 0u);
    EXPECT_EQ(helpWindow(), window) << "the same window shows the next panel";
    EXPECT_TRUE(shownText().startsWith(QStringLiteral("About TickWise\n")));
    EXPECT_FALSE(shownText().contains(QStringLiteral("reminder program")));

    // An unknown panel is reported twice over, by the return code and by a message in the window.
    // The message is compared in full, so nothing of the previous panel may remain.
    EXPECT_EQ(displayHelp(instance, 4242), HMERR_RES_NOT_FOUND);
    EXPECT_EQ(helpWindow(), window);
    EXPECT_EQ(shownText(), QStringLiteral("There is no help for panel 4242."));

    // Closing hides the window without deleting it, so the pointer stays valid and the next
    // request shows the same widget.
    window->close();
    EXPECT_EQ(helpWindow(), nullptr);
    EXPECT_EQ(displayHelp(instance, 64), 0u);
    EXPECT_EQ(helpWindow(), window) << "a closed help window opens again";
    EXPECT_TRUE(shownText().startsWith(QStringLiteral("Help\n")));

    EXPECT_EQ(LONGFROMMR(WinSendMsg(instance, HM_DISPLAY_HELP, MPFROMP("name"), MPFROM2SHORT(HM_PANELNAME, 0))),
              HMERR_RES_NOT_FOUND)
        << "panels have numbers, not names";
}

TEST_F(QtHelpTest, PanelNumbersShownWhenAsked)
{
    HELPINIT init = helpInit();
    init.fShowPanelId = CMIC_SHOW_PANEL_ID;
    instance_ = WinCreateHelpInstance(hab_, &init);
    ASSERT_NE(instance_, NULLHANDLE);
    displayHelp(instance_, 80);
    // The number comes before the title with two spaces between them, as in "80  About TickWise".
    EXPECT_TRUE(shownText().startsWith(QStringLiteral("80  About TickWise\n"))) << shownText().toStdString();
}

TEST_F(QtHelpTest, InstanceWithoutItsLibraryShowsNoHelpTexts)
{
    HELPINIT init = helpInit();
    char missing[] = "MISSING-LIBRARY.HLP";
    init.pszHelpLibraryName = missing;
    instance_ = WinCreateHelpInstance(hab_, &init);
    // The instance exists without its library, so a request still opens the window, but with the
    // message for a missing panel.
    ASSERT_EQ(init.ulReturnCode, HMERR_OPEN_LIB);
    EXPECT_EQ(displayHelp(instance_, 2000), HMERR_RES_NOT_FOUND);
    EXPECT_EQ(shownText(), QStringLiteral("There is no help for panel 2000."));
}

TEST_F(QtHelpTest, DestroyClosesTheWindowAndEndsTheInstance)
{
    HWND instance = createGood();
    displayHelp(instance, 2000);
    // A QPointer turns null when its widget is deleted, so the checks below can tell a hidden
    // window from one that is gone.
    QPointer<QWidget> window = helpWindow();
    ASSERT_TRUE(window);

    EXPECT_TRUE(WinDestroyHelpInstance(instance));
    // Reset at once so that TearDown does not destroy the handle a second time.
    instance_ = NULLHANDLE;
    // The widget may still exist here, waiting for its deferred deletion, but it must already be
    // off the screen.
    EXPECT_FALSE(window && window->isVisible());
    flushDeletes();
    EXPECT_TRUE(window.isNull()) << "the help window is gone";
    EXPECT_FALSE(WinIsWindow(hab_, instance));
    EXPECT_FALSE(WinDestroyHelpInstance(instance)) << "a second destroy";
    // A message to a dead handle returns 0, the same number as success, so the next check looks
    // for a window as well.
    EXPECT_EQ(displayHelp(instance, 2000), 0u);
    EXPECT_EQ(helpWindow(), nullptr) << "a destroyed instance shows nothing";
    EXPECT_FALSE(WinDestroyHelpInstance(NULLHANDLE));
}

MRESULT plainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A window with a peer on screen, standing in for the program's frame.
HWND makeFrame(ULONG id)
{
    WinRegisterClass(NULLHANDLE, "HelpTestFrame", plainProc, 0, 0);
    HWND frame = WinCreateWindow(HWND_DESKTOP, "HelpTestFrame", "TickWise", 0, 0, 0, 0, 0, NULLHANDLE, NULLHANDLE,
                                 id, nullptr, nullptr);
    // The window made above has no widget of its own yet; addPeer ties this one to the handle, and
    // pressF1In later finds it through peerWidget.
    auto* widget = new QWidget;
    widget->setWindowTitle(QStringLiteral("TickWise"));
    widget->resize(300, 200);
    platform::qt::addPeer(frame, widget);
    return frame;
}

bool pressF1In(HWND frame)
{
    QWidget* widget = platform::qt::peerWidget(frame);
    widget->show();
    widget->activateWindow();
    // The result goes back to the caller, which can name the case that failed; a key sent to an
    // inactive window would prove nothing.
    if (!QTest::qWaitForWindowActive(widget, 5000))
        return false;
    QTest::keyClick(widget, Qt::Key_F1);
    return true;
}

qulonglong shownPanel()
{
    QWidget* window = helpWindow();
    return window ? window->property("tickwisePanel").toULongLong() : 0;
}

TEST_F(QtHelpTest, F1InAnAssociatedFrameShowsItsExtendedHelp)
{
    struct Case {
        const char* why;
        ULONG frameId;
        qulonglong panel;
    };
    const Case cases[] = {
        {"a frame with the id of a table entry gets that entry's panel", 80, 80},
        {"the program's frame (id 1) gets the first entry's panel", 1, 64},
        {"the first entry's own window", 2, 64},
    };
    HWND instance = createGood();
    for (const Case& c : cases) {
        // Frame id 1 equals neither 2 nor 80, so that case reaches panel 64 by falling back to the
        // first entry, while id 2 reaches it by a match.
        HWND frame = makeFrame(c.frameId);
        ASSERT_TRUE(WinAssociateHelpInstance(instance, frame)) << c.why;
        ASSERT_TRUE(pressF1In(frame)) << c.why << ": the frame never became active";
        EXPECT_EQ(shownPanel(), c.panel) << c.why;
        // Closed between cases, so that a panel left from the last one cannot pass for the answer
        // to this F1.
        if (QWidget* w = helpWindow())
            w->close();
        WinDestroyWindow(frame);
        flushDeletes();
    }
}

TEST_F(QtHelpTest, AssociationServesTheFrameAndWhatBelongsToIt)
{
    HWND instance = createGood();
    HWND frame = makeFrame(1);
    // It has the same id as the first frame, so an association made by id instead of by handle
    // would show up here.
    HWND other = makeFrame(1);
    HWND child = WinCreateWindow(frame, "HelpTestFrame", nullptr, 0, 0, 0, 0, 0, frame, NULLHANDLE, 0x8008, nullptr,
                                 nullptr);
    // Its parent is the desktop and its owner is the child, so the instance can be reached just by
    // following the owner to the child and on to the frame.
    HWND dialog = WinCreateWindow(HWND_DESKTOP, "HelpTestFrame", nullptr, 0, 0, 0, 0, 0, child, NULLHANDLE, 768,
                                  nullptr, nullptr);

    EXPECT_FALSE(WinAssociateHelpInstance(instance, 0xBAD0)) << "no such frame";
    EXPECT_FALSE(WinAssociateHelpInstance(frame, frame)) << "not a help instance";
    ASSERT_TRUE(WinAssociateHelpInstance(instance, frame));
    EXPECT_EQ(platform::qt::helpInstanceFor(frame), instance);
    EXPECT_EQ(platform::qt::helpInstanceFor(child), instance) << "its client";
    EXPECT_EQ(platform::qt::helpInstanceFor(dialog), instance) << "a window its client owns";
    EXPECT_EQ(platform::qt::helpInstanceFor(other), NULLHANDLE);
    // The address is compared, so the layer must hand out the program's own table and not a copy.
    EXPECT_EQ(platform::qt::helpTableOf(instance), &kTables[0]);
    EXPECT_EQ(platform::qt::helpTableOf(frame), nullptr);

    // A null instance with a valid frame is a request to end the association, and it counts as a
    // success.
    ASSERT_TRUE(WinAssociateHelpInstance(NULLHANDLE, frame)) << "ends the association";
    EXPECT_EQ(platform::qt::helpInstanceFor(frame), NULLHANDLE);
    ASSERT_TRUE(pressF1In(frame));
    EXPECT_EQ(helpWindow(), nullptr) << "F1 in a frame no instance serves";

    // The dialog goes before the frame whose child owns it; the child itself goes with its parent.
    WinDestroyWindow(dialog);
    WinDestroyWindow(frame);
    WinDestroyWindow(other);
}

} // namespace
