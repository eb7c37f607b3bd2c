// SPDX-License-Identifier: MIT
// Message-sequence tests of the window core: a recording procedure logs
// every message it receives, and each test compares the log with the
// sequence the program relies on.
#include "platform/pm_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr ULONG WM_TEST = 0x1000; // a message of the test's own
constexpr const char* kRecordingClass = "Recording";

struct Logged {
    HWND hwnd;
    ULONG msg;
    ULONG mp1;
    ULONG mp2;
    // Facts the procedure saw while the message was being handled.
    HWND parentThen = NULLHANDLE;
    BOOL aliveThen = FALSE;
};

std::vector<Logged>& log()
{
    static std::vector<Logged> entries;
    return entries;
}

// Logs the message, then answers it as a client that handles nothing would,
// except that a WM_TEST returns its mp2 so results can be traced.
MRESULT recordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    log().push_back({hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2), WinQueryWindow(hwnd, QW_PARENT),
                     WinIsWindow(NULLHANDLE, hwnd)});
    if (msg == WM_TEST)
        return mp2;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A client that refuses to be created.
MRESULT refusingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE)
        return MRFROMLONG(TRUE);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// "hwnd:msg" for each entry, the form expected sequences are written in.
std::vector<std::string> sequence(const std::vector<Logged>& entries, HWND frame, HWND client)
{
    std::vector<std::string> out;
    for (const auto& e : entries) {
        std::string who = e.hwnd == client ? "client" : e.hwnd == frame ? "frame" : std::to_string(e.hwnd);
        std::string what;
        switch (e.msg) {
        case WM_CREATE: what = "WM_CREATE"; break;
        case WM_DESTROY: what = "WM_DESTROY"; break;
        case WM_CLOSE: what = "WM_CLOSE"; break;
        case WM_TEST: what = "WM_TEST(" + std::to_string(e.mp1) + "," + std::to_string(e.mp2) + ")"; break;
        default: what = std::to_string(e.msg); break;
        }
        out.push_back(who + ":" + what);
    }
    return out;
}

class WindowCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        log().clear();
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_NE(hab, NULLHANDLE);
        ASSERT_NE(hmq, NULLHANDLE);
        ASSERT_TRUE(WinRegisterClass(hab, kRecordingClass, recordingProc, CS_SIZEREDRAW, 0));
    }
    void TearDown() override
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }

    // The main window as start-up makes it: invisible, with the recording
    // procedure as its client.
    HWND createMain(HWND* client)
    {
        ULONG flags = 0xCC7F;
        return WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kRecordingClass, "TickWise", 0, NULLHANDLE, 1, client);
    }

    // Takes and dispatches messages until WinGetMsg says to stop; returns
    // the message it stopped on.
    QMSG runLoop()
    {
        QMSG qmsg{};
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);
        return qmsg;
    }

    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
};

TEST_F(WindowCore, StdWindowCreatesTheClientInsideTheCall)
{
    HWND client = NULLHANDLE;
    HWND frame = createMain(&client);
    ASSERT_NE(frame, NULLHANDLE);
    ASSERT_NE(client, NULLHANDLE);
    EXPECT_NE(frame, client);

    // WM_CREATE has been handled, and is the only message so far.
    EXPECT_EQ(sequence(log(), frame, client), (std::vector<std::string>{"client:WM_CREATE"}));
    // While it was handled the client already had the frame as its parent:
    // the main window looks up its frame's controls from there.
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].parentThen, frame);
    EXPECT_TRUE(log()[0].aliveThen);

    EXPECT_TRUE(WinIsWindow(hab, frame));
    EXPECT_TRUE(WinIsWindow(hab, client));
    EXPECT_EQ(WinQueryWindow(client, QW_PARENT), frame);
    EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
    EXPECT_EQ(WinQueryWindowUShort(client, -1), FID_CLIENT) << "QWS_ID";
    char title[32] = {};
    EXPECT_EQ(WinQueryWindowText(frame, sizeof title, title), 8);
    EXPECT_STREQ(title, "TickWise");
    // An invisible frame has no horizontal scroll bar to find, and nothing
    // is left in the queue.
    EXPECT_EQ(WinWindowFromID(frame, FID_HORZSCROLL), NULLHANDLE);
    QMSG qmsg{};
    EXPECT_FALSE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_QUIT);
    WinDestroyWindow(frame);
}

