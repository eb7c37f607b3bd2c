// SPDX-License-Identifier: MIT
// The main window in edit mode as the user meets it: the real frame, menus,
// accelerators, scroll bar and dialogs of the Qt driver, headless, on data
// files in a fresh directory. Commands come from the menus, the keyboard or
// the mouse; a scripted user answers the message boxes and dialogs.
#define QTEST_QPA_MOUSE_HANDLING

#include "app/client_window.h"
#include "app/list_view.h"
#include "app/run_mode.h"

#include "platform_qt/scripted_user.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

#include "files/file_calls.h"
#include "files/message_boxes.h"
#include "files/recovery_file.h"
#include "resources/dialog_ids.h"
#include "resources/program_resources.h"

#include "platform/pm_ctl.h"
#include "platform/pm_gpi.h"
#include "platform/pm_win.h"
#include "platform/qt/qt_driver.h"
#include "platform/test_hooks.h"
#include "platform/window.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using twtest::OpenWindow;
using twtest::ScriptedUser;
namespace ids = tw::resources;

constexpr ULONG kFrameFlags = 0xCC7F; // the standard frame with a vertical scroll bar

// Seven zero bytes, one per option in the initialization file, so each option starts switched off.
// The count-and-character constructor is used because a literal that begins with a NUL would
// otherwise be read as an empty string.
const std::string kNoOptions(7, '\0');
// The length 7 has to be passed: the literal starts with a NUL, and std::string would stop there
// and yield nothing. The option is the second byte here and the third in the constant below.
const std::string kSortOnLoad("\0\1\0\0\0\0\0", 7);
const std::string kSortOnSave("\0\0\1\0\0\0\0", 7);

// One data line: 09:00:00 (or `hour`) on the given day, month 1-12 and
// year since 1900, with the default delay and no song.
std::string line(int day, int month, int year, const char* message, int hour = 9)
{
    // snprintf cuts a line that does not fit. The fields before the message take 40 characters,
    // one more for a three-digit year, so a message of up to 117 characters keeps its newline.
    char text[160];
    // %2d is a minimum width, so a year such as 126 (2026) simply takes three digits. line(1, 3,
    // 126, "Later") gives second 0, minute 0, hour 9, day 1, month 3, year 126, delay 259200, 0
    // and then the message. Tests look for these exact bytes in saved files, so the spacing has to
    // match what the program writes.
    std::snprintf(text, sizeof text, "   0   0  %2d  %2d  %2d  %2d    259200   0  %s\n", hour, day, month, year,
                  message);
    return text;
}

// `count` events in deadline order in 1999, none due or expired: E00, E01...
std::string numberedEvents(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        char message[16];
        std::snprintf(message, sizeof message, "E%02d", i);
        // Days run from 1 to 28, which exist in each month, and then the month advances: i = 27 is
        // 28 January, i = 28 is 1 February, i = 29 is 2 February. The number in the message is the
        // event's index in the list, which lets the scrolling tests read positions from messages.
        out += line(i % 28 + 1, i / 28 + 1, 99, message);
    }
    return out;
}

// What a modal window is called in a test's log: a box by its text, a
// dialog by its title.
std::string nameOf(const OpenWindow& w)
{
    // The prefix keeps the two kinds apart in the log, so a test expecting "dialog Edit" cannot be
    // satisfied by a message box with the same words.
    if (w.isMessageBox())
        return "box " + w.text();
    // A dialog the layer has no record of gives "dialog " with an empty title instead of a null
    // dereference, and the log comparison then fails readably.
    const platform::Window* record = platform::findWindow(w.dialog());
    return "dialog " + (record ? record->text : std::string());
}

// Makes `window` the active window and waits until the toolkit says so (a
// dialog counts as active as soon as its owner is, before it has the focus).
bool activate(QWidget* window)
{
    // qWaitFor runs the event loop while it polls, for up to two seconds. On a timeout the result
    // is false and nothing is reported here, which is why callers wrap the call in EXPECT_TRUE.
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 2000);
}

// The main window's frame widget on screen when the program made it: the
// visible top-level window titled "TickWise" that is not a dialog.
QWidget* shownMainWindow()
{
    // The title alone would not do, since the program's message boxes are captioned "TickWise" as
    // well. The result is null until the window is up, so the caller has to poll.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("TickWise") && !w->inherits("QDialog"))
            return w;
    return nullptr;
}

