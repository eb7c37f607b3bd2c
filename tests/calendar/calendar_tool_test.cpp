// SPDX-License-Identifier: MIT
// tickwise --export-ics and --import-ics on real files.
#include "calendar_test_support.h"

#include "files/data_file.h"
#include "files/file_calls.h"
#include "files/file_identity.h"

#include <libical/ical.h>

#include <map>

namespace {

using caltest::CalendarTest;
using caltest::dataDir;
using caltest::eventLines;
using caltest::linesOf;
using twtest::readFile;
using twtest::writeFile;

// The values of one property in every VEVENT of `calendar`, in order.
std::vector<std::string> propertyValues(const std::string& calendar, icalproperty_kind kind)
{
    // The first property of the kind is taken from each VEVENT, and an event without one gives an
    // empty string. So lists for different kinds, read from one calendar, line up by index.
    std::vector<std::string> out;
    // The parsed tree belongs to the caller and is released below. The strings libical hands out
    // are its own memory, so each is copied into `out` before the tree goes.
    icalcomponent* root = icalparser_parse_string(calendar.c_str());
    for (icalcomponent* e = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); e != nullptr;
         e = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        icalproperty* p = icalcomponent_get_first_property(e, kind);
        out.push_back(p != nullptr ? icalproperty_get_value_as_string(p) : "");
    }
    icalcomponent_free(root);
    return out;
}

// The SUMMARY of every VEVENT, unescaped; empty where there is none.
std::vector<std::string> summaries(const std::string& calendar)
{
    std::vector<std::string> out;
    // propertyValues() would give the text as the calendar spells it, with a backslash doubled;
    // icalcomponent_get_summary() gives the message itself, which is what the tests compare.
    icalcomponent* root = icalparser_parse_string(calendar.c_str());
    for (icalcomponent* e = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); e != nullptr;
         e = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
        out.push_back(icalcomponent_get_summary(e) != nullptr ? icalcomponent_get_summary(e) : "");
    icalcomponent_free(root);
    return out;
}

// The strictest check of the two directions together: whatever the export drops or the import
// rounds shows up as a differing byte.
TEST_F(CalendarTest, ExportThenImportGivesBackEveryLineByteForByte)
{
    // The event lines are kept apart from the header, because the expected file at the end is put
    // together from the same two parts.
    const std::string lines = readFile(dataDir() + "/round_trip.dat");
    writeFile(files.dataPath, tw::dataFileHeader(false) + lines);
    const auto exported = exportTo(dir.file("out.ics"));
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    EXPECT_EQ(exported.out, "");

    // exportTo() and importFrom() read `files` at the time of the call, so a new path here sends
    // the import to another file. That file starts empty, so no line can be taken as already
    // there.
    files.dataPath = dir.file("new.dat");
    writeFile(files.dataPath, "");
    const auto imported = importFrom(dir.file("out.ics"));
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.err, "");
    // All 18 are added although two of the lines are equal: equal events within one calendar must
    // not be merged into one.
    EXPECT_EQ(imported.out, "Added 18 events to " + files.dataPath + ", skipped 0 (0 already there).\n");
    // The import started from an empty file, so the header in the expected text is one that the
    // import itself has to write.
    EXPECT_EQ(readFile(files.dataPath), tw::dataFileHeader(false) + lines);
}

