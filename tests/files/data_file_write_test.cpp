// SPDX-License-Identifier: MIT
// Writing data files: exact bytes against data/write/<case>.dat, the DOS
// song warning, reading back what was written, and the backup.

#include "files/data_file.h"

#include "files_test_support.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using filestest::describe;
using filestest::kCaption;
using filestest::kOwner;
using tw::DateTime;
using tw::Event;
using tw::EventList;
// Marks a date field that matches any value. The short name keeps the event tables below readable.
constexpr std::int32_t W = tw::kWildcard;

// Must match the recorded text character for character, including the double spaces, since the
// tests compare whole strings.
const std::string kSongWarning = "WARNING:  An item contains a sound selection and DOS compatibility has been "
                                 "selected.  Sound data will be lost.  Select Options, change setting and save "
                                 "again.";

// DateTime takes second, minute, hour, day, month, year, with the month counted from zero:
// DateTime(0, 30, 8, 25, 11, 94) is 08:30:00 on 25 December 1994.
Event event(DateTime deadline, std::uint32_t delay, std::int32_t song, std::string message)
{
    Event e;
    e.deadline = deadline;
    e.delay = delay;
    e.song = song;
    e.message = std::move(message);
    return e;
}

// Appends a separate copy of each event, so the source vector stays usable for comparison and can
// be a temporary.
EventList listOf(const std::vector<Event>& events)
{
    EventList list;
    for (const Event& e : events)
        list.append(std::make_unique<Event>(e));
    return list;
}

// Every kind of field value the writer formats differently.
std::vector<Event> allFields()
{
    // Order and songs matter to the callers: three events have a nonzero song (1, 11 and 3), which
    // gives the three warnings of all_fields_dos, and ReadsBackAsWritten patches the message at
    // index 6. The delays straddle 2147483647, the largest signed 32-bit value, because larger
    // ones such as 3000000000 need their own check.
    return {
        event(DateTime(0, 30, 8, 25, 11, 94), 259200, 1, "Christmas shopping"),
        event(DateTime(W, W, W, W, W, W), 0xFFFFFFFFu, 0, "Every second"),
        event(DateTime(5, 0, 0, 1, 0, 105), 3000000000u, 11, ""),
        event(DateTime(59, 59, 23, 31, 0, 1994), 2147483647u, 3, "Widest delay that stays positive"),
        event(DateTime(0, 0, 0, 1, 5, W), 0, 0, "Delay 0"),
        event(DateTime(0, 0, 0, 1, 5, W), 0xFFFFFFFEu, 0, "All ones but one"),
        event(DateTime(0, 0, 0, 1, 5, W), 12345678, 0, "  spaces,\tand tabs kept  "),
        event(DateTime(0, 0, 0, 1, INT32_MAX, 94), 60, 0, "Largest month: written as it reads back"),
    };
}

class WriteDataFile : public ::testing::Test {
protected:
    // Fixes the present at 08:30:00 on 20 December 1994, so which events count as expired doesn't
    // depend on the day the tests run. The month is 12 here but 11 in a DateTime.
    void SetUp() override { twtest::setClock(1994, 12, 20, 8, 30, 0); }
    twtest::TempDir dir;
    twtest::Recorder recorder;
};