// Fixture that runs the real window inside the test. A test may change dataPath_ or iniPath_, then
// calls start(), queues answers on a ScriptedUser, acts through command(), key() or the mouse, and
// compares log_ and the program's global state. start() and stop() may be repeated within one
// test; log_ is not cleared between runs, so tests that loop clear it themselves.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed clock makes results that depend on the date repeatable: which lines count as due
        // or expired, and the deadline a new event is given (7 March).
        twtest::setClock(1996, 3, 7, 12, 0, 0); // Thursday 7 March 1996, noon
        setenv("TICKWISE_SOUND", "none", 1);
        // Tones go into the same log as boxes and dialogs, so one comparison also checks their
        // order, for example that "tone 523/100" comes before the Save dialog.
        platform::setToneHook([this](ULONG frequency, ULONG duration) {
            log_.push_back("tone " + std::to_string(frequency) + "/" + std::to_string(duration));
        });
        // The paths are set here and not in start(), so a test can point them elsewhere before it
        // starts the window.
        dataPath_ = dir_.file("tickwise.dat");
        iniPath_ = dir_.file("tickwise.ini");
    }

    void TearDown() override
    {
        // Covers tests that end while the window is up, including those an ASSERT left early.
        // After a test's own stop() this call returns at once.
        stop();
        // The hook holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed.
        platform::setToneHook({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Writes the two files and starts the main window the way the
    // program's start-up does in edit mode (no help instance), then waits
    // until it is on screen and active.
    void start(const std::string& data, const std::string& options = kNoOptions)
    {
        // The files and the environment variables naming them must be in place before the window
        // is created, because the list is already loaded when start() returns.
        twtest::writeFile(dataPath_, data);
        twtest::writeFile(iniPath_, options);
        setenv("TICKWISE_DAT", dataPath_.c_str(), 1);
        setenv("TICKWISE_INI", iniPath_.c_str(), 1);
        tw::setRunModeForTesting(tw::RunMode::Edit);
        // The view state is global to the process. Without this reset a second start() in the same
        // test would begin with the selection and the top line of the window before.
        tw::listView() = tw::ListViewState{}; // as a new run finds it
        // Presentation Manager needs an anchor block and a message queue on the thread before it
        // can create a window. stop() releases the three in the opposite order.
        hab_ = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(hab_, 0);
        WinRegisterClass(hab_, tw::kClientClass, tw::CLIENTWNDPROC, CS_SIZEREDRAW, 0);
        // WinCreateStdWindow takes the flags through a pointer to a variable it may write to, so
        // the constant is copied first.
        ULONG flags = kFrameFlags;
        frame_ = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, tw::kClientClass, tw::kCaption, 0, NULLHANDLE,
                                    tw::resources::kMainWindowResources, &client_);
        QWidget* window = frameWidget();
        if (window == nullptr || clientWidget() == nullptr) {
            ADD_FAILURE() << "the main window is not on screen";
            return;
        }
        EXPECT_TRUE(activate(window)) << "the main window never became active";
        pump();
    }

    // Tears down as the program does after its message loop.
    void stop()
    {
        // A null frame_ means no window is running, which makes repeated calls harmless.
        if (frame_ == NULLHANDLE)
            return;
        // The window goes before its queue, and the queue before the anchor block it was created
        // on. Destroying the frame takes the client, its child, with it.
        WinDestroyWindow(frame_);
        WinDestroyMsgQueue(hmq_);
        WinTerminate(hab_);
        // Cleared so that the next stop() does nothing and no helper reaches for a destroyed
        // window.
        frame_ = client_ = NULLHANDLE;
        // Widgets released with deleteLater() are deleted when this event is delivered, and no Qt
        // event loop is running here to deliver it. Without this they could still be among the
        // top-level widgets in the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Lets the desktop's events and the queued messages arrive, taking the
    // messages with WinGetMsg and WinDispatchMsg as the message loop does.
    void pump()
    {
        // Handling a message can cause new toolkit events, and those can queue new messages, so a
        // single pass may leave work behind. A fixed number of rounds also ends when the two keep
        // feeding each other.
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QMSG qmsg{};
            // WinGetMsg blocks on an empty queue, so the queue is checked first. It returns FALSE
            // for WM_QUIT, which is therefore taken off the queue and not dispatched.
            while (platform::messageWaiting(true))
                if (WinGetMsg(hab_, &qmsg, NULLHANDLE, 0, 0))
                    WinDispatchMsg(hab_, &qmsg);
        }
    }

    QWidget* frameWidget() const { return platform::qt::peerWidget(frame_); }
    QWidget* clientWidget() const { return platform::qt::peerWidget(client_); }

    // A menu command, as the menu posts it to the frame.
    void command(USHORT id)
    {
        // Posted and not sent, so the command is carried out inside pump(). A box or dialog it
        // opens runs its modal loop there, and command() returns after it is closed; the script
        // that answers it has to be queued on a ScriptedUser before this call.
        WinPostMsg(frame_, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        pump();
    }

    // A key pressed while the main window is active: the accelerators.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers)
    {
        // Activates the frame itself before sending the key. A test of whether focus came back by
        // itself must therefore not use this helper.
        EXPECT_TRUE(activate(frameWidget())) << "the main window is not active";
        QTest::keyClick(clientWidget(), k, modifiers);
        pump();
    }

    int lineHeight() const { return tw::listView().lineHeight; }

    // The middle of screen line k, in widget coordinates (y down).
    QPoint linePoint(int k) const { return QPoint(60, k * lineHeight() + lineHeight() / 2); }

    void clickLine(int k)
    {
        QTest::mouseClick(clientWidget(), Qt::LeftButton, Qt::NoModifier, linePoint(k));
        pump();
    }

    // Makes the client exactly `height` pixels high by resizing the frame.
    void setClientHeight(int height)
    {
        QWidget* frame = frameWidget();
        // The title bar, menu and borders keep their height, so the frame is changed by the
        // difference the client needs. With a frame of 300, a client of 220 and a wanted height of
        // 160, the frame becomes 300 - 220 + 160 = 240.
        frame->resize(frame->width(), frame->height() - clientWidget()->height() + height);
        pump();
        EXPECT_EQ(clientWidget()->height(), height);
        EXPECT_EQ(tw::listView().clientHeight, height) << "WM_SIZE brought the new height";
    }

    // The scroll bar as the layer reports it: "first..last at position".
    std::string scrollBar() const
    {
        // Asks the scroll bar window itself and not the list's own state, so comparing this text
        // with topLine shows whether the slider and the list agree.
        const HWND bar = WinWindowFromID(frame_, FID_VERTSCROLL);
        const MRESULT range = WinSendMsg(bar, SBM_QUERYRANGE, MPVOID, MPVOID);
        const MRESULT position = WinSendMsg(bar, SBM_QUERYPOS, MPVOID, MPVOID);
        // The range comes back packed in one result, first value in the low half and last in the
        // high half. The casts to SHORT restore the sign of each 16-bit half before it is printed.
        return std::to_string(static_cast<SHORT>(SHORT1FROMMR(range))) + ".." +
               std::to_string(static_cast<SHORT>(SHORT2FROMMP(range))) + " at " +
               std::to_string(static_cast<SHORT>(SHORT1FROMMR(position)));
    }

    void scrollTo(int slider)
    {
        // The position travels in 16 bits next to the scroll code, and the bar's positions end at
        // 32767. For longer lists the argument is a slider position and not the index of a line.
        WinPostMsg(frame_, WM_VSCROLL, MPFROMSHORT(FID_VERTSCROLL),
                   MPFROM2SHORT(static_cast<USHORT>(slider), SB_SLIDERPOSITION));
        pump();
    }

    // The list's messages, in list order.
    static std::vector<std::string> messages()
    {
        // The texts are copied out of the program's global list, so the result stays valid after
        // the list changes or the window is stopped.
        std::vector<std::string> out;
        const tw::EventList& list = tw::mainState().events;
        for (std::int32_t i = 0; i < list.count(); ++i)
            out.emplace_back(std::string_view(list.at(i).message));
        return out;
    }

    // The message of the event the box marks; empty with no selection.
    static std::string selectedMessage()
    {
        // The selection is held as a height in the client area and not as an event, with a
        // negative value for none. The event is looked up afresh through lineAt(), so after a
        // delete or a sort the same selection can name another event.
        const tw::ListViewState& v = tw::listView();
        if (v.selectionY < 0)
            return {};
        // A position below the last event gives an index past the end. That is reported as its own
        // text, so it cannot be mistaken for having no selection.
        const std::int32_t i = tw::lineAt(v.selectionY).index;
        const tw::EventList& list = tw::mainState().events;
        return i < list.count() ? std::string(std::string_view(list.at(i).message)) : "(below the list)";
    }

    static bool unsaved() { return tw::mainState().unsavedChanges; }

    // A script for a message box of the main window: it notes the box,
    // checks its caption and style, and presses `button`.
    twtest::Script box(ULONG style, ULONG button)
    {
        // The script runs later, when the box opens, so style and button are captured by value.
        // The box is logged before any check, which keeps the log complete when a check fails. The
        // text is not checked here; tests compare it through log_.
        return [this, style, button](OpenWindow& w) {
            log_.push_back(nameOf(w));
            EXPECT_TRUE(activate(w.widget())) << w.describe();
            EXPECT_TRUE(w.isMessageBox()) << w.describe();
            EXPECT_EQ(w.caption(), "TickWise") << w.describe();
            EXPECT_EQ(w.style(), style) << w.describe();
            w.pressBoxButton(button);
        };
    }
    twtest::Script okBox() { return box(MB_OK | MB_ICONEXCLAMATION, MBID_OK); }

    // A script for a dialog: notes it and acts on it.
    twtest::Script dialog(std::function<void(OpenWindow&)> act)
    {
        // act runs while the dialog's modal loop waits, so it must close the dialog itself with
        // Enter, Esc or a button, or the call that opened the dialog does not return.
        return [this, act](OpenWindow& w) {
            log_.push_back(nameOf(w));
            EXPECT_TRUE(activate(w.widget())) << w.describe();
            act(w);
        };
    }

    twtest::TempDir dir_;
    std::string dataPath_;
    std::string iniPath_;
    std::vector<std::string> log_; // tones, boxes and dialogs, in order
    HAB hab_ = NULLHANDLE;
    HMQ hmq_ = NULLHANDLE;
    // NULLHANDLE while no window is running; stop() relies on that. It also stays null in the test
    // that calls runTickWise(), which creates its own window.
    HWND frame_ = NULLHANDLE;
    HWND client_ = NULLHANDLE;
};

using Log = std::vector<std::string>;
using Messages = std::vector<std::string>;

// 1 March 2026 and 1 February 2026, both far ahead of the fixture's clock. Joined as kLater +
// kEarlier they make a file out of deadline order, which autosort has to rearrange.
const std::string kLater = line(1, 3, 126, "Later");
const std::string kEarlier = line(1, 2, 126, "Earlier");

TEST_F(MainWindow, AutosortOnLoadSetsTheFlagOnlyWhenAnEventMoves)
{
    // The first two cases use the same option and differ in the order of the file, which shows
    // that the flag follows from an event moving and not from the sort having run. The third shows
    // that the order alone changes nothing without the option.
    struct Case {
        const char* why;
        std::string data, options;
        Messages shown;
        bool unsaved;
    } cases[] = {
        {"an unsorted file is sorted and counts as a change", kLater + kEarlier, kSortOnLoad, {"Earlier", "Later"},
         true},
        {"a file in order is no change", kEarlier + kLater, kSortOnLoad, {"Earlier", "Later"}, false},
        {"without the option the file's order stays", kLater + kEarlier, kNoOptions, {"Later", "Earlier"}, false},
    };
    for (const Case& c : cases) {
        start(c.data, c.options);
        EXPECT_EQ(messages(), c.shown) << c.why;
        EXPECT_EQ(unsaved(), c.unsaved) << c.why;
        EXPECT_EQ(log_, Log{}) << c.why;
        stop();
    }
}

// The whole start-up and message loop: closing the window asks only when
// something is unsaved, and Cancel keeps the program running.
TEST_F(MainWindow, ClosingAsksOnlyWithUnsavedChanges)
{
    struct Case {
        const char* why;
        std::string data;
        Log asked;
        bool altF4 = false; // the key, not the close box
    } cases[] = {
        {"autosort moved an event at start", kLater + kEarlier,
         {"box Exit without saving?", "box Exit without saving?"}},
        {"nothing moved", kEarlier + kLater, {}},
        {"Alt+F4 asks as the close box does", kLater + kEarlier,
         {"box Exit without saving?", "box Exit without saving?"}, true},
        {"Alt+F4 with nothing unsaved", kEarlier + kLater, {}, true},
    };
    // The help library beside the data files, so the start-up finds it.
    std::filesystem::copy_file(TICKWISE_HELP_LIBRARY, dir_.file("TICKWISE.HLP"));
    // The working directory belongs to the whole process, so it is restored after the loop for the
    // tests that follow.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    for (const Case& c : cases) {
        log_.clear();
        twtest::writeFile(dataPath_, c.data);
        twtest::writeFile(iniPath_, kSortOnLoad);
        setenv("TICKWISE_DAT", dataPath_.c_str(), 1);
        setenv("TICKWISE_INI", iniPath_.c_str(), 1);

        // Clicks the close box once the main window is up and no box is open.
        QTimer closer;
        // runTickWise() does not return until the program ends, so the user's actions have to come
        // from a timer firing inside its message loop. It looks again every 20 ms because the
        // window is not up at the first ticks.
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&closer, &c] {
            // The timer is started again while the first box is still open. Without this check it
            // would try to close the main window behind that box.
            if (QApplication::activeModalWidget() != nullptr)
                return;
            if (QWidget* w = shownMainWindow()) {
                // A window's keys reach it only once it is the active one.
                if (c.altF4 && QApplication::activeWindow() != w) {
                    // Activation takes effect later, through events, so the key waits for another
                    // tick and the timer is left running.
                    w->activateWindow();
                    return;
                }
                // Stopped before the close and not after it: closing can open the question box,
                // whose modal loop would run inside this call and let the timer fire again.
                closer.stop();
                if (c.altF4)
                    QTest::keyClick(w, Qt::Key_F4, Qt::AltModifier);
                else
                    w->close();
            }
        });
        closer.start();
        // Ends a run that hangs, after ten seconds. The unsaved flag is cleared first so that
        // quitting raises no question nobody would answer, and WM_QUIT then ends the message loop.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&c] {
            ADD_FAILURE() << c.why << ": the program did not end";
            tw::mainState().unsavedChanges = false;
            WinPostMsg(NULLHANDLE, WM_QUIT, MPVOID, MPVOID);
        });
        watchdog.start(10000);

        ScriptedUser user;
        if (!c.asked.empty()) {
            // Written out and not made with box() because it has to start the timer again before
            // it presses Cancel. The program then goes on running, the window is closed a second
            // time, and the next script answers OK; that is why such cases log the question twice.
            user.then([this, &closer](OpenWindow& w) {
                log_.push_back(nameOf(w));
                EXPECT_EQ(w.style(), MB_OKCANCEL | MB_ICONQUESTION);
                closer.start(); // closing again asks again
                w.pressBoxButton(MBID_CANCEL);
            });
            user.then(box(MB_OKCANCEL | MB_ICONQUESTION, MBID_OK));
        }
        const char* argv[] = {"tickwise", "-e"};
        EXPECT_EQ(tw::runTickWise(2, argv), 0) << c.why;
        watchdog.stop();
        closer.stop();
        EXPECT_EQ(log_, c.asked) << c.why;
        // With autosort the list in memory may be in another order than the file. The unchanged
        // bytes show that leaving without saving keeps the sort out of the file.
        EXPECT_EQ(twtest::readFile(dataPath_), c.data) << c.why << ": quitting writes nothing";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::filesystem::current_path(before);
}