TEST_F(CalendarTest, ExportToStandardOutputIsOneCalendarInCrLfLines)
{
    writeFile(files.dataPath, readFile(dataDir() + "/round_trip.dat"));
    // An empty calendar path selects standard output.
    const auto run = exportTo("");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(run.out.starts_with("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n")) << run.out.substr(0, 80);
    EXPECT_TRUE(run.out.ends_with("END:VCALENDAR\r\n"));
    // linesOf() cuts at the newline and drops it, so the carriage return is still the last
    // character of each line. That is why the limit below is 76: 75 bytes of content and the "\r".
    for (const std::string& line : linesOf(run.out)) {
        EXPECT_TRUE(line.ends_with("\r")) << line;
        EXPECT_LE(line.size(), 76u) << "folded at 75 bytes: " << line;
    }
    // Both lists come from the same events in the same order, so starts[n] and rules[n] describe
    // one event.
    const std::vector<std::string> starts = propertyValues(run.out, ICAL_DTSTART_PROPERTY);
    const std::vector<std::string> rules = propertyValues(run.out, ICAL_RRULE_PROPERTY);
    // This has to be an ASSERT: the fixed indexes below would read past the end of a shorter list.
    ASSERT_EQ(starts.size(), 18u);
    // Floating local times: no zone, no "Z".
    EXPECT_EQ(starts[0], "20261226T090000");
    // The clock stands at 10:20:30 on 25 December, so 09:00 has passed for that day and the daily
    // rule starts on the 26th.
    EXPECT_EQ(rules[0], "FREQ=DAILY");
    // Midnight on 25 December 2026 is already over at 10:20:30, so the first occurrence of this
    // yearly event is a year later.
    EXPECT_EQ(starts[1], "20271225T000000");
    EXPECT_EQ(rules[1], "FREQ=YEARLY");
    // A day-long event starts on a bare date, with no time part.
    EXPECT_EQ(starts[2], "20270624");
    // A one-off event keeps its own date even when that is long past; it is not moved forward to
    // the clock, and it has no rule.
    EXPECT_EQ(starts[4], "19940401T143000");
    EXPECT_EQ(rules[4], "");
    // UNTIL has the same floating form as DTSTART, without a "Z". It is inclusive, so 31 December
    // at 08:00 is still an occurrence.
    EXPECT_EQ(rules[9], "FREQ=DAILY;UNTIL=20261231T080000");
    EXPECT_EQ(summaries(run.out)[15], "Backslash \\ and \"quotes\"");
    EXPECT_EQ(summaries(run.out)[16], "") << "an empty message has no SUMMARY";
}

TEST_F(CalendarTest, TheUidOfAnEventStaysWhileItsLineDoes)
{
    const std::string lines = readFile(dataDir() + "/round_trip.dat");
    writeFile(files.dataPath, lines);
    const auto first = exportTo("");
    // Forty days on is 3 February 2027. exportTo() uses `now` both as the clock reading and as the
    // time of the export, so the second run sees the later date throughout.
    now += 86400 * 40;
    const auto later = exportTo("");
    const std::vector<std::string> uids = propertyValues(first.out, ICAL_UID_PROPERTY);
    EXPECT_EQ(propertyValues(later.out, ICAL_UID_PROPERTY), uids);
    // The starts have to differ, or equal UIDs would prove nothing: this shows that the later
    // clock did change the export.
    EXPECT_NE(propertyValues(later.out, ICAL_DTSTART_PROPERTY), propertyValues(first.out, ICAL_DTSTART_PROPERTY));
    std::map<std::string, int> distinct;
    for (const std::string& uid : uids)
        EXPECT_EQ(++distinct[uid], 1) << "two events share " << uid;
    // The two equal lines (the fifth and sixth) are told apart.
    EXPECT_EQ(uids[5], uids[4].substr(0, uids[4].find('@')) + "-2@tickwise");

    // Only the word "Daily" in the first event's message changes, to another word of five letters.
    // That event must get a new UID, and the other 17 must keep theirs, the "-2" of the repeated
    // line included.
    std::string changed = lines;
    changed.replace(changed.find("Daily stand-up"), 5, "Early");
    writeFile(files.dataPath, changed);
    const std::vector<std::string> after = propertyValues(exportTo("").out, ICAL_UID_PROPERTY);
    EXPECT_NE(after[0], uids[0]);
    EXPECT_EQ(std::vector<std::string>(after.begin() + 1, after.end()),
              std::vector<std::string>(uids.begin() + 1, uids.end()));
}

