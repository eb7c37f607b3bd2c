#include "value_lists.h"

#include "events/songs.h"

#include <array>

namespace tw {
namespace {

constexpr const char* kDays[] = {
    "*", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17",
    "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"
};
constexpr const char* kYears[] = {
    "*", "1991", "1992", "1993", "1994", "1995", "1996", "1997", "1998", "1999", "2000", "2001", "2002",
    "2003", "2004", "2005", "2006", "2007", "2008", "2009", "2010"
};
constexpr const char* kHours[] = {
    "*", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16",
    "17", "18", "19", "20", "21", "22", "23"
};
constexpr const char* kMinutes[] = {
    "*", "0", "5", "10", "15", "20", "25", "30", "35", "40", "45", "50", "55"
};
constexpr const char* kAdvanceDays[] = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17",
    "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"
};

static_assert(std::size(kDays) == 32 && std::size(kYears) == 21 && std::size(kHours) == 25);
static_assert(std::size(kMinutes) == 13 && std::size(kAdvanceDays) == 32);

} // namespace

ValueList dayList() { return kDays; }
ValueList yearList() { return kYears; }
ValueList hourList() { return kHours; }
ValueList minuteList() { return kMinutes; }
ValueList advanceDayList() { return kAdvanceDays; }
// The advance hours, minutes and seconds are the deadline lists without
// their wildcard.
ValueList advanceHourList() { return hourList().subspan(1); }
ValueList advanceMinuteList() { return minuteList().subspan(1); }

// The month list shares its names with the alert text, so it is built from
// monthNames at first use.
ValueList monthList()
{
    static const std::array<const char*, 13> months = [] {
        std::array<const char*, 13> list{"*"};
        for (int m = 0; m < 12; ++m)
            list[m + 1] = monthNames[m];
        return list;
    }();
    return months;
}

ValueList songList()
{
    static const std::array<const char*, kSongCount> names = [] {
        std::array<const char*, kSongCount> list{};
        for (int n = 0; n < kSongCount; ++n)
            list[n] = songTable[n].name;
        return list;
    }();
    return names;
}

} // namespace tw
