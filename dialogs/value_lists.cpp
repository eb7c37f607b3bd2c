// SPDX-License-Identifier: MIT
#include "value_lists.h"

#include "events/songs.h"

#include <array>

namespace tw {
namespace {

constexpr const char* kDays[] = {
    "*", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17",
    "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"
};
// Index i is the year 1990 + i. The list reaches to 2099, the last year whose
// leap years follow the every-fourth-year rule, so that the years a
// reminder is set for today can be picked, and a year the list lacks is
// never silently changed by an edit.
constexpr const char* kYears[] = {
    "*", "1991", "1992", "1993", "1994", "1995", "1996", "1997", "1998", "1999", "2000", "2001",
    "2002", "2003", "2004", "2005", "2006", "2007", "2008", "2009", "2010", "2011", "2012", "2013",
    "2014", "2015", "2016", "2017", "2018", "2019", "2020", "2021", "2022", "2023", "2024", "2025",
    "2026", "2027", "2028", "2029", "2030", "2031", "2032", "2033", "2034", "2035", "2036", "2037",
    "2038", "2039", "2040", "2041", "2042", "2043", "2044", "2045", "2046", "2047", "2048", "2049",
    "2050", "2051", "2052", "2053", "2054", "2055", "2056", "2057", "2058", "2059", "2060", "2061",
    "2062", "2063", "2064", "2065", "2066", "2067", "2068", "2069", "2070", "2071", "2072", "2073",
    "2074", "2075", "2076", "2077", "2078", "2079", "2080", "2081", "2082", "2083", "2084", "2085",
    "2086", "2087", "2088", "2089", "2090", "2091", "2092", "2093", "2094", "2095", "2096", "2097",
    "2098", "2099"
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

static_assert(std::size(kDays) == 32 && std::size(kYears) == 110 && std::size(kHours) == 25);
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