TEST_F(WriteDataFile, GoldenFiles)
{
    // In eliminate_expired_dos the events with songs 5 and 7 are dropped, leaving songs 4 and 2
    // for two warnings. The event due exactly now has no song, so only the golden file shows
    // whether it was kept.
    struct Case {
        const char* name; // data/write/<name>.dat
        const char* why;
        bool dos;
        bool eliminateExpired;
        std::vector<Event> events;
        std::size_t warnings;
    } cases[] = {
        {"all_fields", "every field format, song column and song block", false, false, allFields(), 0},
        {"all_fields_dos", "no song block or column; one warning per event with a song", true, false, allFields(),
         3},
        {"empty", "an empty list writes the header alone", false, false, {}, 0},
        {"empty_dos", "the DOS header alone", true, false, {}, 0},
        {"eliminate_expired_dos",
         "expired events are left out and cause no warning",
         true,
         true,
         {
             event(DateTime(0, 0, 9, 1, 0, 94), 3600, 5, "Expired, with a song"),
             event(DateTime(W, W, 9, W, W, W), 3600, 4, "Yearly, passed, never expires"),
             event(DateTime(0, 0, 9, 1, 0, 95), 259200, 2, "Next year, with a song"),
             event(DateTime(59, 29, 8, 20, 11, 94), 60, 7, "One second ago"),
             event(DateTime(0, 30, 8, 20, 11, 94), 259200, 0, "Exactly now"),
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("case ") + c.name + ": " + c.why);
        // The recorder is shared by all cases, so warnings from the previous one would otherwise
        // be counted again.
        recorder.clear();
        const std::string path = dir.file(std::string(c.name) + ".dat");
        tw::Options options;
        options.dosCompatibility = c.dos;
        options.eliminateExpired = c.eliminateExpired;
        const EventList list = listOf(c.events);
        // Taken before the write, so the last check can detect a changed or reordered list.
        const std::vector<std::string> listBefore = describe(list);

        EXPECT_EQ(tw::writeDataFile(kOwner, kCaption, path, list, options), 0);

        EXPECT_EQ(twtest::readFile(path), twtest::readFile(filestest::dataDir() + "/write/" + c.name + ".dat"));
        // Builds the warning repeated c.warnings times. A count of 0 gives an empty vector, so any
        // unexpected message fails too.
        EXPECT_EQ(recorder.texts(), std::vector<std::string>(c.warnings, kSongWarning));
        filestest::expectErrorFrame(recorder.boxes());
        EXPECT_EQ(describe(list), listBefore) << "the list itself is neither changed nor reordered";
    }
}

TEST_F(WriteDataFile, ReadsBackAsWritten)
{
    const EventList list = listOf(allFields());
    struct Case {
        const char* why;
        bool dos;
    } cases[] = {{"song format", false}, {"DOS format, read as DOS", true}};
    for (const auto& c : cases) {
        recorder.clear();
        const std::string path = dir.file("round.dat");
        tw::Options options;
        options.dosCompatibility = c.dos;
        // Stops the test on failure, as reading back a file that wasn't written would prove
        // nothing.
        ASSERT_EQ(tw::writeDataFile(kOwner, kCaption, path, list, options), 0) << c.why;
        // Drops the song warnings the DOS write has just produced, so the later emptiness check
        // covers the read alone.
        recorder.clear();
        EventList back = tw::readDataFile(kOwner, kCaption, path, options);

        std::vector<Event> expected = allFields();
        // Separators before a message are lost, and the comma after its
        // first word comes back as a space.
        expected[6].message = "spaces \tand tabs kept  ";
        // The DOS format has no song column, so songs 1, 11 and 3 all come back as 0.
        if (c.dos)
            for (Event& e : expected)
                e.song = 0;
        EXPECT_EQ(describe(back), describe(listOf(expected))) << c.why;
        EXPECT_TRUE(recorder.texts().empty()) << c.why;
        EXPECT_EQ(options.dosCompatibility, c.dos) << c.why;
    }
}

// Each test starts with a new fixture and directory, so neither the data file nor its backup
// exists until the test creates it.
class Backup : public WriteDataFile {
protected:
    std::string path() const { return dir.file("tickwise.dat"); }
    std::string backup() const { return dir.file("tickwise.dat.bak"); }
    std::string expectedContents() const
    {
        // The row for the event in save(): month 0 is written as 1, followed by year 94, delay
        // 3600 and song 0. Change both together.
        return tw::dataFileHeader(false) + "   0   0   9   1   1  94      3600   0  new\n";
    }
    int save()
    {
        tw::Options options;
        options.backupDataFile = 1;
        const EventList list = listOf({event(DateTime(0, 0, 9, 1, 0, 94), 3600, 0, "new")});
        return tw::writeDataFile(kOwner, kCaption, path(), list, options);
    }
};

// The exact comparison shows that the older backup is replaced, not extended, and that the copy
// holds the contents from before the save.
TEST_F(Backup, OldContentsGoToTheBackup)
{
    twtest::writeFile(path(), "old contents\n");
    twtest::writeFile(backup(), "an older backup\n");

    EXPECT_EQ(save(), 0);

    EXPECT_EQ(twtest::readFile(backup()), "old contents\n");
    EXPECT_EQ(twtest::readFile(path()), expectedContents());
    EXPECT_TRUE(recorder.texts().empty());
}

TEST_F(Backup, TakesThePermissionsOfTheDataFile)
{
    // A private data file must not leave a readable backup behind, nor may
    // a read-only older backup stop the new one.
    twtest::writeFile(path(), "old contents\n");
    chmod(path().c_str(), 0600);
    twtest::writeFile(backup(), "an older backup\n");
    chmod(backup().c_str(), 0444);

    EXPECT_EQ(save(), 0);

    EXPECT_TRUE(recorder.texts().empty());
    EXPECT_EQ(twtest::readFile(backup()), "old contents\n");
    struct stat st {};
    ASSERT_EQ(stat(backup().c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also carries: a regular file with 0100600
    // becomes 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A failed backup doesn't stop the save: with nothing to copy, one error naming the backup path is
// recorded, yet the new data is written and the result is still 0.
TEST_F(Backup, NoDataFileYetIsReportedThenWritten)
{
    EXPECT_EQ(save(), 0);

    EXPECT_EQ(recorder.texts(), std::vector<std::string>{"Error:  Unable to create backup file " + backup()});
    filestest::expectErrorFrame(recorder.boxes());
    EXPECT_EQ(twtest::readFile(path()), expectedContents());
}

} // namespace
