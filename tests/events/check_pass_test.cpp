// SPDX-License-Identifier: MIT
#include "events/check_pass.h"
#include "events/songs.h"

#include "support/recorder.h"

#include <gtest/gtest.h>

namespace {

using tw::DateTime;
using tw::Event;
// Stands for "any value" in a field, so a deadline can fix some fields and leave the others open.
constexpr std::int32_t W = tw::kWildcard;

Event make(DateTime deadline, std::string message = {}, int song = 0)
{
    Event e;
    e.deadline = deadline;
    e.message = std::move(message);
    e.song = song;
    return e;
}

// The deadline is printed as stored, without filling wildcards from the clock. A time part appears
// once at least one of hour, minute and second is fixed, and its open fields show as **. Month
// counts from 0 and year from 1900, so DateTime(5, W, W, 1, 0, 100) reads "01 Jan 2000 **:**:05 ".
TEST(AlertText, DeadlinesAsStored)
{
    // Has to come before the table: DateTime() takes its day and month from the clock, which gives
    // "07 Mar" here.
    twtest::setClock(1994, 3, 7, 10, 0, 0);
    struct Case {
        DateTime deadline;
        const char* text;
    } cases[] = {
        {DateTime(0, 30, 9, 25, 11, 94), "25 Dec 1994 09:30:00 "},
        {DateTime(), "07 Mar of ANY year "},
        {DateTime(W, W, W, W, W, W), "ANY month of ANY year "},
        {DateTime(W, W, 9, W, W, W), "ANY month of ANY year 09:**:** "},
        {DateTime(W, 15, W, W, W, W), "ANY month of ANY year **:15:** "},
        {DateTime(5, W, W, 1, 0, 100), "01 Jan 2000 **:**:05 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tw::alertText(make(c.deadline, "msg")), std::string(c.text) + "\nmsg") << c.text;
    // An empty message still leaves the space and the line break in the text.
    EXPECT_EQ(tw::alertText(make(DateTime(W, W, W, W, W, W))), "ANY month of ANY year \n");
}

TEST(Songs, TableHoldsTheTunes)
{
    int notes = 0;
    for (const auto& song : tw::songTable) {
        ASSERT_FALSE(song.notes.empty());
        EXPECT_EQ(song.notes.back().frequency, 0) << song.name;
        // The closing entry with frequency 0 is an end mark, so it is left out of the count.
        notes += static_cast<int>(song.notes.size()) - 1;
    }
    EXPECT_EQ(notes, 117);
    EXPECT_STREQ(tw::songTable[0].name, "None");
    EXPECT_STREQ(tw::songTable[7].name, "JingleBells");
    EXPECT_STREQ(tw::monthNames[11], "Dec");
}

TEST(PlaySong, DixieAndTheSilentCases)
{
    twtest::setClock(1994, 3, 7, 10, 0, 0);
    tw::Options on;
    on.enableSound = 1;
    {
        twtest::Recorder r;
        tw::playSong(make(DateTime(), "", 5), on);
        ASSERT_EQ(r.tones().size(), 14u);
        // A note of length 0 still reaches the recorder as a tone, so it counts among the 14.
        EXPECT_EQ(r.tones()[3], (twtest::Tone{330, 0}));
        EXPECT_EQ(r.tones()[13], (twtest::Tone{330, 400}));
    }
    // Song 0 and numbers that name no playable song, negative ones included, must end quietly.
    for (int song : {0, 12, -1, 1000}) {
        twtest::Recorder r;
        tw::playSong(make(DateTime(), "", song), on);
        EXPECT_TRUE(r.tones().empty()) << song;
    }
    twtest::Recorder r;
    tw::playSong(make(DateTime(), "", 1), tw::Options{});
    EXPECT_TRUE(r.tones().empty()) << "sound off";
}

// At 08:30 the open deadline resolves to now and 09:00 lies 1800 seconds ahead, inside the default
// delay, so both are due. The 1990 event carries song 1, so alerting it would add tones as well as
// a box.
TEST(CheckPass, AlertsDueEventsInOrderSongBeforeBox)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    tw::EventList list;
    list.append(std::make_unique<Event>(make(DateTime(W, W, W, W, W, W), "first", 3)));
    list.append(std::make_unique<Event>(make(DateTime(0, 0, 0, 1, 0, 90), "expired", 1)));
    list.append(std::make_unique<Event>(make(DateTime(0, 0, 9, W, W, W), "nine", 0)));
    tw::Options options;
    options.enableSound = 1;
    twtest::Recorder r;
    tw::runCheckPass(0x1234, list, options);
    const std::vector<std::string> expected = {
        "tone:262/200", "tone:262/100", "tone:392/300", "box:ANY month of ANY year \nfirst",
        "box:ANY month of ANY year 09:00:00 \nnine"};
    EXPECT_EQ(r.sequence(), expected);
    for (const auto& box : r.boxes()) {
        EXPECT_EQ(box.caption, "TickWise");
        EXPECT_EQ(box.style, 0x0030u);
        EXPECT_EQ(box.owner, HWND{0x1234});
        EXPECT_EQ(box.parent, HWND_DESKTOP);
        EXPECT_EQ(box.id, 0u);
    }
}

TEST(CheckPass, NothingDueShowsNothing)
{
    twtest::setClock(1994, 12, 20, 8, 30, 0);
    tw::EventList list;
    list.append(std::make_unique<Event>(make(DateTime(0, 0, 0, 1, 0, 90), "old", 1)));
    tw::Options options;
    options.enableSound = 1;
    twtest::Recorder r;
    tw::runCheckPass(0, list, options);
    // The sequence holds tones and boxes alike, so this also rules out a song played for the old
    // event.
    EXPECT_TRUE(r.sequence().empty());
}

} // namespace
