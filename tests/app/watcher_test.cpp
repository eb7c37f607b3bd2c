// SPDX-License-Identifier: MIT
// The watcher's passes through a scripted waiter: which seconds it sleeps
// until, and what each pass alerts, with the clock set, a box left open for
// hours and the data file changing under it.
#include "app/watcher.h"

#include "files/data_file.h"

#include "support/recorder.h"
#include "support/temp_dir.h"

#include "platform/pm_win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

using Wake = tw::WatchWaiter::Wake;

std::time_t at(int day, int hour, int minute, int second)
{
    return twtest::utcTime(2028, 3, day, hour, minute, second);
}

// One thing that happens while the watcher sleeps.
struct Step {
    Wake wake;
    std::time_t clock = 0;             // for ClockSet: what the clock reads then
    std::function<void()> before = {}; // for DataFileChanged: the change
};

class ScriptedWaiter final : public tw::WatchWaiter {
public:
    std::time_t clock = 0;
    bool jumped = false;
    std::deque<Step> steps;
    std::vector<std::time_t> sleptUntil;

    std::time_t now() override { return clock; }
    Wake wait(std::time_t until) override
    {
        sleptUntil.push_back(until);
        if (steps.empty())
            return Wake::End;
        Step s = steps.front();
        steps.pop_front();
        if (s.wake == Wake::Time)
            clock = std::max(clock, until);
        else if (s.wake == Wake::ClockSet)
            clock = s.clock;
        else if (s.wake == Wake::DataFileChanged) {
            s.before();
            clock += 1;
        }
        return s.wake;
    }
    bool clockJumped() override
    {
        const bool j = jumped;
        jumped = false;
        return j;
    }
};

struct Shown {
    std::time_t when;
    std::string text;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << "(" << s.when << " " << s.text << ")";
}

class Watcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        platform::setMessageBoxHook([this](const platform::MessageBoxRequest& box) {
            shown.push_back({waiter.clock, box.text});
            if (onBox)
                onBox(box);
            return MBID_OK;
        });
    }
    void TearDown() override { platform::setMessageBoxHook({}); }

    void writeData(const std::string& lines) { twtest::writeFile(dir.file("w.dat"), lines); }
    void run() { tw::runWatcher(HWND_DESKTOP, dir.file("w.ini"), dir.file("w.dat"), waiter); }
    // The alerts' messages, the line after the deadline.
    std::vector<Shown> messages() const
    {
        std::vector<Shown> out;
        for (const Shown& s : shown)
            out.push_back({s.when, s.text.substr(s.text.find('\n') + 1)});
        return out;
    }

    twtest::TempDir dir;
    ScriptedWaiter waiter;
    std::vector<Shown> shown;
    std::function<void(const platform::MessageBoxRequest&)> onBox;
};

TEST_F(Watcher, SleepsUntilEachTurnAndAlertsEachEventOnce)
{
    writeData("0 0 9 * * * 0 0 nine sharp\n"
              "5 1 9 * * * 60 0 a minute ahead of 09:01:05\n"
              "* * * * * * 0 0 always due\n"
              "0 0 8 1 0 100 259200 0 long past\n");
    waiter.clock = at(6, 8, 59, 58);
    waiter.steps = {{Wake::Time}, {Wake::Time}, {Wake::Time}};
    run();
    const std::vector<Shown> expected = {
        {at(6, 8, 59, 58), "always due"},
        {at(6, 9, 0, 0), "nine sharp"},
        {at(6, 9, 0, 5), "a minute ahead of 09:01:05"},
        {at(7, 9, 0, 0), "nine sharp"}, // the next day: due again after it was not
    };
    EXPECT_EQ(messages(), expected);
    // Asleep in between, waking only where something turns due.
    const std::vector<std::time_t> sleeps = {at(6, 9, 0, 0), at(6, 9, 0, 5), at(7, 9, 0, 0), at(7, 9, 0, 5)};
    EXPECT_EQ(waiter.sleptUntil, sleeps);
}

TEST_F(Watcher, SeveralTurningDueInOneSecondComeInListOrder)
{
    writeData("0 0 10 * * * 0 0 first\n"
              "0 0 10 * * * 5 0 five seconds ahead\n"
              "0 0 10 * * * 0 0 third\n");
    waiter.clock = at(6, 9, 0, 0);
    waiter.steps = {{Wake::Time}, {Wake::Time}};
    run();
    const std::vector<Shown> expected = {
        {at(6, 9, 59, 55), "five seconds ahead"}, {at(6, 10, 0, 0), "first"}, {at(6, 10, 0, 0), "third"}};
    EXPECT_EQ(messages(), expected);
}

TEST_F(Watcher, AfterTheClockIsSetOnlyWhatIsDueNowIsAlerted)
{
    writeData("0 0 10 * * * 0 0 ten sharp, passed while away\n"
              "0 0 11 * * * 7200 0 due from nine to eleven\n");
    waiter.clock = at(6, 8, 0, 0);
    waiter.steps = {{Wake::ClockSet, at(6, 10, 30, 0)},
                    {Wake::ClockSet, at(6, 10, 20, 0)},
                    {Wake::ClockSet, at(7, 10, 25, 0)}};
    run();
    // Set back a little, the event stayed due all along and is not shown
    // again; a day on, it was not due in between and is.
    const std::vector<Shown> expected = {{at(6, 10, 30, 0), "due from nine to eleven"},
                                         {at(7, 10, 25, 0), "due from nine to eleven"}};
    EXPECT_EQ(messages(), expected);
}

