// SPDX-License-Identifier: MIT
// What the calendar tests share: a fixed clock and time zone, runs of the
// calendar program's pieces in a child, and the data file's event lines.
#pragma once

#include "calendar/calendar_tool.h"

#include "events/date_time.h"
#include "support/in_child.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace caltest {

// Berlin's rules, spelled out so that no time zone database is needed.
inline constexpr const char* kZone = "CET-1CEST,M3.5.0,M10.5.0/3";

inline std::string dataDir()
{
    return TICKWISE_CALENDAR_DATA;
}

// Every test runs in Berlin on Friday 25 December 2026 at 10:20:30.
class CalendarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* zone = std::getenv("TZ"))
            oldZone_ = zone;
        setenv("TZ", kZone, 1);
        tzset();
        struct tm t{};
        t.tm_year = 126;
        t.tm_mon = 11;
        t.tm_mday = 25;
        t.tm_hour = 10;
        t.tm_min = 20;
        t.tm_sec = 30;
        t.tm_isdst = -1;
        now = std::mktime(&t);
        files = {dir.file("tickwise.dat"), dir.file("tickwise.ini")};
    }
    void TearDown() override
    {
        if (oldZone_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", oldZone_.c_str(), 1);
        tzset();
    }

    twtest::ChildResult exportTo(const std::string& calendar)
    {
        return twtest::runInChild([&] {
            tw::setClockReadingForTesting(now);
            return tw::ics::exportEvents(files, calendar, now);
        });
    }
    twtest::ChildResult importFrom(const std::string& calendar)
    {
        return twtest::runInChild([&] {
            tw::setClockReadingForTesting(now);
            return tw::ics::importEvents(files, calendar, now);
        });
    }

    twtest::TempDir dir;
    tw::ics::ToolFiles files;
    std::time_t now = 0;

private:
    std::string oldZone_;
};

// The lines of `text` that are not comments, each with its newline.
inline std::string eventLines(const std::string& text)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text[at] != '#')
            out += text.substr(at, end - at);
        at = end;
    }
    return out;
}

inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

} // namespace caltest