TEST_F(WindowCore, DestroyingTheFrameDestroysTheClient)
{
    HWND client = NULLHANDLE;
    HWND frame = createMain(&client);
    log().clear();

    EXPECT_TRUE(WinDestroyWindow(frame));
    EXPECT_EQ(sequence(log(), frame, client), (std::vector<std::string>{"client:WM_DESTROY"}));
    ASSERT_EQ(log().size(), 1u);
    EXPECT_TRUE(log()[0].aliveThen) << "the client is still a window while it handles WM_DESTROY";

    // Both handles stop naming windows, and stay so when new windows come.
    HWND otherClient = NULLHANDLE;
    HWND otherFrame = createMain(&otherClient);
    for (HWND dead : {frame, client}) {
        EXPECT_FALSE(WinIsWindow(hab, dead)) << dead;
        EXPECT_NE(dead, otherFrame);
        EXPECT_NE(dead, otherClient);
        EXPECT_EQ(WinQueryWindow(dead, QW_PARENT), NULLHANDLE) << dead;
        EXPECT_FALSE(WinDestroyWindow(dead)) << dead;
    }
    EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), NULLHANDLE);
    log().clear();
    WinDestroyWindow(otherFrame);
    EXPECT_EQ(sequence(log(), otherFrame, otherClient), (std::vector<std::string>{"client:WM_DESTROY"}))
        << "only the new window's client hears of its destruction";
}

TEST_F(WindowCore, ParentHearsOfItsDestructionBeforeItsChildren)
{
    HWND parent = WinCreateWindow(HWND_OBJECT, kRecordingClass, "", 0, 0, 0, 0, 0, NULLHANDLE, NULLHANDLE, 7,
                                  nullptr, nullptr);
    HWND first = WinCreateWindow(parent, kRecordingClass, "", 0, 0, 0, 0, 0, parent, NULLHANDLE, 8, nullptr,
                                 nullptr);
    HWND second = WinCreateWindow(parent, kRecordingClass, "", 0, 0, 0, 0, 0, parent, NULLHANDLE, 9, nullptr,
                                  nullptr);
    ASSERT_NE(second, NULLHANDLE);
    EXPECT_EQ(WinWindowFromID(parent, 9), second);
    log().clear();

    WinDestroyWindow(parent);
    ASSERT_EQ(log().size(), 3u);
    EXPECT_EQ(log()[0].hwnd, parent);
    EXPECT_EQ(log()[0].msg, WM_DESTROY);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(log()[i].msg, WM_DESTROY);
        EXPECT_TRUE(log()[i].hwnd == first || log()[i].hwnd == second) << i;
    }
    EXPECT_NE(log()[1].hwnd, log()[2].hwnd);
    EXPECT_FALSE(WinIsWindow(hab, first));
    EXPECT_FALSE(WinIsWindow(hab, second));
}

TEST_F(WindowCore, RefusedCreationGivesNoWindow)
{
    ASSERT_TRUE(WinRegisterClass(hab, "Refusing", refusingProc, 0, 0));
    EXPECT_EQ(WinCreateWindow(HWND_OBJECT, "Refusing", "", 0, 0, 0, 0, 0, NULLHANDLE, NULLHANDLE, 1, nullptr,
                              nullptr),
              NULLHANDLE);
    EXPECT_EQ(WinCreateWindow(HWND_OBJECT, "NoSuchClass", "", 0, 0, 0, 0, 0, NULLHANDLE, NULLHANDLE, 1, nullptr,
                              nullptr),
              NULLHANDLE);
}

TEST_F(WindowCore, CloseLeftToTheDefaultProcedureEndsTheLoop)
{
    HWND client = NULLHANDLE;
    HWND frame = createMain(&client);
    log().clear();

    // The frame's close box: the frame passes WM_CLOSE to the client, which
    // leaves it to WinDefWindowProc, which posts WM_QUIT.
    WinPostMsg(frame, WM_CLOSE, MPVOID, MPVOID);
    WinPostMsg(client, WM_TEST, MPFROMLONG(1), MPFROMLONG(2)); // already queued when WM_QUIT comes
    QMSG last = runLoop();
    EXPECT_EQ(last.msg, WM_QUIT);
    EXPECT_EQ(sequence(log(), frame, client), (std::vector<std::string>{"client:WM_CLOSE", "client:WM_TEST(1,2)"}));
    EXPECT_TRUE(WinIsWindow(hab, client)) << "WM_CLOSE alone destroys nothing";

    // Straight to the default procedure, as the client does.
    log().clear();
    WinDefWindowProc(client, WM_CLOSE, MPVOID, MPVOID);
    QMSG qmsg{};
    EXPECT_FALSE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_QUIT);
    EXPECT_TRUE(log().empty());
    WinDestroyWindow(frame);
}

