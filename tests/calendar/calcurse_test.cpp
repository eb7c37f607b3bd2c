// SPDX-License-Identifier: MIT
// The calendar files against a real calendar program: calcurse imports
// our export and lists the instants our events resolve to, and what
// calcurse exports, or imports from a desktop calendar, imports here into
// the same instants.
#include "calendar_test_support.h"

#include "calendar/recurrence.h"
#include "files/data_file.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <unistd.h>

namespace {

using caltest::CalendarTest;
using caltest::dataDir;
using caltest::linesOf;
using tw::kWildcard;
using tw::ics::CivilTime;
using twtest::readFile;
using twtest::writeFile;

constexpr int kDays = 365;

bool haveCalcurse()
{
    return ::access("/usr/bin/calcurse", X_OK) == 0;
}

// calcurse with `arguments`, its data in `folder`.
twtest::ChildResult calcurse(const std::vector<std::string>& arguments, const std::string& home)
{
    return twtest::runInChild([&] {
        std::vector<char*> argv{const_cast<char*>("calcurse")};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        setenv("HOME", home.c_str(), 1);
        execv("/usr/bin/calcurse", argv.data());
        return 127;
    });
}

// A message as both sides keep it: a comma after its first word is a
// space in the data file, so commas and runs of spaces count as one space.
std::string key(std::string text)
{
    std::replace(text.begin(), text.end(), ',', ' ');
    std::string out;
    for (char ch : text)
        if (ch != ' ' || (!out.empty() && out.back() != ' '))
            out += ch;
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string day(const CivilTime& t)
{
    char text[48];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", t.month, t.day, t.year % 100);
    return text;
}

// What `calcurse -Q` lists: "MM/DD/YY HH:MM message" for an appointment,
// "MM/DD/YY * message" for a day-long event.
std::set<std::string> listing(const std::string& out)
{
    std::set<std::string> items;
    std::string date, time;
    for (const std::string& line : linesOf(out)) {
        if (line.size() == 9 && line[8] == ':')
            date = line.substr(0, 8);
        else if (line.starts_with(" * "))
            items.insert(date + " * " + key(line.substr(3)));
        else if (line.starts_with(" - "))
            time = line.substr(3, 5);
        else if (line.starts_with("\t"))
            items.insert(date + " " + time + " " + key(line.substr(1)));
    }
    return items;
}

// The same for the events of the data file `path` over the days from
// `now`'s on: the instants their deadlines resolve to from `now` on.
std::set<std::string> instants(const std::string& path, std::time_t now)
{
    tw::Options options;
    tw::EventList list = tw::readDataFile(NULLHANDLE, "TickWise", path, options);
    struct tm local{};
    localtime_r(&now, &local);
    const CivilTime from{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour,        local.tm_min,     local.tm_sec};
    std::set<std::string> items;
    CivilTime d{from.year, from.month, from.day, 0, 0, 0};
    for (int n = 0; n < kDays; ++n) {
        for (std::int32_t i = 0; i < list.count(); ++i) {
            const tw::Event& e = list.at(i);
            const tw::DateTime& t = e.deadline;
            auto fits = [](std::int32_t field, int value) { return field == kWildcard || field == value; };
            if (!fits(t.year, d.year - 1900) || !fits(t.month, d.month - 1) || !fits(t.day, d.day))
                continue;
            const std::string message = key(std::string(e.message.view()));
            if (t.hour == kWildcard && t.min == kWildcard && t.sec == kWildcard) {
                items.insert(day(d) + " * " + message);
                continue;
            }
            // The events here have a fixed time of day.
            if (CivilTime{d.year, d.month, d.day, t.hour, t.min, t.sec} < from)
                continue;
            char time[32];
            std::snprintf(time, sizeof time, "%02d:%02d", t.hour, t.min);
            items.insert(day(d) + " " + time + " " + message);
        }
        if (++d.day > tw::ics::daysIn(d.year, d.month)) {
            d.day = 1;
            if (++d.month > 12) {
                d.month = 1;
                ++d.year;
            }
        }
    }
    return items;
}

std::string fromDate(std::time_t now)
{
    struct tm local{};
    localtime_r(&now, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
    return text;
}

// The items one side has and the other lacks, for a failure's message.
std::string difference(const std::set<std::string>& got, const std::set<std::string>& expected)
{
    std::string out;
    for (const std::string& item : got)
        if (!expected.count(item))
            out += "\n  only calcurse: " + item;
    for (const std::string& item : expected)
        if (!got.count(item))
            out += "\n  only ours: " + item;
    return out;
}

class Calcurse : public CalendarTest {
protected:
    void SetUp() override
    {
        if (!haveCalcurse())
            GTEST_SKIP() << "calcurse is not installed (scripts/setup.sh installs it)";
        CalendarTest::SetUp();
        std::filesystem::create_directory(calcurseDir());
    }
    std::string calcurseDir() const { return dir.file("calcurse"); }
    std::set<std::string> calcurseListing()
    {
        const auto run = calcurse({"-D", calcurseDir(), "-Q", "--from", fromDate(now), "--days",
                                   std::to_string(kDays)},
                                  dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // calcurse lists the whole of the first day; from now on is what
        // counts here.
        struct tm local{};
        localtime_r(&now, &local);
        char cut[48];
        std::snprintf(cut, sizeof cut, "%02d/%02d/%02d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                      local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
        std::set<std::string> items;
        for (const std::string& item : listing(run.out))
            if (!item.starts_with(std::string(cut, 9)) || item[9] == '*' || item.substr(0, 14) >= std::string(cut, 14))
                items.insert(item);
        return items;
    }
};

// Only the items whose message is among `wanted`'s.
std::set<std::string> only(const std::set<std::string>& items, const std::set<std::string>& wanted)
{
    std::set<std::string> messages, out;
    for (const std::string& item : wanted)
        messages.insert(item.substr(item.find(' ', 9) + 1));
    for (const std::string& item : items)
        if (messages.count(item.substr(item.find(' ', 9) + 1)))
            out.insert(item);
    return out;
}

TEST_F(Calcurse, ListsTheInstantsOfOurExport)
{
    writeFile(files.dataPath, readFile(dataDir() + "/calcurse.dat"));
    ASSERT_EQ(exportTo(dir.file("out.ics")).exitCode, 0);
    const auto imported = calcurse({"-D", calcurseDir(), "-i", dir.file("out.ics")}, dir.path());
    EXPECT_EQ(imported.exitCode, 0) << imported.out << imported.err;
    EXPECT_NE(imported.out.find("0 skipped"), std::string::npos) << imported.out;

    const std::set<std::string> expected = instants(files.dataPath, now);
    EXPECT_GT(expected.size(), 700u);
    const std::set<std::string> listed = calcurseListing();
    EXPECT_TRUE(listed == expected) << difference(listed, expected);
}

TEST_F(Calcurse, ItsExportImportsIntoTheEventsItShould)
{
    // calcurse's own data: a yearly and a one-off day-long event, a monthly
    // and a daily appointment, and a one-off with an alarm ("!").
    writeFile(calcurseDir() + "/apts", "03/12/1985 [1] {1Y} Anna's birthday\n"
                                       "02/02/2027 [1] Groundhog day\n"
                                       "01/01/2026 @ 09:00 -> 01/01/2026 @ 09:30 {1M} |Rent\n"
                                       "12/01/2026 @ 08:00 -> 12/01/2026 @ 08:05 {1D} |Vitamins\n"
                                       "01/14/2027 @ 10:30 -> 01/14/2027 @ 11:30 !Dentist\n");
    const auto exported = calcurse({"-D", calcurseDir(), "--export=ical"}, dir.path());
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    writeFile(dir.file("calcurse.ics"), exported.out);

    const auto run = importFrom(dir.file("calcurse.ics"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(caltest::eventLines(readFile(files.dataPath)),
              "   *   *   *  12   3   *    259200   0  Anna's birthday\n"
              "   *   *   *   2   2  127    259200   0  Groundhog day\n"
              "   0   0   9   1   *   *    259200   0  Rent\n"
              "   0   0   8   *   *   *    259200   0  Vitamins\n"
              "   0  30  10  14   1  127       300   0  Dentist\n");
    const std::set<std::string> listed = calcurseListing(), expected = instants(files.dataPath, now);
    EXPECT_TRUE(listed == expected) << difference(listed, expected);
}

TEST_F(Calcurse, ADesktopCalendarMeansTheSameInstantsToBoth)
{
    const auto imported = calcurse({"-D", calcurseDir(), "-i", dataDir() + "/desktop.ics"}, dir.path());
    EXPECT_EQ(imported.exitCode, 0) << imported.out << imported.err;
    ASSERT_EQ(importFrom(dataDir() + "/desktop.ics").exitCode, 0);

    const std::set<std::string> ours = instants(files.dataPath, now);
    EXPECT_GT(ours.size(), 370u);
    // The weekly meeting, which the data file cannot hold, is calcurse's alone.
    const std::set<std::string> theirs = calcurseListing();
    EXPECT_TRUE(only(theirs, ours) == ours) << difference(only(theirs, ours), ours);
    EXPECT_EQ(theirs.size() - ours.size(), 52u);
}

} // namespace
