// SPDX-License-Identifier: MIT
#include "app/list_view.h"

#include "support/recorder.h"

#include "platform/pm_ctl.h"
#include "platform/pm_gpi.h"
#include "platform/pm_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tw::DateTime;
// Short form that keeps the DateTime rows below readable. A field that holds it is expected to
// print as ** in the list's columns.
constexpr std::int32_t W = tw::kWildcard;

// A scroll bar that records what the view tells it.
std::vector<std::string>& scrollLog()
{
    // Built on the first call and shared by the window procedure and the tests. It outlives each
    // test, so a test that counts entries has to clear it first.
    static std::vector<std::string> log;
    return log;
}

// A window procedure has no object to keep its results in, so they go to the shared log. Messages
// other than the two below are answered with MRVOID and leave no entry.
MRESULT recordingScrollBar(HWND, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // mp1 carries the position, mp2 the first and last value. The casts to SHORT read them as
    // signed 16-bit numbers, so a limit of 32768 would be logged as -32768 and fail the
    // comparison.
    if (msg == SBM_SETSCROLLBAR)
        scrollLog().push_back("range " + std::to_string(static_cast<SHORT>(SHORT1FROMMP(mp2))) + ".." +
                              std::to_string(static_cast<SHORT>(SHORT2FROMMP(mp2))) + " at " +
                              std::to_string(static_cast<SHORT>(SHORT1FROMMP(mp1))));
    else if (msg == SBM_SETPOS)
        scrollLog().push_back("pos " + std::to_string(static_cast<SHORT>(SHORT1FROMMP(mp1))));
    return MRVOID;
}

// Gives each test a real window as scroll bar and the same geometry: 140 / 14 makes ten whole
// lines. The view's state is shared by the whole process, so it is set up anew for each test.
class ListView : public ::testing::Test {
protected:
    void SetUp() override
    {
        WinRegisterClass(NULLHANDLE, "TestScrollBar", recordingScrollBar, 0, 0);
        bar_ = WinCreateWindow(HWND_DESKTOP, "TestScrollBar", nullptr, 0, 0, 0, 0, 0, NULLHANDLE, NULLHANDLE,
                               FID_VERTSCROLL, nullptr, nullptr);
        auto& v = tw::listView();
        // The fresh state has to come before the fields below. It drops what an earlier test left,
        // such as a top line or a selection, and would wipe the fields if it came later.
        v = tw::ListViewState{};
        v.verticalScrollBar = bar_;
        v.lineHeight = 14;
        v.descender = 3;
        v.columnUnit = 10;
        v.clientWidth = 400;
        v.clientHeight = 140; // ten whole lines
        // Cleared last, so that a message sent while the window was set up does not count in a
        // test.
        scrollLog().clear();
    }
    void TearDown() override { WinDestroyWindow(bar_); }
    HWND bar_ = NULLHANDLE;
};

// The limit is the count less the whole lines that fit, and not below 0: 11 - 10 = 1, 500 - 10 =
// 490, while 4 - 10 gives 0. Each call must send one range message, even when there is nothing to
// scroll, and pass on the position it was given.
TEST_F(ListView, ScrollRangeFromCountAndClient)
{
    struct Case {
        const char* why;
        std::int32_t count, limit;
    } cases[] = {{"empty", 0, 0}, {"shorter than the client", 4, 0}, {"exactly full", 10, 0},
                 {"one more than fits", 11, 1}, {"long", 500, 490}};
    for (const auto& c : cases) {
        scrollLog().clear();
        EXPECT_EQ(tw::setScrollRange(3, 140, 14, c.count), c.limit) << c.why;
        ASSERT_EQ(scrollLog().size(), 1u) << c.why;
        EXPECT_EQ(scrollLog()[0], "range 0.." + std::to_string(c.limit) + " at 3") << c.why;
    }
    // A line height of 0 cannot be a divisor, so the limit must be 0 although there are five
    // events.
    EXPECT_EQ(tw::setScrollRange(0, 0, 0, 5), 0) << "an unmeasured font";
}

TEST_F(ListView, LongListsMapOntoTheSixteenBitScrollBar)
{
    EXPECT_EQ(tw::setScrollRange(0, 140, 14, 100010), 100000);
    EXPECT_EQ(scrollLog().back(), "range 0..32767 at 0");
    EXPECT_EQ(tw::lineFromSlider(32767, 100000), 100000) << "the last event can be reached";
    EXPECT_EQ(tw::sliderFromLine(50000, 100000), 16383);
    EXPECT_EQ(tw::lineFromSlider(1234, 30000), 1234) << "short lists keep the plain positions";
    // A top line past the limit, as a resize finds it before it keeps the
    // line within the new limit, is the slider's end.
    EXPECT_EQ(tw::sliderFromLine(100000, 99990), 32767);
    // The line is held to the limit on the unscaled path as well.
    EXPECT_EQ(tw::sliderFromLine(40000, 30000), 30000);
}