TEST_F(MainWindow, ClearAndReloadAskBeforeDroppingUnsavedChanges)
{
    const std::string onDisk = kLater + kEarlier; // sorted at start: the flag is set
    // Written after the window has read onDisk, so the cases can tell a list that was kept from
    // one that was read again. Its order is May before March; as autosort on load is switched on,
    // "New" before "Later" shows that Reload left the order alone.
    const std::string changedOutside = line(5, 5, 126, "New") + kLater;
    struct Case {
        const char* why;
        USHORT command;
        ULONG answer;
        Messages shown;
        bool unsaved;
        std::string selected; // the event the box marks afterwards
    } cases[] = {
        {"Clear cancelled changes nothing", tw::resources::kCmdClear, MBID_CANCEL, {"Earlier", "Later"}, true,
         "Later"},
        {"Reload cancelled still drops the selection", tw::resources::kCmdReload, MBID_CANCEL,
         {"Earlier", "Later"}, true, ""},
        {"Clear confirmed empties the list", tw::resources::kCmdClear, MBID_OK, {}, false, ""},
        {"Reload confirmed reads the file as it is now, unsorted", tw::resources::kCmdReload, MBID_OK,
         {"New", "Later"}, false, ""},
    };
    for (const Case& c : cases) {
        log_.clear();
        start(onDisk, kSortOnLoad);
        ASSERT_TRUE(unsaved()) << c.why;
        clickLine(1);
        ASSERT_EQ(selectedMessage(), "Later") << c.why;
        twtest::writeFile(dataPath_, changedOutside);
        ScriptedUser user;
        user.then(box(MB_OKCANCEL | MB_ICONQUESTION, c.answer));
        command(c.command);
        EXPECT_EQ(log_, Log{"box WARNING:  Changes have not been saved!"}) << c.why;
        EXPECT_EQ(messages(), c.shown) << c.why;
        EXPECT_EQ(unsaved(), c.unsaved) << c.why;
        EXPECT_EQ(selectedMessage(), c.selected) << c.why;
        stop();
    }
}

TEST_F(MainWindow, ReloadWithNothingUnsavedShowsTheChangedFileUnsorted)
{
    start(kEarlier + kLater, kSortOnLoad);
    ASSERT_FALSE(unsaved());
    // The months are March, May and February, an order no sort by deadline would give, so finding
    // it in the list proves the file's own order was kept despite the autosort option.
    twtest::writeFile(dataPath_, kLater + line(5, 5, 126, "Added outside") + kEarlier);
    command(tw::resources::kCmdReload);
    EXPECT_EQ(log_, Log{}) << "no question with nothing unsaved";
    EXPECT_EQ(messages(), (Messages{"Later", "Added outside", "Earlier"})) << "Reload never sorts";
    EXPECT_FALSE(unsaved());
}