TEST_F(WindowCore, PostedMessagesArriveInOrderWithTheirParameters)
{
    HWND client = NULLHANDLE;
    HWND frame = createMain(&client);
    HWND other = WinCreateWindow(HWND_OBJECT, kRecordingClass, "", 0, 0, 0, 0, 0, NULLHANDLE, NULLHANDLE, 5,
                                 nullptr, nullptr);
    log().clear();

    EXPECT_TRUE(WinPostMsg(client, WM_TEST, MPFROMLONG(1), MPFROMLONG(10)));
    EXPECT_TRUE(WinPostMsg(other, WM_TEST, MPFROMLONG(2), MPFROMLONG(20)));
    EXPECT_TRUE(WinPostMsg(client, WM_TEST, MPFROMLONG(3), MPFROMLONG(0xFFFFFFFF)));
    EXPECT_TRUE(log().empty()) << "posting delivers nothing by itself";

    std::vector<ULONG> results;
    QMSG qmsg{};
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        results.push_back(LONGFROMMR(WinDispatchMsg(hab, &qmsg)));
    EXPECT_EQ(qmsg.msg, WM_QUIT) << "an empty queue with nothing to wait for ends the loop";

    ASSERT_EQ(log().size(), 3u);
    EXPECT_EQ(sequence(log(), frame, client),
              (std::vector<std::string>{"client:WM_TEST(1,10)", std::to_string(other) + ":WM_TEST(2,20)",
                                        "client:WM_TEST(3,4294967295)"}));
    EXPECT_EQ(results, (std::vector<ULONG>{10, 20, 0xFFFFFFFF})) << "WinDispatchMsg returns the procedure's result";
    EXPECT_EQ(LONGFROMMR(WinSendMsg(client, WM_TEST, MPVOID, MPFROMLONG(42))), 42u);
    WinDestroyWindow(other);
    WinDestroyWindow(frame);
}

TEST_F(WindowCore, DeadWindowsGetNothing)
{
    HWND client = NULLHANDLE;
    HWND frame = createMain(&client);
    HWND other = WinCreateWindow(HWND_OBJECT, kRecordingClass, "", 0, 0, 0, 0, 0, NULLHANDLE, NULLHANDLE, 5,
                                 nullptr, nullptr);
    WinPostMsg(client, WM_TEST, MPFROMLONG(1), MPVOID);
    WinPostMsg(other, WM_TEST, MPFROMLONG(2), MPVOID);
    WinPostMsg(frame, WM_TEST, MPFROMLONG(3), MPVOID);
    WinDestroyWindow(frame);
    log().clear();

    // Messages queued for the destroyed windows are dropped; the others stay.
    QMSG qmsg{};
    std::vector<HWND> taken;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        taken.push_back(qmsg.hwnd);
        WinDispatchMsg(hab, &qmsg);
    }
    EXPECT_EQ(taken, std::vector<HWND>{other});
    EXPECT_EQ(sequence(log(), frame, client), (std::vector<std::string>{std::to_string(other) + ":WM_TEST(2,0)"}));

    log().clear();
    EXPECT_FALSE(WinPostMsg(client, WM_TEST, MPFROMLONG(4), MPVOID));
    EXPECT_EQ(WinSendMsg(client, WM_TEST, MPVOID, MPFROMLONG(5)), MRVOID);
    EXPECT_EQ(WinSendMsg(frame, WM_CLOSE, MPVOID, MPVOID), MRVOID);
    EXPECT_EQ(WinSendMsg(NULLHANDLE, WM_TEST, MPVOID, MPFROMLONG(6)), MRVOID);
    EXPECT_TRUE(log().empty());
    // Nothing was queued either, not even a WM_QUIT from the dead frame's
    // WM_CLOSE: a marker posted now is the next message.
    WinPostMsg(other, WM_TEST, MPFROMLONG(7), MPVOID);
    runLoop();
    EXPECT_EQ(sequence(log(), frame, client), (std::vector<std::string>{std::to_string(other) + ":WM_TEST(7,0)"}));
    WinDestroyWindow(other);
}

} // namespace