TEST_F(ListView, LineAtBandsAndRectangles)
{
    auto& v = tw::listView();
    // With a top line other than 0, an index that left it out would fail in each row.
    v.topLine = 5;
    struct Case {
        std::int32_t y, index;
        RECTL rect;
    } cases[] = {
        {140, 5, {0, 140 - 14 - 3 - 4, 400, 140}},    // the top edge is line 0
        {127, 5, {0, 119, 400, 140}},                 // still line 0
        {126, 6, {0, 140 - 14 - 14 - 3 - 4, 400, 126}}, // one line height down
        {0, 15, {0, -14 - 3 - 4, 400, 0}},            // the bottom edge starts line 10
        {-1, 15, {0, -14 - 3 - 4, 400, 0}},           // -1, "no selection", lands there too
    };
    for (const auto& c : cases) {
        tw::LineHit hit = tw::lineAt(c.y);
        EXPECT_EQ(hit.index, c.index) << "y " << c.y;
        EXPECT_EQ(hit.rect.yBottom, c.rect.yBottom) << "y " << c.y;
        EXPECT_EQ(hit.rect.yTop, c.rect.yTop) << "y " << c.y;
        EXPECT_EQ(hit.rect.xRight, 400) << "y " << c.y;
    }
}

// The rows are one sequence on the same state: each starts from the top line the row before it
// left, so their order matters. The page commands move by one line too, as SB_PAGEDOWN goes from 1
// to 2.
TEST_F(ListView, ScrollingMovesOneLineAndClearsTheSelection)
{
    auto& v = tw::listView();
    // A limit of 2 lets the second SB_LINEDOWN meet the end, where neither the line nor the scroll
    // bar may change.
    v.scrollLimit = 2;
    struct Step {
        USHORT command;
        SHORT slider;
        std::int32_t topLine;
        const char* logged; // "" when the list does not move
    } steps[] = {
        {SB_LINEUP, 0, 0, ""},         {SB_LINEDOWN, 0, 1, "pos 1"},  {SB_PAGEDOWN, 0, 2, "pos 2"},
        {SB_LINEDOWN, 0, 2, ""},       {SB_SLIDERTRACK, 0, 2, ""},    {SB_ENDSCROLL, 0, 2, ""},
        {SB_PAGEUP, 0, 1, "pos 1"},    {SB_SLIDERPOSITION, 0, 0, "pos 0"},
    };
    for (const auto& s : steps) {
        scrollLog().clear();
        // Set before each step, so that the -1 checked below comes from this call, also for
        // commands that do not move the list.
        v.selectionY = 50;
        tw::scrollList(NULLHANDLE, MPFROM2SHORT(static_cast<USHORT>(s.slider), s.command));
        EXPECT_EQ(v.selectionY, -1) << s.command;
        EXPECT_EQ(v.topLine, s.topLine) << s.command;
        EXPECT_EQ(scrollLog().empty() ? std::string() : scrollLog()[0], s.logged) << s.command;
    }
}

TEST(ListViewTexts, ColumnsAndColours)
{
    // Pinned before the rows run, so that a result that depends on the current time is the same on
    // each run.
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    // DateTime takes second, minute, hour, day, month from 0 and year from 1900, so month 2 prints
    // as 03 and year 100 as 100. The delay prints as a signed number: 3000000000 - 4294967296 =
    // -1294967296. 0xFFFFFFFF is an exception and prints as 259200, not -1.
    struct Case {
        DateTime deadline;
        std::uint32_t delay;
        int song;
        const char *date, *time, *delayText;
        LONG color;
    } cases[] = {
        {DateTime(0, 30, 8, 15, 2, 94), 0, 3, "[03/15/94", " 08:30:00", "0", CLR_BLUE},
        {DateTime(W, W, W, W, W, W), 0xFFFFFFFFu, 0, "[**/**/** ", " **:**:**", "259200", CLR_RED},
        {DateTime(0, 0, 9, 1, 0, 100), 3000000000u, 11, "[01/01/100", " 09:00:00", "-1294967296", CLR_RED},
        {DateTime(5, W, 23, 25, 11, W), 60, 1, "[12/25/** ", " 23:**:05", "60", CLR_BLACK},
        // The lowest month a file can give wraps to the highest when read;
        // shown as the file's month it wraps back.
        {DateTime(0, 0, 0, 1, 2147483647, 94), 0, 0, "[-2147483648/01/94", " 00:00:00", "0", CLR_BLACK},
    };
    for (const auto& c : cases) {
        tw::Event e;
        e.deadline = c.deadline;
        e.delay = c.delay;
        e.song = c.song;
        tw::LineTexts t;
        tw::formatLine(e, t);
        EXPECT_STREQ(t.date, c.date);
        EXPECT_STREQ(t.time, c.time) << c.date;
        EXPECT_STREQ(t.delay, c.delayText) << c.date;
        EXPECT_EQ(std::string(t.song), std::to_string(c.song)) << c.date;
        EXPECT_EQ(tw::lineColor(e), c.color) << c.date;
    }
}

} // namespace