TEST_F(CalendarTest, ExportLeavesOutWhatNoCalendarHoldsAndNamesItsLine)
{
    writeFile(files.dataPath, "# comments are not counted\n"
                              "   0   0   9   1  13   *    259200   0  Month thirteen\n"
                              "   0   0   9  32   *   *    259200   0  Day 32\n"
                              "   0   0   9   1   1   *    259200   0  Fine\n"
                              "   0  -5   9   *   *   *    259200   0  Negative\n"
                              "   0   0   9  31   4   *    259200   0  No such day\n"
                              "   0   0   9   2   1   *    259200   0  Caf\xe9 in Latin-1\n"
                              "   0   0   6   1   1 1994    259200   0  A year in four digits\n");
    const auto run = exportTo("");
    // Lines left out do not make the export fail: the exit code is 0 and the reasons go to
    // standard error.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string path = files.dataPath;
    // The quoted line is rebuilt from its fields, not copied: the leading blanks are gone and "1
    // 1994" comes back with two spaces. Years count from 1900, so 1994 means 1994 + 1900 = 3894.
    EXPECT_EQ(run.err,
              "tickwise: line 1 of " + path + " left out (0   0   9   1  13   *    259200   0  Month thirteen): month 13\n"
              "tickwise: line 2 of " + path + " left out (0   0   9  32   *   *    259200   0  Day 32): day 32\n"
              "tickwise: line 4 of " + path + " left out (0  -5   9   *   *   *    259200   0  Negative): a negative "
              "minute (-5)\n"
              "tickwise: line 5 of " + path + " left out (0   0   9  31   4   *    259200   0  No such day): there is "
              "no 31 April\n"
              "tickwise: line 6 of " + path + " left out (0   0   9   2   1   *    259200   0  Caf\xe9 in Latin-1): its "
              "message is not UTF-8 text\n"
              "tickwise: line 7 of " + path + " left out (0   0   6   1   1  1994    259200   0  A year in four digits): "
              "year 3894\n");
    EXPECT_EQ(summaries(run.out), std::vector<std::string>{"Fine"});
}

TEST_F(CalendarTest, ExportOfADataFileReadOnlyInPartWritesNothing)
{
    // The blank second line stops the reader, so "Lost" is never reached. Exporting "Fine" alone
    // would look like a complete calendar, so the export has to fail as a whole.
    writeFile(files.dataPath, "   0   0   9   *   *   *    259200   0  Fine\n\n   0   0   9   *   *   *    259200   0  Lost\n");
    const auto run = exportTo(dir.file("out.ics"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tickwise: Error in line 2 of " + files.dataPath + "\ntickwise: reading " + files.dataPath +
                           " stopped at line 2; mend that line first\ntickwise: nothing exported\n");
    EXPECT_FALSE(twtest::fileExists(dir.file("out.ics")));

    // The same rule for standard output: when the data file cannot be opened, not even the start
    // of a calendar may be printed, since a reading program could take it for an empty one.
    files.dataPath = dir.file("missing.dat");
    const auto missing = exportTo("");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "tickwise: Error: unable to open " + files.dataPath + "\ntickwise: nothing exported\n");
}

TEST_F(CalendarTest, ImportTakesWhatTheDataFileHoldsAndSaysWhyItSkipsTheRest)
{
    writeFile(files.dataPath, "");
    const auto run = importFrom(dataDir() + "/forms.ics");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, readFile(dataDir() + "/forms.stderr"));
    // None of the 15 is a duplicate, so each skip has to be explained by the messages compared
    // above.
    EXPECT_EQ(run.out, "Added 6 events to " + files.dataPath + ", skipped 15 (0 already there).\n");
    EXPECT_EQ(eventLines(readFile(files.dataPath)), readFile(dataDir() + "/forms.dat"));
}

TEST_F(CalendarTest, ADesktopCalendarsEventsComeInLocalTime)
{
    // Time zones with their VTIMEZONE, UTC, folded lines, a to-do; into a
    // data file that is not there yet.
    const auto run = importFrom(dataDir() + "/desktop.ics");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "tickwise: skipped calendar item 5 (\"Team meeting\"): a weekly rule\n"
                       "tickwise: skipped calendar item 8 (\"Renew the passport\"): a to-do, not an event\n");
    // The weekly meeting and the to-do both count as skipped, so 6 + 2 accounts for all 8 items,
    // the same items that the numbers in the messages count.
    EXPECT_EQ(run.out, "Added 6 events to " + files.dataPath + ", skipped 2 (0 already there).\n");
    EXPECT_EQ(readFile(files.dataPath), tw::dataFileHeader(false) + readFile(dataDir() + "/desktop.dat"));
}

TEST_F(CalendarTest, ImportingTwiceAddsNothing)
{
    // This line equals what one of the calendar's events turns into. So the first import adds 5
    // and skips 3: the two items the file cannot hold and this one.
    writeFile(files.dataPath, "   0   0   9   1   *   *    172800   0  Rent\n");
    const auto first = importFrom(dataDir() + "/desktop.ics");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "Added 5 events to " + files.dataPath + ", skipped 3 (1 already there).\n");
    const std::string contents = readFile(files.dataPath);
    // Equal contents alone would not reveal a save that wrote the same bytes again; the file's
    // identity is compared for that.
    const tw::FileIdentity identity = tw::identityOf(files.dataPath);

    const auto second = importFrom(dataDir() + "/desktop.ics");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // Now all 6 events are found in the file, and with the two that it cannot hold that makes 8
    // skipped.
    EXPECT_EQ(second.out, "Added 0 events to " + files.dataPath + ", skipped 8 (6 already there).\n");
    EXPECT_EQ(readFile(files.dataPath), contents);
    EXPECT_EQ(tw::identityOf(files.dataPath), identity) << "nothing to add: the file is not written";
}

