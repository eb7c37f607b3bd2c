// SPDX-License-Identifier: MIT
// The events of a data file as an iCalendar (RFC 5545) calendar.
#pragma once

#include "events/event_list.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace tw::ics {

// An event that has no calendar form: its line among the event lines
// (as "Error in line %d" counts them, from 1), and why.
struct LeftOut {
    std::int32_t line = 0;
    std::string reason;
};

// Why `event` cannot go into a calendar (its deadline names no instant a
// calendar holds, its message is not UTF-8 text or holds a control
// character), or empty when it can.
std::string whyLeftOut(const Event& event);

// One VCALENDAR with a VEVENT for each event of `list` that has a calendar
// form, in list order, seen at `now`: DTSTART, and an RRULE when the
// deadline has wildcards (recurrence.h), in floating local time; the
// message as SUMMARY; the delay as a VALARM with ACTION:DISPLAY and a
// TRIGGER of minus the delay; a song other than 0 as X-TICKWISE-SONG. The
// others are named in `leftOut`. Lines end in CR LF, folded at 75 bytes.
std::string exportCalendar(const EventList& list, std::time_t now, std::vector<LeftOut>& leftOut);

// The UID of the `occurrence`th (from 1) event whose line, as the data
// file writes it with its song column, is `line`: the same for the same
// line in every export.
std::string uidOf(std::string_view line, int occurrence);

} // namespace tw::ics