TEST_F(MainWindow, AddAfterPutsTheNewEventAfterTheSelectedLine)
{
    // The cases cover the places an insertion can go: an empty list, the middle, after the last
    // event, and the end when nothing is selected. The third and fourth give the same list by
    // different routes.
    const std::string three = line(1, 1, 99, "One") + line(2, 1, 99, "Two") + line(3, 1, 99, "Three");
    struct Case {
        const char* why;
        std::string data;
        int clickedLine; // -1: none
        Messages shown;
    } cases[] = {
        {"the first event of an empty list", "", -1, {"New"}},
        {"after the first line", three, 0, {"One", "New", "Two", "Three"}},
        {"the last line selected appends", three, 2, {"One", "Two", "Three", "New"}},
        {"no selection appends", three, -1, {"One", "Two", "Three", "New"}},
    };
    for (const Case& c : cases) {
        log_.clear();
        start(c.data);
        if (c.clickedLine >= 0)
            clickLine(c.clickedLine);
        const std::string selectedBefore = selectedMessage();
        ScriptedUser user;
        // Runs while the Edit dialog is open. The day and month it expects come from the fixture's
        // clock, 7 March 1996, and from no event in the list.
        user.then(dialog([&c](OpenWindow& w) {
            EXPECT_EQ(w.itemText(ids::edit::kMessage), "") << c.why << ": a new event has no message";
            EXPECT_EQ(w.shownText(ids::edit::kDay).toStdString(), "7") << c.why << ": its deadline is today";
            EXPECT_EQ(w.shownText(ids::edit::kMonth).toStdString(), "Mar") << c.why;
            w.type(ids::edit::kMessage, "New");
            w.pressEnter();
        }));
        key(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(log_, Log{"dialog Edit"}) << c.why;
        EXPECT_EQ(messages(), c.shown) << c.why;
        EXPECT_TRUE(unsaved()) << c.why;
        EXPECT_EQ(selectedMessage(), selectedBefore) << c.why << ": the box stays where it was";
        stop();
    }
}

// Deleting first sets the unsaved flag, so the cancelled addition afterwards can show that Cancel
// restores the list without clearing a flag that was set for another reason.
TEST_F(MainWindow, DeletingTheOnlyEventThenAddAfterCancelledLeavesItEmpty)
{
    start(line(1, 1, 99, "Only"));
    clickLine(0);
    command(tw::resources::kCmdDelete);
    EXPECT_EQ(messages(), Messages{});
    EXPECT_EQ(tw::listView().selectionY, -1) << "the selected event went";
    EXPECT_TRUE(unsaved());

    // The event is put in the list before its dialog opens, so Cancel has to remove it again. The
    // count of 1 inside the script and the empty list afterwards show both halves.
    ScriptedUser user;
    user.then(dialog([](OpenWindow& w) {
        EXPECT_EQ(tw::mainState().events.count(), 1) << "the new event is in the list while its dialog is open";
        w.type(ids::edit::kMessage, "Never");
        w.pressEsc();
    }));
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(log_, Log{"dialog Edit"});
    EXPECT_EQ(messages(), Messages{}) << "Cancel takes the new event out again";
    EXPECT_TRUE(unsaved()) << "the flag keeps its earlier value";
}

// The counterpart of the test above: here the flag starts clear, so a cancelled addition that left
// it set would show.
TEST_F(MainWindow, AddAfterCancelledOnAFreshListLeavesNothingUnsaved)
{
    start("");
    ScriptedUser user;
    user.then(dialog([](OpenWindow& w) { w.pressEsc(); }));
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(messages(), Messages{});
    EXPECT_FALSE(unsaved());
}

TEST_F(MainWindow, ChangeAndDeleteWithoutASelectionOnlyTellTheUser)
{
    struct Case {
        const char* why;
        USHORT command;
        const char* text;
    } cases[] = {
        {"Delete", tw::resources::kCmdDelete,
         "Please select data to delete by clicking on the line before selecting delete"},
        {"Change", tw::resources::kCmdChange,
         "Please select data to edit by clicking on the line before selecting edit"},
    };
    for (const Case& c : cases) {
        log_.clear();
        start(kEarlier + kLater);
        // The picture is compared pixel by pixel with one taken after the box has closed, which
        // also catches a stray selection box or a leftover of the message box that the state
        // variables would not reveal.
        const QImage before = clientWidget()->grab().toImage();
        ScriptedUser user;
        user.then(okBox());
        command(c.command);
        EXPECT_EQ(log_, Log{std::string("box ") + c.text}) << c.why;
        EXPECT_EQ(messages(), (Messages{"Earlier", "Later"})) << c.why;
        EXPECT_FALSE(unsaved()) << c.why;
        EXPECT_EQ(tw::listView().selectionY, -1) << c.why;
        EXPECT_TRUE(clientWidget()->grab().toImage() == before) << c.why << ": the list looks as it did";
        stop();
    }
}

TEST_F(MainWindow, ChangeAndDoubleClickEditTheEventOnTheLine)
{
    start(line(1, 1, 99, "One") + line(2, 1, 99, "Two"));
    clickLine(1);
    ScriptedUser user;
    user.then(dialog([](OpenWindow& w) {
        EXPECT_EQ(w.itemText(ids::edit::kMessage), "Two") << "the dialog opens on the selected event";
        w.replaceText(ids::edit::kMessage, "Second");
        w.pressEnter();
    }));
    key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(messages(), (Messages{"One", "Second"}));
    EXPECT_TRUE(unsaved());
    EXPECT_EQ(selectedMessage(), "Second");
    stop();

    log_.clear();
    start(line(1, 1, 99, "One") + line(2, 1, 99, "Two"));
    user.then(dialog([](OpenWindow& w) {
        EXPECT_EQ(w.itemText(ids::edit::kMessage), "One");
        w.pressEsc();
    }));
    // start() has cleared the selection and no line was clicked, so the double click has to find
    // its own line. The first one is cancelled and the second confirmed, to show that the unsaved
    // flag follows the confirmation and not the opening of the dialog.
    QTest::mouseDClick(clientWidget(), Qt::LeftButton, Qt::NoModifier, linePoint(0));
    pump();
    EXPECT_FALSE(unsaved()) << "a cancelled double-click edit changes nothing";
    user.then(dialog([](OpenWindow& w) {
        w.replaceText(ids::edit::kMessage, "First");
        w.pressEnter();
    }));
    QTest::mouseDClick(clientWidget(), Qt::LeftButton, Qt::NoModifier, linePoint(0));
    pump();
    EXPECT_EQ(log_, (Log{"dialog Edit", "dialog Edit"}));
    EXPECT_EQ(messages(), (Messages{"First", "Two"}));
    EXPECT_TRUE(unsaved()) << "a confirmed double-click edit is a change";
}

TEST_F(MainWindow, SaveSoundsAToneAsksAndWritesOnlyWhenConfirmed)
{
    // Out of order, with one event to delete. After the deletion the list is "Later", "Earlier"
    // and unsaved, so each effect of a save can be seen: the sort, the missing line and the
    // cleared flag.
    const std::string onDisk = kLater + line(1, 4, 126, "Gone") + kEarlier;
    start(onDisk, kSortOnSave);
    clickLine(1);
    command(tw::resources::kCmdDelete);
    ASSERT_TRUE(unsaved());

    ScriptedUser user;
    user.then(dialog([](OpenWindow& w) { w.click(ids::save::kCancel); })); // Cancel
    key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(log_, (Log{"tone 523/100", "dialog File - Save"})) << "the tone comes first";
    EXPECT_EQ(twtest::readFile(dataPath_), onDisk) << "a cancelled save writes nothing";
    EXPECT_EQ(messages(), (Messages{"Later", "Earlier"})) << "and sorts nothing";
    EXPECT_TRUE(unsaved());

    log_.clear();
    user.then(dialog([](OpenWindow& w) { w.pressEnter(); }));
    key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(log_, (Log{"tone 523/100", "dialog File - Save"}));
    EXPECT_EQ(messages(), (Messages{"Earlier", "Later"})) << "autosort on save";
    const std::string written = twtest::readFile(dataPath_);
    // Searches for the two lines and does not compare the whole file, so anything else the program
    // writes around them does not matter. The lines themselves must match byte for byte, in sorted
    // order.
    EXPECT_NE(written.find(kEarlier + kLater), std::string::npos) << written;
    EXPECT_EQ(written.find("Gone"), std::string::npos) << written;
    EXPECT_FALSE(unsaved());
    EXPECT_EQ(selectedMessage(), "Later") << "the box stays on its screen line";
}

TEST_F(MainWindow, SaveThatCannotWriteTellsTwiceAndKeepsTheFlag)
{
    const std::string folder = dir_.file("data");
    std::filesystem::create_directory(folder);
    // Set before start() so that the data file lies in a folder of its own, which can be removed
    // without touching the initialization file.
    dataPath_ = folder + "/tickwise.dat";
    start(kEarlier + kLater);
    clickLine(0);
    command(tw::resources::kCmdDelete);
    // Removed after the file was read, so loading and deleting work and the save is the first step
    // to fail.
    std::filesystem::remove_all(folder); // the file's folder is gone

    ScriptedUser user;
    user.then(dialog([](OpenWindow& w) { w.pressEnter(); }));
    // Two boxes are expected: the first names the file and what failed, the second sums up that
    // the save did not happen. Each needs its own answer.
    user.then(okBox());
    user.then(okBox());
    key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(log_, (Log{"tone 523/100", "dialog File - Save",
                         "box " + tw::formatText("Error: unable to open %s to write data file", dataPath_.c_str()),
                         "box Error:  Unable to save data file"}));
    EXPECT_TRUE(unsaved()) << "a later exit still asks";
    EXPECT_EQ(messages(), Messages{"Later"});
}

// The new file took the data file's name, but the folder could not be
// flushed, so a power cut could still bring the old file back: the save
// failed, the flag stays, and the next save does not take the program's
// own file for somebody else's change.
TEST_F(MainWindow, SaveWhoseFolderCannotBeFlushedFailsAndTheNextSaveAsksNothing)
{
    start(kEarlier + kLater);
    clickLine(0);
    command(tw::resources::kCmdDelete);

    // A save may flush more than once. Faults begin once the rename has been asked for, so a flush
    // before it succeeds and the one after it fails with EIO. The hook returns 0 to let a call
    // through.
    bool renamed = false;
    tw::fsys::setFaultHook([&](tw::fsys::Call call) {
        if (call == tw::fsys::Call::Rename)
            renamed = true;
        return renamed && call == tw::fsys::Call::Fsync ? EIO : 0;
    });
    ScriptedUser user;
    user.then(dialog([](OpenWindow& w) { w.pressEnter(); }));
    user.then(okBox());
    user.then(okBox());
    key(Qt::Key_F3, Qt::ShiftModifier);
    // Removed before the second save, which has to succeed, and before the variable the hook
    // refers to goes out of scope.
    tw::fsys::setFaultHook({});
    EXPECT_EQ(log_, (Log{"tone 523/100", "dialog File - Save",
                         "box " + tw::formatText("Error: unable to write data file %s", dataPath_.c_str()),
                         "box Error:  Unable to save data file"}));
    EXPECT_TRUE(unsaved()) << "a later exit still asks";

    log_.clear();
    user.then(dialog([](OpenWindow& w) { w.pressEnter(); }));
    key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(log_, (Log{"tone 523/100", "dialog File - Save"}));
    EXPECT_FALSE(unsaved());
    EXPECT_EQ(twtest::readFile(dataPath_).find(kEarlier), std::string::npos);
}

// A read that stopped at a bad line holds only the lines before it: a save
// asks before it drops the rest of the file, and only until the list is
// complete again.
TEST_F(MainWindow, SaveAfterAnIncompleteReadAsksBeforeDroppingTheRest)
{
    // The empty second line is the bad one: reading keeps "Earlier" and stops there, so "Later" is
    // in the file but not in the list.
    const std::string onDisk = kEarlier + "\n" + kLater;
    const std::string question = "box WARNING:  Reading " + dataPath_ +
                                 " stopped at line 2.  Saving drops that line and every line after it.  Save anyway?";
    // Queues both answers before the key is pressed, because the Save dialog and the question open
    // one after the other within that single key press.
    const auto save = [this](ScriptedUser& user, ULONG answer) {
        user.then(dialog([](OpenWindow& w) { w.pressEnter(); }));
        user.then(box(MB_OKCANCEL | MB_ICONQUESTION, answer));
        key(Qt::Key_F3, Qt::ShiftModifier);
    };
    {
        // The error box opens while start() is loading the file, so its answer must be queued
        // first. The user is a local of this block because the later saves use one of their own.
        ScriptedUser user;
        user.then(okBox());
        start(onDisk);
    }
    EXPECT_EQ(log_, Log{"box Error in line 2 of " + dataPath_});
    EXPECT_EQ(messages(), Messages{"Earlier"});

    log_.clear();
    ScriptedUser user;
    save(user, MBID_CANCEL);
    EXPECT_EQ(log_, (Log{"tone 523/100", "dialog File - Save", question}));
    EXPECT_EQ(twtest::readFile(dataPath_), onDisk) << "Cancel saves nothing";

    log_.clear();
    save(user, MBID_OK);
    EXPECT_EQ(log_, (Log{"tone 523/100", "dialog File - Save", question}));
    EXPECT_NE(twtest::readFile(dataPath_).find(kEarlier), std::string::npos);
    EXPECT_EQ(twtest::readFile(dataPath_).find("Later"), std::string::npos) << "OK drops the rest";

    log_.clear();
    // No answer to a question is queued this time. After the confirmed save the file holds exactly
    // the list, so there is nothing left to warn about.
    user.then(dialog([](OpenWindow& w) { w.pressEnter(); }));
    key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(log_, (Log{"tone 523/100", "dialog File - Save"})) << "the saved file is the whole list";
}

TEST_F(MainWindow, ReloadOfAWholeFileAndClearEndTheIncompleteRead)
{
    struct Case {
        const char* why;
        USHORT command;
        std::string fileBeforeCommand;
    } cases[] = {
        {"Reload reads the whole file", tw::resources::kCmdReload, kEarlier + kLater},
        {"Clear keeps nothing of the file", tw::resources::kCmdClear, kEarlier + "\n" + kLater},
    };
    for (const Case& c : cases) {
        {
            ScriptedUser user;
            user.then(okBox());
            start(kEarlier + "\n" + kLater);
        }
        // 2 is the line the reading stopped at; 0 stands for a complete read. Loading does not set
        // the unsaved flag, so the command below asks nothing and no answer is queued for it.
        ASSERT_EQ(tw::mainState().readStoppedAtLine, 2) << c.why;
        twtest::writeFile(dataPath_, c.fileBeforeCommand);
        command(c.command);
        EXPECT_EQ(tw::mainState().readStoppedAtLine, 0) << c.why;
        stop();
    }
}

// Another instance, or a text editor, saved the file after this one read
// it: a save asks before it replaces that file.
TEST_F(MainWindow, SaveAsksBeforeOverwritingAFileChangedSinceItWasRead)
{
    const std::string byOthers = kLater + line(9, 9, 126, "Saved by the other instance");
    const std::string question = "box WARNING:  " + dataPath_ +
                                 " has changed since it was read.  Saving replaces those changes.  Save anyway?";
    start(kEarlier);
    twtest::writeFile(dataPath_, byOthers);

    ScriptedUser user;
    user.then(dialog([](OpenWindow& w) { w.pressEnter(); }));
    user.then(box(MB_OKCANCEL | MB_ICONQUESTION, MBID_CANCEL));
    key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(log_, (Log{"tone 523/100", "dialog File - Save", question}));
    EXPECT_EQ(twtest::readFile(dataPath_), byOthers) << "Cancel saves nothing";

    log_.clear();
    user.then(dialog([](OpenWindow& w) { w.pressEnter(); }));
    user.then(box(MB_OKCANCEL | MB_ICONQUESTION, MBID_OK));
    key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(log_, (Log{"tone 523/100", "dialog File - Save", question}));
    EXPECT_NE(twtest::readFile(dataPath_).find(kEarlier), std::string::npos) << "OK saves the list";

    // A third save with no change from outside. The program has to remember the file as it just
    // wrote it; if it still compared with what it first read, it would ask about its own save.
    log_.clear();
    user.then(dialog([](OpenWindow& w) { w.pressEnter(); }));
    key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(log_, (Log{"tone 523/100", "dialog File - Save"})) << "its own save is what it knows the file as";

    log_.clear();
    // A missing file also differs from the one last written, but there are no changes in it to
    // replace, so the save creates it again without a question.
    std::filesystem::remove(dataPath_);
    user.then(dialog([](OpenWindow& w) { w.pressEnter(); }));
    key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(log_, (Log{"tone 523/100", "dialog File - Save"})) << "a file that is gone loses nothing";
    EXPECT_NE(twtest::readFile(dataPath_).find(kEarlier), std::string::npos);
}

TEST_F(MainWindow, OptionsThatCannotBeSavedStayInForce)
{
    // Set before start(), which hands this path to the program. The missing folder is what makes
    // writing the options fail.
    iniPath_ = dir_.file("missing/tickwise.ini"); // a folder that does not exist
    start(kLater + kEarlier);
    ScriptedUser user;
    user.then(dialog([](OpenWindow& w) {
        EXPECT_EQ(w.checkState(ids::options::kAutosortOnSave), 0);
        w.click(ids::options::kAutosortOnSave); // Autosort on Save
        w.pressEnter();
    }));
    user.then(okBox());
    user.then(okBox());
    command(tw::resources::kCmdOptions);
    EXPECT_EQ(log_, (Log{"dialog Options",
                         "box " + tw::formatText("Error: unable to open %s to write initialization file",
                                                 iniPath_.c_str()),
                         "box Error:  Unable to save options to initialization file"}));
    EXPECT_FALSE(unsaved()) << "options are no change to the data";
    EXPECT_FALSE(twtest::fileExists(iniPath_));

    // The new option works for the rest of the run: Save sorts.
    user.then(dialog([](OpenWindow& w) { w.pressEnter(); }));
    // Nothing is marked as unsaved at this point and Save still writes. The list was loaded in the
    // order "Later", "Earlier" with autosort off, so the sorted file can come only from the option
    // set in the dialog.
    command(tw::resources::kCmdSave);
    EXPECT_EQ(messages(), (Messages{"Earlier", "Later"}));
    EXPECT_NE(twtest::readFile(dataPath_).find(kEarlier + kLater), std::string::npos);
}

TEST_F(MainWindow, ResizingClearsTheSelectionAndKeepsTopLineWithinTheNewLimit)
{
    start(numberedEvents(30));
    const int h = lineHeight();
    ASSERT_GT(h, 0);
    setClientHeight(10 * h);
    EXPECT_EQ(tw::listView().scrollLimit, 20);
    EXPECT_EQ(scrollBar(), "0..20 at 0");
    scrollTo(20);
    EXPECT_EQ(tw::listView().topLine, 20);
    clickLine(9);
    EXPECT_EQ(selectedMessage(), "E29") << "the last event is on the lowest whole line";

    // Only whole lines count, so 20.5 lines give a limit of 30 - 20 = 10. The top line was 20 and
    // has to come down to 10, or blank space would stand below the last event.
    setClientHeight(20 * h + h / 2); // twenty whole lines
    EXPECT_EQ(tw::listView().scrollLimit, 10);
    EXPECT_EQ(tw::listView().topLine, 10);
    EXPECT_EQ(scrollBar(), "0..10 at 10");
    EXPECT_EQ(tw::listView().selectionY, -1);

    // The limit rises to 30 - 5 = 25. The top line, 10, is still within it and stays, so growing
    // the limit does not scroll the list.
    setClientHeight(5 * h);
    EXPECT_EQ(tw::listView().scrollLimit, 25);
    EXPECT_EQ(tw::listView().topLine, 10) << "a larger limit leaves topLine alone";
    EXPECT_EQ(scrollBar(), "0..25 at 10");
}

// The slider shows where the list is after the window grows, also for a
// list longer than the scroll bar's 16-bit range.
TEST_F(MainWindow, SliderFollowsTheListWhenTheWindowGrowsAtTheEnd)
{
    struct Case {
        int count;
        std::string atEndAfterGrowing;
    } cases[] = {
        {100, "0..80 at 80"},
        {40000, "0..32767 at 32767"},
    };
    for (const Case& c : cases) {
        start(numberedEvents(c.count));
        const int h = lineHeight();
        setClientHeight(10 * h);
        // At ten lines the last top line is count - 10. For 100 events that is 90, which fits the
        // bar; for 40000 it is 39990, beyond what the bar can hold, so the slider goes to its own
        // maximum of 32767 and the program has to map that to 39990.
        scrollTo(c.count - 10 > 32767 ? 32767 : c.count - 10);
        ASSERT_EQ(tw::listView().topLine, c.count - 10) << c.count;
        setClientHeight(20 * h);
        // Twice the height shows ten more lines, so the top line falls by ten: 90 to 80, and 39990
        // to 39980. The second is still beyond 32767, so the slider must stay at its maximum.
        EXPECT_EQ(tw::listView().topLine, c.count - 20) << c.count;
        EXPECT_EQ(scrollBar(), c.atEndAfterGrowing) << c.count;
        stop();
    }
}

// The wheel, over the list or its scroll bar, and the list's keys move
// the list through the scroll bar's own commands: list and slider agree.
TEST_F(MainWindow, WheelAndPageKeysScrollTheListAsItsScrollBarDoes)
{
    start(numberedEvents(30));
    const int h = lineHeight();
    setClientHeight(10 * h);
    QWidget* bar = platform::qt::peerWidget(WinWindowFromID(frame_, FID_VERTSCROLL));
    ASSERT_NE(bar, nullptr);
    // Read from the toolkit because the number of lines per notch is a desktop setting and may
    // differ between machines.
    const int perNotch = QApplication::wheelScrollLines();
    auto wheel = [this](QWidget* over, int delta) {
        return [this, over, delta] {
            QWheelEvent e(QPointF(5, 5), QPointF(over->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(over, &e);
            pump();
        };
    };
    auto press = [this](Qt::Key k) { return [this, k] { key(k, Qt::NoModifier); }; };
    // The steps build on each other: each begins where the one before left the list. With three
    // lines per notch the top line goes 3, 0, 3, 4, 20, 20, 19, 0. A delta of 120 is one notch in
    // Qt, so two events of 60 must add up to one and not be lost as fractions.
    struct Step {
        const char* why;
        std::function<void()> act;
        int topLine;
    } steps[] = {
        {"a notch down over the list", wheel(clientWidget(), -120), perNotch},
        {"a notch up over the scroll bar", wheel(bar, 120), 0},
        {"half a notch and another half", [&] { wheel(bar, -60)(); wheel(bar, -60)(); }, perNotch},
        {"Page Down, the bar's page command", press(Qt::Key_PageDown), perNotch + 1},
        {"End", press(Qt::Key_End), 20},
        {"Page Down at the end", press(Qt::Key_PageDown), 20},
        {"Page Up", press(Qt::Key_PageUp), 19},
        {"Home", press(Qt::Key_Home), 0},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(tw::listView().topLine, step.topLine) << step.why;
        EXPECT_EQ(scrollBar(), "0..20 at " + std::to_string(step.topLine)) << step.why;
    }
    EXPECT_EQ(log_, Log{});
}

// Without a window manager nobody hands the keyboard back after a box or a
// dialog: the layer does, so the next key reaches the list.
TEST_F(MainWindow, TheKeyboardComesBackAfterABoxOrADialog)
{
    start(numberedEvents(30));
    setClientHeight(10 * lineHeight());
    ScriptedUser user;
    user.then(okBox());
    command(tw::resources::kCmdDelete); // no selection: a box says so
    user.then(dialog([](OpenWindow& w) { w.pressEnter(); }));
    command(tw::resources::kCmdAbout);
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(QApplication::activeWindow(), frameWidget());
    ASSERT_EQ(QApplication::focusWidget(), clientWidget());
    // Sent to whichever widget has the focus and not through key(), which would activate the main
    // window itself and so hide a keyboard that was never handed back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    pump();
    EXPECT_EQ(tw::listView().topLine, 20) << "the key reached the list";
}

// In every font the client may get, a date of this century ends before
// the time column, and the time and the delay before theirs: the columns
// are five em increments apart.
TEST_F(MainWindow, EachTextOfALineEndsBeforeTheNextColumn)
{
    start(kEarlier);
    struct Case {
        const char* family;
        int pixels;
    } cases[] = {
        {"DejaVu Sans", 12}, {"DejaVu Sans", 17}, {"DejaVu Sans", 25}, {"DejaVu Sans Mono", 12},
        {"DejaVu Serif", 14}, {"Liberation Sans", 12}, {"Noto Sans", 13},
    };
    for (const Case& c : cases) {
        QFont font(QString::fromUtf8(c.family));
        font.setPixelSize(c.pixels);
        // The font is set on the widget, and the metrics are then read through a presentation
        // space of the same window, so the comparison uses the numbers the program would get for
        // that font.
        clientWidget()->setFont(font);
        HPS hps = WinGetPS(client_);
        FONTMETRICS m{};
        ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof m, &m)) << c.family;
        WinReleasePS(hps);
        const QFontMetrics fm(font);
        const std::string why = std::string(c.family) + " " + std::to_string(c.pixels) + "px";
        EXPECT_GE(m.lEmInc, m.lEmHeight) << why;
        // Sample texts for the date, the blank date, the time and the delay. Each must be narrower
        // than five em increments, the distance between columns: with an increment of 16 that is
        // less than 80 pixels.
        for (const char* text : {"[12/31/126", "[**/**/** ", " 23:59:59", "259200"})
            EXPECT_LT(fm.horizontalAdvance(QString::fromUtf8(text)), 5 * m.lEmInc) << why << ": " << text;
    }
}

// Help stands at the right end of the menu bar, and the arrow keys reach
// it along the bar like the other items.
TEST_F(MainWindow, HelpOnTheMenuBarIsReachedWithTheArrowKeys)
{
    start(kEarlier);
    auto* bar = frameWidget()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    const struct {
        const char* why;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } openings[] = {{"Alt+F", Qt::Key_F, Qt::AltModifier}, {"F10", Qt::Key_F10, Qt::NoModifier}};
    for (const auto& opening : openings) {
        key(opening.key, opening.modifiers);
        std::vector<std::string> reached;
        // Ends after four items even if the bar wraps around, and stops early if the bar loses its
        // active item. In that case the list of reached items is short and the comparison below
        // shows where it stopped.
        for (int i = 0; i < 4 && bar->activeAction() != nullptr; ++i) {
            reached.push_back(bar->activeAction()->text().toStdString());
            // An open menu takes the keyboard from the bar, so the key goes to the popup if there
            // is one. This lets the same loop serve an opening that drops a menu down and one that
            // just highlights the bar.
            QWidget* keys = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : bar;
            QTest::keyClick(keys, Qt::Key_Right);
            pump();
        }
        EXPECT_EQ(reached, (std::vector<std::string>{"&File", "&Edit", "&Options", "&Help"})) << opening.why;
        // Escape may first close a menu and then leave the bar, so it is repeated until neither is
        // active, at most three times. Otherwise the second opening would start from the state the
        // first one left.
        for (int i = 0; i < 3 && (QApplication::activePopupWidget() || bar->activeAction()); ++i) {
            QWidget* keys = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : bar;
            QTest::keyClick(keys, Qt::Key_Escape);
            pump();
        }
    }
    const QList<QAction*> items = bar->actions();
    ASSERT_FALSE(items.isEmpty());
    // The last item's left edge has to lie in the right half of the bar. Had it merely followed
    // the other items, it would start near the left.
    EXPECT_GT(bar->actionGeometry(items.back()).left(), bar->width() / 2) << "Help is at the right end";
}

TEST_F(MainWindow, TheWindowOffersItsIconAtTheSizesDesktopsUse)
{
    start(kEarlier);
    const QList<QSize> sizes = frameWidget()->windowIcon().availableSizes();
    for (int size : {16, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

// The system menu offers only the window commands that would change the
// window.
TEST_F(MainWindow, SystemMenuOffersWhatWouldChangeTheWindow)
{
    start(kEarlier);
    QMenu* popup = nullptr;
    for (QToolButton* b : frameWidget()->findChildren<QToolButton*>())
        if (b->menu() != nullptr)
            popup = b->menu();
    ASSERT_NE(popup, nullptr);
    // Builds one string of the items in menu order, with + for enabled and - for disabled, so a
    // single comparison covers order, wording and state. The tab in the Close item separates its
    // text from the key shown beside it.
    auto enabled = [popup] {
        std::string out;
        for (QAction* a : popup->actions())
            if (!a->isSeparator()) {
                out += a->isEnabled() ? '+' : '-';
                out += a->text().toStdString();
                out += ' ';
            }
        return out;
    };
    // Qt emits this signal just before a menu opens. Emitting it by hand lets the items bring
    // their state up to date without a popup on screen, and it is needed again after the window is
    // maximized.
    emit popup->aboutToShow();
    EXPECT_EQ(enabled(), "-&Restore +&Move +&Size +Mi&nimize +Ma&ximize +&Close\tAlt+F4 +&About ");
    frameWidget()->showMaximized();
    pump();
    emit popup->aboutToShow();
    EXPECT_EQ(enabled(), "+&Restore -&Move -&Size +Mi&nimize -Ma&ximize +&Close\tAlt+F4 +&About ");
}

// Clear and Reload keep the top line within the new list, so an event
// added next is on screen, or a scroll away.
TEST_F(MainWindow, AfterClearAndReloadTheListIsOnScreen)
{
    struct Case {
        const char* why;
        USHORT command;
        int topLine;
        std::string bar, barAfterAdd;
    } cases[] = {
        {"Clear", tw::resources::kCmdClear, 0, "0..0 at 0", "0..0 at 0"},
        {"Reload of a shorter file", tw::resources::kCmdReload, 2, "0..2 at 2", "0..3 at 2"},
    };
    for (const Case& c : cases) {
        start(numberedEvents(30));
        const int h = lineHeight();
        setClientHeight(10 * h);
        scrollTo(20);
        twtest::writeFile(dataPath_, numberedEvents(12));
        command(c.command);
        EXPECT_EQ(tw::listView().topLine, c.topLine) << c.why;
        EXPECT_EQ(scrollBar(), c.bar) << c.why;
        // Heights in the program's coordinates grow upward, so clientHeight - 1 is the topmost
        // pixel row and lineAt() has to give the top line there.
        EXPECT_EQ(tw::lineAt(tw::listView().clientHeight - 1).index, c.topLine) << c.why;

        ScriptedUser user;
        user.then(dialog([](OpenWindow& w) { w.pressEnter(); }));
        command(tw::resources::kCmdAddAfter);
        EXPECT_EQ(scrollBar(), c.barAfterAdd) << c.why;
        key(Qt::Key_End, Qt::NoModifier);
        // The added event is the last of the list, so this is its screen line after End. For
        // Reload it is 13 - 1 - 3 = 9, the lowest of the ten lines; for Clear it is 1 - 1 - 0 = 0.
        const int newLine = tw::mainState().events.count() - 1 - tw::listView().topLine;
        EXPECT_GE(newLine, 0) << c.why << ": the new event is on a line of the client";
        EXPECT_LT(newLine, 10) << c.why << ": the new event is on a line of the client";
        stop();
    }
}

TEST_F(MainWindow, DeleteMovesTheListUpAndKeepsTheBoxOnItsScreenLine)
{
    struct Case {
        const char* why;
        int topLine;
        std::string deleted, marked;
        int topLineAfter;
        std::string bar;
    } cases[] = {
        {"at the top the box moves to the event that followed", 0, "E02", "E03", 0, "0..19 at 0"},
        {"scrolled, the list moves down a line: the event that preceded", 20, "E22", "E21", 19, "0..19 at 19"},
    };
    for (const Case& c : cases) {
        start(numberedEvents(30));
        setClientHeight(10 * lineHeight());
        scrollTo(c.topLine);
        clickLine(2);
        ASSERT_EQ(selectedMessage(), c.deleted) << c.why;
        command(tw::resources::kCmdDelete);
        EXPECT_EQ(tw::mainState().events.count(), 29) << c.why;
        EXPECT_EQ(tw::listView().topLine, c.topLineAfter) << c.why;
        EXPECT_EQ(tw::listView().scrollLimit, 19) << c.why;
        EXPECT_EQ(scrollBar(), c.bar) << c.why;
        EXPECT_EQ(selectedMessage(), c.marked) << c.why;
        EXPECT_TRUE(unsaved()) << c.why;
        stop();
    }
}

TEST_F(MainWindow, AClickSelectsTheLineUnderThePointerAndBelowTheListBeeps)
{
    start(line(1, 1, 99, "One") + line(2, 1, 99, "Two"));
    clickLine(1);
    EXPECT_EQ(selectedMessage(), "Two");
    EXPECT_EQ(log_, Log{});

    // The box: descender pixels below the line's baseline up to a line
    // above that, 2 pixels inside the right edge.
    const QImage picture = clientWidget()->grab().toImage();
    const int h = lineHeight();
    const int descender = tw::listView().descender;
    // This column crosses the right side of the box and lies beyond the short messages, so the
    // dark pixels found in it belong to the box and not to text.
    const int x = clientWidget()->width() - 2;
    std::vector<int> boxRows;
    for (int row = 0; row < picture.height(); ++row)
        if (qGray(picture.pixel(x, row)) < 128)
            boxRows.push_back(row);
    ASSERT_FALSE(boxRows.empty()) << "no box drawn";
    EXPECT_EQ(boxRows.front(), h + descender - 1);
    EXPECT_EQ(boxRows.back(), 2 * h + descender - 1);
    EXPECT_EQ(boxRows.size(), static_cast<std::size_t>(h + 1));

    clickLine(4);
    EXPECT_EQ(log_, Log{"tone 523/100"});
    EXPECT_EQ(selectedMessage(), "Two") << "a click below the list keeps the selection";
    stop();

    log_.clear();
    start("");
    clickLine(0);
    EXPECT_EQ(log_, Log{"tone 523/100"}) << "an empty list beeps at every click";
    EXPECT_EQ(tw::listView().selectionY, -1);
}

// A click takes the line under its own position, even when a command has
// put the selection's position in the pointer's place since the pointer
// last moved.
TEST_F(MainWindow, AClickAfterACommandSelectsTheLineUnderTheClick)
{
    start(line(1, 1, 99, "one") + line(2, 1, 99, "two") + line(3, 1, 99, "three"));
    clickLine(0);
    QTest::mouseMove(clientWidget(), linePoint(2));
    pump();
    ScriptedUser user;
    user.then(dialog([](OpenWindow& w) { w.pressEsc(); }));
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(log_, Log{"dialog Edit"});
    QTest::mouseClick(clientWidget(), Qt::LeftButton, Qt::NoModifier, linePoint(2));
    pump();
    EXPECT_EQ(selectedMessage(), "three") << "the click's line, not the one selected before the command";

    clickLine(0);
    QTest::mouseMove(clientWidget(), linePoint(1));
    pump();
    user.then(dialog([](OpenWindow& w) { w.pressEsc(); }));
    key(Qt::Key_E, Qt::ControlModifier);
    user.then(dialog([](OpenWindow& w) {
        EXPECT_EQ(w.itemText(ids::edit::kMessage), "two") << "a double click edits the line it hits";
        w.pressEsc();
    }));
    QTest::mouseDClick(clientWidget(), Qt::LeftButton, Qt::NoModifier, linePoint(1));
    pump();
    EXPECT_EQ(log_, (Log{"dialog Edit", "dialog Edit", "dialog Edit"}));
}

// With the list focused, Up and Down move the box a line and the list
// scrolls a line when the box would leave it; the box stays on its event.
// Screen readers hear of the boxed line as the list's focused item.
TEST_F(MainWindow, UpAndDownMoveTheBoxAndScrollAtTheWindowsEdges)
{
    start(numberedEvents(30));
    setClientHeight(10 * lineHeight() + lineHeight() / 2); // ten whole lines and half of one
    auto press = [this](Qt::Key k) { return [this, k] { key(k, Qt::NoModifier); }; };
    // The steps depend on their order. After the first Up boxes E09, Down moves to E10; as E10 is
    // shown in part only, the list scrolls to bring it in whole. Page Down moves the list without
    // the box, so the box is dropped, and the next Up or Down begins again from the bottom or the
    // top whole line on screen.
    const struct Step {
        const char* why;
        std::function<void()> act;
        const char* boxed; // "" for no box
        int topLine;
    } steps[] = {
        {"the first Up boxes the bottom whole line", press(Qt::Key_Up), "E09", 0},
        {"Down past the bottom scrolls a line", press(Qt::Key_Down), "E10", 1},
        {"and again", press(Qt::Key_Down), "E11", 2},
        {"Up inside the window only moves the box", press(Qt::Key_Up), "E10", 2},
        {"Page Down scrolls and drops the box, as the bar does", press(Qt::Key_PageDown), "", 3},
        {"the first Down boxes the top line", press(Qt::Key_Down), "E03", 3},
        {"Up past the top scrolls a line", press(Qt::Key_Up), "E02", 2},
        {"End", press(Qt::Key_End), "", 20},
        {"Up from nothing at the end", press(Qt::Key_Up), "E29", 20},
        {"Down at the list's end stays", press(Qt::Key_Down), "E29", 20},
        {"Home", press(Qt::Key_Home), "", 0},
        {"Down", press(Qt::Key_Down), "E00", 0},
        {"Up at the list's top stays", press(Qt::Key_Up), "E00", 0},
        {"a click then Down", [this] { clickLine(4); key(Qt::Key_Down, Qt::NoModifier); }, "E05", 0},
        {"Shift+Down is not a list key", [this] { key(Qt::Key_Down, Qt::ShiftModifier); }, "E05", 0},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(selectedMessage(), step.boxed) << step.why;
        EXPECT_EQ(tw::listView().topLine, step.topLine) << step.why;
        EXPECT_EQ(scrollBar(), "0..20 at " + std::to_string(step.topLine)) << step.why;
        // Asks the accessibility interface what a screen reader would be told. With no box there
        // is no focused child, so the name stays empty and matches the "" of the step.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(clientWidget());
        ASSERT_NE(list, nullptr);
        QAccessibleInterface* focused = list->focusChild();
        const QString name = focused != nullptr ? focused->text(QAccessible::Name) : QString();
        // The accessible name joins the parts of the line with ", ", and the last part is the
        // message. The test's messages contain no comma, so the last section is the whole message.
        EXPECT_EQ(name.section(QStringLiteral(", "), -1).toStdString(), step.boxed)
            << step.why << ": the accessible list's focused line is " << name.toStdString();
    }
    EXPECT_EQ(log_, Log{}) << "no key beeps on a list with events";
    stop();

    start("");
    key(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(log_, Log{"tone 523/100"}) << "an empty list beeps, as a click on it does";
    EXPECT_EQ(tw::listView().selectionY, -1);
}

// Enter edits the boxed line as a double click does, and the Delete key
// runs Delete; without a box they say what the commands say.
TEST_F(MainWindow, EnterAndDeleteActOnTheBoxedLine)
{
    start(line(1, 1, 99, "One") + line(2, 1, 99, "Two") + line(3, 1, 99, "Three"));
    ScriptedUser user;
    user.then(okBox());
    key(Qt::Key_Return, Qt::NoModifier);
    user.then(okBox());
    key(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(log_, (Log{"box Please select data to edit by clicking on the line before selecting edit",
                         "box Please select data to delete by clicking on the line before selecting delete"}));
    log_.clear();

    // With no box the first Down takes the top line, "One"; the second moves on to "Two".
    key(Qt::Key_Down, Qt::NoModifier);
    key(Qt::Key_Down, Qt::NoModifier);
    user.then(dialog([](OpenWindow& w) {
        EXPECT_EQ(w.itemText(ids::edit::kMessage), "Two");
        w.replaceText(ids::edit::kMessage, "Second");
        w.pressEnter();
    }));
    key(Qt::Key_Return, Qt::NoModifier);
    user.then(dialog([](OpenWindow& w) {
        EXPECT_EQ(w.itemText(ids::edit::kMessage), "Second") << "the keypad's Enter too";
        w.pressEsc();
    }));
    // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return, so each needs its
    // own check.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(log_, (Log{"dialog Edit", "dialog Edit"}));
    EXPECT_EQ(messages(), (Messages{"One", "Second", "Three"}));
    EXPECT_TRUE(unsaved());
    key(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(messages(), (Messages{"One", "Three"}));
    EXPECT_EQ(selectedMessage(), "Three") << "the box stays on its screen line, as after Delete from the menu";
}

TEST_F(MainWindow, LinesShowTheirStateInColour)
{
    // The clock stands at noon on 7 March 1996. The first event is an hour ahead, 3600 seconds,
    // well within its delay of 259200, so it is due. The one of 1990 has passed and the one of
    // 1999 is more than its delay away.
    start(line(7, 3, 96, "Due within the hour", 13) + line(1, 1, 90, "Expired in 1990") +
          line(1, 1, 99, "Later in 1999"));
    const QImage picture = clientWidget()->grab().toImage();
    const int h = lineHeight();
    const int descender = tw::listView().descender;
    struct Case {
        const char* why;
        int line;
        const char* colour;
    } cases[] = {{"due", 0, "red"}, {"expired", 1, "blue"}, {"neither", 2, "black"}};
    for (const Case& c : cases) {
        // The glyphs of line k lie between its baseline's ascent and descent.
        int red = 0, blue = 0, black = 0;
        for (int row = c.line * h + descender; row < (c.line + 1) * h + descender; ++row) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, row);
                const int r = qRed(p), g = qGreen(p), b = qBlue(p);
                // Each comparison adds 0 or 1. The limits leave out the pale mixed pixels at the
                // edges of smoothed letters: a light red such as 255, 128, 128 counts for none of
                // the three colours.
                red += r > 150 && g < 100 && b < 100;
                blue += b > 150 && r < 100 && g < 100;
                black += r < 100 && g < 100 && b < 100;
            }
        }
        const std::string counts =
            "red " + std::to_string(red) + ", blue " + std::to_string(blue) + ", black " + std::to_string(black);
        const std::string colour = c.colour;
        EXPECT_GT(colour == "red" ? red : colour == "blue" ? blue : black, 20) << c.why << ": " << counts;
        // The sum equals the expected colour's count only if the other two are zero, so one stray
        // pixel of another colour fails the check. The limit of 20 above makes sure that text was
        // drawn at all.
        EXPECT_EQ(red + blue + black, colour == "red" ? red : colour == "blue" ? blue : black)
            << c.why << ": only " << colour << " pixels, " << counts;
    }
}

TEST_F(MainWindow, AboutFromTheSystemMenuAndFromTheFileMenuIsOneDialog)
{
    start(kEarlier);
    // qobject_cast gives null when the widget is missing or of another class, and the ASSERTs
    // below stop the test before such a pointer is used.
    auto* sysButton = qobject_cast<QToolButton*>(platform::qt::peerWidget(WinWindowFromID(frame_, FID_SYSMENU)));
    auto* bar = qobject_cast<QMenuBar*>(platform::qt::peerWidget(WinWindowFromID(frame_, FID_MENU)));
    ASSERT_TRUE(sysButton != nullptr && sysButton->menu() != nullptr);
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> systemItems = sysButton->menu()->actions();
    ASSERT_GE(systemItems.size(), 2);
    EXPECT_TRUE(systemItems[systemItems.size() - 2]->isSeparator()) << "a separator, then About, at the end";
    QAction* systemAbout = systemItems.back();
    EXPECT_EQ(systemAbout->text().toStdString(), "&About");

    QAction* fileAbout = nullptr;
    for (QAction* top : bar->actions())
        if (top->text() == QStringLiteral("&File") && top->menu() != nullptr)
            for (QAction* item : top->menu()->actions())
                if (item->text() == QStringLiteral("&About"))
                    fileAbout = item;
    ASSERT_NE(fileAbout, nullptr);

    std::vector<std::string> shown;
    // Collects the text of every label that has any, in one string. Comparing the two strings
    // later shows that both menu items open a dialog with the same content, without the test
    // listing that content.
    auto about = [&shown](OpenWindow& w) {
        std::string texts;
        for (const QLabel* label : w.widget()->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts += label->text().toStdString() + "|";
        shown.push_back(texts);
        EXPECT_TRUE(activate(w.widget()));
        w.pressEnter();
    };
    ScriptedUser user;
    user.then(about).then(about);
    systemAbout->trigger();
    pump();
    fileAbout->trigger();
    pump();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("TICKWISE v1.0"), std::string::npos) << shown[0];
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_FALSE(unsaved());
    EXPECT_EQ(messages(), Messages{"Earlier"});
}

TEST_F(MainWindow, HelpWithoutAHelpInstanceDoesNothing)
{
    // Checked before the window starts, because the test has a meaning only while no help instance
    // exists; start() does not create one.
    ASSERT_EQ(tw::helpInstance(), NULLHANDLE);
    start(kEarlier + kLater);
    clickLine(0);
    const QImage before = clientWidget()->grab().toImage();
    // Counts visible top-level windows of any kind, so a help window that is not modal would be
    // noticed too.
    auto visibleWindows = [] {
        int n = 0;
        for (const QWidget* w : QApplication::topLevelWidgets())
            n += w->isVisible();
        return n;
    };
    const int windowsBefore = visibleWindows();
    ScriptedUser user; // any modal window would fail the test
    command(tw::resources::kCmdHelp);
    EXPECT_EQ(log_, Log{});
    EXPECT_EQ(visibleWindows(), windowsBefore) << "no window opened";
    EXPECT_EQ(selectedMessage(), "Earlier");
    EXPECT_FALSE(unsaved());
    EXPECT_TRUE(clientWidget()->grab().toImage() == before);
}

} // namespace

// The session's end: the user is asked only where the session manager lets
// the program ask, Cancel keeps the program (and cancels the logout), and
// where nobody may be asked the unsaved list is kept for the next start.
TEST_F(MainWindow, SessionEndAsksWhereItMayAndKeepsTheEditsWhereNobodyMay)
{
    // NoOne leaves the request without a way to ask, Refused gives it one that answers no, and
    // Granted one that answers yes. The first two must end alike, with the edits kept.
    enum class May { NoOne, Refused, Granted };
    struct Case {
        const char* why;
        std::string data;  // kLater + kEarlier: autosort leaves it unsaved
        May may;
        ULONG answer;      // to "Exit without saving?", when asked
        bool ends;
        Log asked;
        bool kept;
    } cases[] = {
        {"nothing unsaved: ends, asks nothing", kEarlier + kLater, May::Granted, MBID_OK, true, {}, false},
        {"unsaved, may ask, OK: ends unsaved", kLater + kEarlier, May::Granted, MBID_OK, true,
         {"box Exit without saving?"}, false},
        {"unsaved, may ask, Cancel: goes on", kLater + kEarlier, May::Granted, MBID_CANCEL, false,
         {"box Exit without saving?"}, false},
        {"unsaved, the manager refuses: kept", kLater + kEarlier, May::Refused, MBID_OK, true, {}, true},
        {"unsaved, no manager to ask: kept", kLater + kEarlier, May::NoOne, MBID_OK, true, {}, true},
    };
    // The variable names the base directory for state files on a desktop that follows the XDG
    // convention. Pointing it into the test's folder keeps the edits out of the home directory of
    // whoever runs the test.
    setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
    for (const Case& c : cases) {
        log_.clear();
        start(c.data, kSortOnLoad);
        ASSERT_EQ(unsaved(), c.data != kEarlier + kLater) << c.why;
        platform::EndRequest request;
        request.kind = platform::EndRequest::Kind::SessionEnd;
        int asks = 0;
        // mayAsk stays empty for NoOne, so the program has to check that it is set before it calls
        // it. The counter shows how often the manager was consulted, which the log of boxes
        // cannot.
        if (c.may != May::NoOne)
            request.mayAsk = [&asks, &c] {
                ++asks;
                return c.may == May::Granted;
            };
        ScriptedUser user;
        if (!c.asked.empty())
            user.then(box(MB_OKCANCEL | MB_ICONQUESTION, c.answer));
        EXPECT_EQ(tw::endOnRequest(request, client_), c.ends) << c.why;
        EXPECT_EQ(log_, c.asked) << c.why;
        // With nothing unsaved the count must be 0 even though permission would be granted. With
        // unsaved changes it is 0 where there is nobody to ask and 1 otherwise, whatever the
        // answer.
        EXPECT_EQ(asks, c.data == kEarlier + kLater ? 0 : (c.may == May::NoOne ? 0 : 1))
            << c.why << ": the manager is asked only when there is something to ask about";
        EXPECT_EQ(platform::messageWaiting(), c.ends) << c.why << ": an end posts WM_QUIT";
        // Each case that ends leaves the flag clear, including those where the edits were kept and
        // not saved. After Cancel it is still set, so a later close asks again.
        EXPECT_EQ(unsaved(), !c.ends) << c.why;
        const std::string kept = tw::keptEditsOf(dataPath_);
        EXPECT_EQ(!kept.empty(), c.kept) << c.why;
        if (c.kept) {
            EXPECT_NE(twtest::readFile(kept).find("Earlier"), std::string::npos) << c.why;
            // The events were sorted when they were loaded, so "Earlier" standing before "Later"
            // shows that the list in memory was kept and not a copy of the data file.
            EXPECT_LT(twtest::readFile(kept).find("Earlier"), twtest::readFile(kept).find("Later"))
                << c.why << ": the list as it was, sorted";
            // Removed so that the next case does not find these edits, neither when its window
            // starts nor in its own check for kept edits.
            tw::forgetKeptEdits(dataPath_);
        }
        EXPECT_EQ(twtest::readFile(dataPath_), c.data) << c.why << ": the data file is never written";
        QMSG qmsg{};
        while (platform::messageWaiting())
            WinGetMsg(hab_, &qmsg, NULLHANDLE, 0, 0); // the WM_QUIT, for the next case
        stop();
    }
    unsetenv("XDG_STATE_HOME");
}

// Memory running out at a save: the write error and the summary, the file
// as it was, the flag still set, and the program going on; the next save,
// with memory back, writes.
TEST_F(MainWindow, SaveThatRunsOutOfMemoryTellsTheWriteErrorAndKeepsTheFile)
{
    // Both ways of saving need memory at different points. The second also copies the old file
    // first, so its check that no backup appeared shows that the failure came before anything was
    // written.
    struct Case {
        const char* why;
        std::string options;
    } cases[] = {
        {"a plain save", kNoOptions},
        {"a save with a backup", std::string("\0\0\0\0\0\1\0", 7)},
    };
    for (const Case& c : cases) {
        log_.clear();
        start(kLater + kEarlier, kSortOnLoad);
        ASSERT_TRUE(unsaved());
        twtest::writeFile(iniPath_, c.options);
        // The window has already read its options, so the file written above has no effect on this
        // run; the backup option, the sixth byte, is set directly in the running program.
        tw::mainState().options.backupDataFile = c.options[5];
        // The hook stays installed for both saves and reads this flag through a reference, so
        // clearing the flag is what gives the memory back for the second save.
        bool faulted = true;
        tw::fsys::setFaultHook([&faulted](tw::fsys::Call call) {
            return faulted && call == tw::fsys::Call::Allocate ? ENOMEM : 0;
        });
        ScriptedUser user;
        user.then(dialog([](OpenWindow& w) { w.pressEnter(); }));
        user.then(okBox());
        user.then(okBox());
        key(Qt::Key_F3, Qt::ShiftModifier);
        faulted = false;
        EXPECT_EQ(log_, (Log{"tone 523/100", "dialog File - Save",
                             "box " + tw::formatText("Error: unable to write data file %s", dataPath_.c_str()),
                             "box Error:  Unable to save data file"}))
            << c.why;
        EXPECT_EQ(twtest::readFile(dataPath_), kLater + kEarlier) << c.why << ": the old file is whole";
        EXPECT_FALSE(twtest::fileExists(dataPath_ + ".bak")) << c.why << ": nothing was copied either";
        EXPECT_TRUE(unsaved()) << c.why;

        log_.clear();
        user.then(dialog([](OpenWindow& w) { w.pressEnter(); }));
        key(Qt::Key_F3, Qt::ShiftModifier);
        EXPECT_EQ(log_, (Log{"tone 523/100", "dialog File - Save"})) << c.why;
        EXPECT_FALSE(unsaved()) << c.why;
        // Autosort on load had put "Earlier" first in the list, so a successful save has to change
        // the file, which still held the old order after the failed one.
        EXPECT_NE(twtest::readFile(dataPath_), kLater + kEarlier) << c.why << ": saved, sorted";
        tw::fsys::setFaultHook({});
        stop();
        // A save with a backup leaves this file behind, and a later case would then fail its check
        // that none exists. Removing a file that is not there is no error.
        std::filesystem::remove(dataPath_ + ".bak");
    }
}