TEST_F(CalendarTest, AFailedSaveLeavesTheDataFileAsItWas)
{
    const std::string before = "   0   0   9   1   *   *    172800   0  Rent\n";
    // One round for each step of a save that can fail. The file is written afresh every time, so
    // no round depends on what the one before left behind.
    for (tw::fsys::Call call : {tw::fsys::Call::Write, tw::fsys::Call::Fsync, tw::fsys::Call::Rename}) {
        writeFile(files.dataPath, before);
        // The hook's result is the error the call fails with, and 0 lets it go ahead. It is set
        // before importFrom() starts its child, so that the child has it too, and cleared again
        // right after.
        tw::fsys::setFaultHook([call](tw::fsys::Call c) { return c == call ? ENOSPC : 0; });
        const auto run = importFrom(dataDir() + "/desktop.ics");
        tw::fsys::setFaultHook({});
        EXPECT_EQ(run.exitCode, 1) << static_cast<int>(call);
        EXPECT_EQ(run.out, "") << static_cast<int>(call);
        EXPECT_TRUE(run.err.ends_with("tickwise: nothing imported; " + files.dataPath + " is as it was\n"))
            << run.err;
        EXPECT_EQ(readFile(files.dataPath), before) << static_cast<int>(call);
        // The data file must be the only name in the folder: a failed save may not leave a
        // temporary file behind.
        EXPECT_EQ(twtest::namesIn(dir.path()), std::vector<std::string>{"tickwise.dat"}) << static_cast<int>(call);
    }
}

