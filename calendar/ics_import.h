// SPDX-License-Identifier: MIT
// The events of an iCalendar (RFC 5545) calendar as data-file events.
#pragma once

#include "events/event.h"

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw::ics {

struct CalendarEvents {
    // The events the data file can hold, in calendar order.
    std::vector<std::unique_ptr<Event>> events;
    // One line for each VEVENT, VTODO or VJOURNAL not taken, naming it by
    // its number among them (from 1) and its SUMMARY, and saying why.
    std::vector<std::string> skipped;
    // Lines about what was taken with a change (a song that is no number).
    std::vector<std::string> notes;
};

// Reads `text`, seen at `now`. Each VEVENT becomes an event: DTSTART (a
// date, or a date-time floating, in UTC or with a TZID) in local time; an
// RRULE of the forms ics_export writes, with any single-valued BYMONTH,
// BYMONTHDAY, BYHOUR, BYMINUTE and BYSECOND parts, as wildcards; the first
// VALARM whose relative trigger lies at or before the start gives the
// delay (the default delay without one); SUMMARY, on one line and cut to
// the message limit at a character boundary, the message; X-TICKWISE-SONG
// the song. What the data file cannot hold (INTERVAL, COUNT, UNTIL but for
// one whole year, BYDAY and the other BYxxx parts, several values in one
// part, EXDATE, RDATE, EXRULE, a weekly rule, a changed occurrence, an
// unknown time zone, a property libical could not read) is skipped. False,
// with `error` set, when `text` holds no VCALENDAR.
bool readCalendar(std::string_view text, std::time_t now, CalendarEvents& out, std::string& error);

} // namespace tw::ics
