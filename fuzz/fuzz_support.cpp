// SPDX-License-Identifier: MIT
#include "fuzz_support.h"

#include "events/date_time.h"

#include "platform/test_hooks.h"

#include <ctime>
#include <iterator>

namespace twfuzz {
namespace {

// Each text shown is appended with a line feed after it, so the texts of several boxes run
// together until clearBoxes() empties this.
std::string boxes;
long count = 0;

} // namespace

std::time_t clockFromBytes(const std::uint8_t* bytes)
{
    struct Day {
        int month; // 0-11
        int day;
    };
    constexpr Day kDays[] = {{0, 1}, {11, 31}, {1, 28}, {1, 29}, {2, 1}, {0, 2}, {11, 30}, {5, 15}};
    constexpr int kTimes[] = {0, 86399, 86340, 1, 43200, 86339, 60, 86370};
    constexpr int kPicked = 8;
    static_assert(std::size(kDays) == kPicked && std::size(kTimes) == kPicked);

    std::tm tm{};
    tm.tm_year = 70 + bytes[0];
    if (bytes[1] < kPicked) {
        tm.tm_mon = kDays[bytes[1]].month;
        tm.tm_mday = kDays[bytes[1]].day;
    } else {
        // The month stays 0 from the zeroed tm, and timegm carries the surplus days into later
        // months: byte 8 gives day 1, byte 255 gives 1 + 247 * 366 / 248 = 365, still within the
        // year.
        tm.tm_mday = 1 + (bytes[1] - kPicked) * 366 / (256 - kPicked); // days of January on into the year
    }
    // Byte 255 gives 247 * 86400 / 248 = 86051, or 23:54:11, so the spread never reaches the next
    // day.
    const int second = bytes[2] < kPicked ? kTimes[bytes[2]] : (bytes[2] - kPicked) * 86400 / (256 - kPicked);
    tm.tm_hour = second / 3600;
    tm.tm_min = second / 60 % 60;
    tm.tm_sec = second % 60;
    return timegm(&tm); // February 29th of a common year comes out as March 1st
}

void quietPlatform()
{
    setenv("TZ", "UTC", 1);
    tzset();
    tw::setClockReadingForTesting(1718452800);
    platform::setMessageBoxHook([](const platform::MessageBoxRequest& box) -> ULONG {
        // Counted apart from the text, so that a box with an empty text still shows in boxCount().
        ++count;
        boxes += box.text;
        boxes += '\n';
        return MBID_OK;
    });
    platform::setToneHook([](ULONG, ULONG) {});
}

const std::string& lastBoxes()
{
    return boxes;
}

long boxCount()
{
    return count;
}

void clearBoxes()
{
    boxes.clear();
    count = 0;
}

} // namespace twfuzz