TEST_F(CalendarTest, AnotherSaveWhileTheCalendarIsReadIsNeverReplaced)
{
    writeFile(files.dataPath, "   0   0   9   1   *   *    172800   0  Rent\n");
    const std::string theirs = "   0   0   9   1   *   *    172800   0  Rent\n   0   0   7   *   *   *    0   0  Theirs\n";
    // Another program saves the file just as the import takes the lock.
    bool saved = false;
    // The hook acts once, at the first Lock call; `saved` keeps a further lock from repeating it.
    // The new contents arrive by rename, so the path then leads to a different file from the one
    // the import has read.
    tw::fsys::setFaultHook([&](tw::fsys::Call c) {
        if (c == tw::fsys::Call::Lock && !saved) {
            saved = true;
            writeFile(files.dataPath + ".new", theirs);
            std::rename((files.dataPath + ".new").c_str(), files.dataPath.c_str());
        }
        // The lock itself succeeds. The import has to notice the change by looking at the file
        // again, not through a failed call.
        return 0;
    });
    const auto run = importFrom(dataDir() + "/desktop.ics");
    tw::fsys::setFaultHook({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.ends_with("tickwise: " + files.dataPath + " changed while the calendar was read; nothing "
                                  "imported\n"))
        << run.err;
    EXPECT_EQ(readFile(files.dataPath), theirs);
}

TEST_F(CalendarTest, ImportSavesWithTheBackupAndTheDosFormatWhenTheyAreOn)
{
    // In the DOS format a line has no number between the warning time and the message, here and in
    // the expected "Tune" line.
    const std::string before = "   0   0   9   1   *   *    172800  Rent\n";
    writeFile(files.dataPath, before);
    // The length is passed because a string built from the literal alone would end at its first
    // zero byte.
    writeFile(files.iniPath, std::string("\0\0\0\0\0\1\1", 7));
    writeFile(dir.file("song.ics"), "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                                    "DTSTAMP:20261201T000000Z\r\nDTSTART:20270301T120000\r\nSUMMARY:Tune\r\n"
                                    "X-TICKWISE-SONG:5\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // The calendar's event selects a song, for which a DOS line has no place. The event is still
    // added, with a warning and exit code 0.
    const auto run = importFrom(dir.file("song.ics"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The backup holds the bytes from before the import, without the header that the save puts on
    // top.
    EXPECT_EQ(readFile(files.dataPath + ".bak"), before);
    EXPECT_EQ(readFile(files.dataPath),
              tw::dataFileHeader(true) + before + "   0   0  12   1   3  127    259200  Tune\n");
    EXPECT_NE(run.err.find("WARNING:  An item contains a sound selection"), std::string::npos) << run.err;
}

TEST_F(CalendarTest, ImportRefusesADataFileItCannotReadWhole)
{
    const std::string before = "   0   0   9   1   *   *    172800   0  Rent\n\n   0   0   9   *   *   *    0   0  After\n";
    writeFile(files.dataPath, before);
    const auto run = importFrom(dataDir() + "/desktop.ics");
    EXPECT_EQ(run.exitCode, 1);
    // Only the end is compared, because the message about the unreadable line itself comes first.
    EXPECT_TRUE(run.err.ends_with("stopped at line 2; mend that line first\ntickwise: nothing imported\n")) << run.err;
    EXPECT_EQ(readFile(files.dataPath), before);

    // The data file still has its blank line, yet the complaint must be about the calendar: a file
    // that is no calendar is reported ahead of a broken data file.
    writeFile(dir.file("not.ics"), "just text\n");
    const auto notCalendar = importFrom(dir.file("not.ics"));
    EXPECT_EQ(notCalendar.exitCode, 1);
    EXPECT_TRUE(notCalendar.err.starts_with("tickwise: " + dir.file("not.ics") + " is no calendar")) << notCalendar.err;
    EXPECT_EQ(readFile(files.dataPath), before);
}

// --- The program ---------------------------------------------------------

twtest::ChildResult runTickwise(const std::vector<std::string>& arguments, const std::string& dataPath)
{
    // The variables are set in the child, so the test's own environment stays as it is. execv()
    // returns only when it fails; 127 then stands apart from the 0, 1 and 2 that the tests expect
    // of the program.
    return twtest::runInChild([&] {
        std::vector<char*> argv{const_cast<char*>("tickwise")};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv() finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        setenv("TICKWISE_DAT", dataPath.c_str(), 1);
        setenv("TICKWISE_INI", (dataPath + ".ini").c_str(), 1);
        execv(TICKWISE_BINARY, argv.data());
        return 127;
    });
}

TEST_F(CalendarTest, TickwiseRunsTheCalendarProgramForItsTwoArguments)
{
    writeFile(files.dataPath, "   0   0   9   1   *   *    172800   0  Rent\n");
    // The program started here reads the real clock, not the fixed one of exportTo(), so nothing
    // below may depend on a date.
    const auto out = runTickwise({"--export-ics"}, files.dataPath);
    EXPECT_EQ(out.exitCode, 0) << out.err;
    EXPECT_TRUE(out.out.starts_with("BEGIN:VCALENDAR\r\n")) << out.out;
    EXPECT_NE(out.out.find("SUMMARY:Rent\r\n"), std::string::npos);

    // The export argument need not come first: it also counts after another option.
    const auto toFile = runTickwise({"-c", "--export-ics", dir.file("out.ics")}, files.dataPath);
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_NE(readFile(dir.file("out.ics")).find("SUMMARY:Rent\r\n"), std::string::npos);

    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* err;
    } cases[] = {
        {{"--import-ics"}, 2, "usage: tickwise --export-ics [FILE]\n       tickwise --import-ics FILE\n"},
        {{"--export-ics", "a.ics", "b.ics"}, 2, "usage: tickwise --export-ics [FILE]\n       tickwise --import-ics FILE\n"},
        {{"--import-ics", dir.file("none.ics")}, 1, ""},
    };
    // Wrong use gives exit code 2 and a failed import 1. An empty `err` means that the text is not
    // compared, only the exit code and the empty standard output.
    for (const Case& c : cases) {
        const auto run = runTickwise(c.arguments, files.dataPath);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[0] << ": " << run.err;
        if (*c.err != '\0') {
            EXPECT_EQ(run.err, c.err);
        }
        EXPECT_EQ(run.out, "");
    }
    // Only the whole argument counts.
    const auto check = runTickwise({"--export-icsx"}, files.dataPath);
    // Had "--export-icsx" been taken for an export, the calendar would appear on standard output,
    // as it does in the first run above.
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.out, "");
}

} // namespace