TEST_F(Watcher, EventsThatTurnDueWhileABoxIsOpenWaitAndNoneIsLost)
{
    writeData("* * * * * * 0 0 open for three hours\n"
              "0 0 10 * * * 0 0 ten sharp\n"
              "0 0 9 * * * 0 0 nine sharp\n"
              "0 0 12 * * * 0 0 noon\n");
    waiter.clock = at(6, 8, 0, 0);
    onBox = [this](const platform::MessageBoxRequest& box) {
        if (box.text.find("three hours") != std::string::npos)
            waiter.clock += 3 * 3600;
    };
    waiter.steps = {{Wake::Time}};
    run();
    const std::vector<Shown> expected = {{at(6, 8, 0, 0), "open for three hours"},
                                         {at(6, 11, 0, 0), "nine sharp"},
                                         {at(6, 11, 0, 0), "ten sharp"},
                                         {at(6, 12, 0, 0), "noon"}};
    EXPECT_EQ(messages(), expected);

    // The clock set while the box was open: what is due then, as check
    // mode would show it, and nothing that passed.
    shown.clear();
    waiter.clock = at(6, 8, 0, 0);
    waiter.jumped = true;
    waiter.steps = {};
    run();
    const std::vector<Shown> afterJump = {{at(6, 8, 0, 0), "open for three hours"}};
    EXPECT_EQ(messages(), afterJump);
}

TEST_F(Watcher, AChangedFileKeepsWhatItsUnchangedEventsWere)
{
    writeData("* * * * * * 0 0 stays due\n"
              "0 0 12 * * * 0 0 noon\n");
    waiter.clock = at(6, 8, 0, 0);
    waiter.steps = {
        {Wake::DataFileChanged,
         0,
         [this] {
             tw::Options options;
             tw::EventList list;
             list.insertAfter(-1);
             list.at(0).deadline = tw::DateTime(-1, -1, -1, -1, -1, -1);
             list.at(0).delay = 0;
             list.at(0).message = "stays due";
             list.insertAfter(0);
             list.at(1).deadline = tw::DateTime(-1, -1, -1, -1, -1, -1);
             list.at(1).message = "new and due at once";
             list.insertAfter(1);
             list.at(2).deadline = tw::DateTime(0, 0, 12, -1, -1, -1);
             list.at(2).delay = 0;
             list.at(2).message = "noon";
             // The save of edit mode.
             ASSERT_EQ(tw::writeDataFile(HWND_DESKTOP, "TickWise", dir.file("w.dat"), list, options), 0);
         }},
        {Wake::DataFileChanged, 0,
         [this] { writeData("* * * * * * 0 0 stays due, changed\n0 0 12 * * * 0 0 noon\nbad\n"); }},
        {Wake::Time}, // noon, from what was read before the bad line, and no box for it again
        {Wake::DataFileChanged, 0, [this] { std::remove(dir.file("w.dat").c_str()); }},
        {Wake::DataFileChanged, 0,
         [this] { writeData("* * * * * * 0 0 stays due, changed\n0 0 12 * * * 0 0 noon\n"); }},
        {Wake::Time},
    };
    run();
    const std::string path = dir.file("w.dat");
    std::vector<std::string> texts;
    for (const Shown& s : shown)
        texts.push_back(s.text);
    const std::vector<std::string> expected = {
        "ANY month of ANY year \nstays due",
        "ANY month of ANY year \nnew and due at once",
        "Error in line 3 of " + path,
        "ANY month of ANY year \nstays due, changed",
        "ANY month of ANY year 12:00:00 \nnoon",
        "Error: unable to open " + path,
        "ANY month of ANY year 12:00:00 \nnoon",
    };
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(shown.back().when, at(7, 12, 0, 0));
}

TEST_F(Watcher, TheInitializationFileIsReadAgainForEachPass)
{
    int tones = 0;
    platform::setToneHook([&tones](ULONG, ULONG) { ++tones; });
    writeData("0 0 9 * * * 0 3 DaTaDa at nine\n"
              "0 0 10 * * * 0 3 DaTaDa at ten\n");
    const std::string soundOn("\0\0\0\1\0\0\0", 7);
    const std::string soundOff(7, '\0');
    twtest::writeFile(dir.file("w.ini"), soundOn);
    std::vector<int> tonesAtBox;
    onBox = [&](const platform::MessageBoxRequest&) {
        tonesAtBox.push_back(tones);
        twtest::writeFile(dir.file("w.ini"), soundOff); // switched off in the Options dialog meanwhile
    };
    waiter.clock = at(6, 8, 0, 0);
    waiter.steps = {{Wake::Time}, {Wake::Time}};
    run();
    platform::setToneHook({});
    // DaTaDa is three notes: played before the first box, not the second.
    EXPECT_EQ(tonesAtBox, (std::vector<int>{3, 3}));
}

} // namespace
