// SPDX-License-Identifier: MIT
#include "ics_export.h"

#include "ics_common.h"
#include "recurrence.h"

#include "files/data_file.h"
#include "platform/utf8.h"

#include <libical/ical.h>

#include <cstdio>
#include <map>

namespace tw::ics {
namespace {

// The zone is left unset, so libical writes neither a Z nor a TZID and the time means the local
// wall clock of whoever reads it. For a date the time of day is dropped.
icaltimetype floating(const CivilTime& t, bool date)
{
    icaltimetype out = date ? icaltime_null_date() : icaltime_null_time();
    out.year = t.year;
    out.month = t.month;
    out.day = t.day;
    if (!date) {
        out.hour = t.hour;
        out.minute = t.minute;
        out.second = t.second;
    }
    return out;
}

// In a Recurrence -1 marks a part that is absent. The tests are >= 0 because 0 is a real hour,
// minute or second: byHour 0 must still give BYHOUR=0.
icalrecurrencetype ruleOf(const Recurrence& r)
{
    icalrecurrencetype rule;
    // Clearing fills the BYxxx lists with libical's end mark, so setting element 0 alone below
    // makes a list of exactly one value.
    icalrecurrencetype_clear(&rule);
    switch (r.frequency) {
    case Frequency::Yearly: rule.freq = ICAL_YEARLY_RECURRENCE; break;
    case Frequency::Monthly: rule.freq = ICAL_MONTHLY_RECURRENCE; break;
    case Frequency::Daily: rule.freq = ICAL_DAILY_RECURRENCE; break;
    case Frequency::Hourly: rule.freq = ICAL_HOURLY_RECURRENCE; break;
    case Frequency::Minutely: rule.freq = ICAL_MINUTELY_RECURRENCE; break;
    case Frequency::Secondly: rule.freq = ICAL_SECONDLY_RECURRENCE; break;
    // eventComponent asks for a rule only when the frequency is not None, so this case just
    // completes the switch.
    case Frequency::None: break;
    }
    rule.interval = 1;
    if (r.byMonth >= 0)
        rule.by_month[0] = static_cast<short>(r.byMonth);
    if (r.byMonthDay >= 0)
        rule.by_month_day[0] = static_cast<short>(r.byMonthDay);
    if (r.byHour >= 0)
        rule.by_hour[0] = static_cast<short>(r.byHour);
    if (r.byMinute >= 0)
        rule.by_minute[0] = static_cast<short>(r.byMinute);
    if (r.bySecond >= 0)
        rule.by_second[0] = static_cast<short>(r.bySecond);
    // UNTIL takes the same form as DTSTART, a date for an all-day event and a date with time
    // otherwise, as RFC 5545 demands.
    if (r.until)
        rule.until = floating(*r.until, r.allDay);
    return rule;
}

// The trigger that many seconds before the start.
icaltriggertype triggerBefore(std::uint32_t delay)
{
    // Splits the delay into days and a remainder below one day: 95400 seconds become 1 day, 2
    // hours, 30 minutes, 0 seconds.
    icaltriggertype trigger{};
    // A null time tells libical that the trigger is the duration, not a fixed instant.
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_null_duration();
    trigger.duration.is_neg = delay != 0;
    trigger.duration.days = delay / 86400;
    trigger.duration.hours = delay / 3600 % 24;
    trigger.duration.minutes = delay / 60 % 60;
    trigger.duration.seconds = delay % 60;
    return trigger;
}

// Builds the VEVENT with its alarm inside. Whatever is added belongs to the component it was added
// to, and the caller owns the returned one until it adds it to a calendar.
icalcomponent* eventComponent(const Event& event, const std::string& uid, const Recurrence& r, icaltimetype stamp)
{
    icalcomponent* vevent = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(vevent, icalproperty_new_uid(uid.c_str()));
    icalcomponent_add_property(vevent, icalproperty_new_dtstamp(stamp));
    icalcomponent_add_property(vevent, icalproperty_new_dtstart(floating(r.start, r.allDay)));
    if (r.frequency != Frequency::None)
        icalcomponent_add_property(vevent, icalproperty_new_rrule(ruleOf(r)));
    // An empty text is no value to a reader: an empty message has no
    // SUMMARY, and its alarm (which must have a text) a word of its own.
    const std::string message(event.message.view());
    if (!message.empty())
        icalcomponent_add_property(vevent, icalproperty_new_summary(message.c_str()));
    // icalproperty_new_x takes just the value; without the name set next, the reader could not
    // find the property by kSongProperty.
    if (event.song != 0) {
        icalproperty* song = icalproperty_new_x(std::to_string(event.song).c_str());
        icalproperty_set_x_name(song, kSongProperty);
        icalcomponent_add_property(vevent, song);
    }
    // The alarm is written for a delay of 0 too: alarmDelay then reads 0 back, where a missing
    // alarm would give the event the default delay.
    icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
    icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icalcomponent_add_property(alarm, icalproperty_new_trigger(triggerBefore(event.delay)));
    icalcomponent_add_property(alarm, icalproperty_new_description(message.empty() ? "Reminder" : message.c_str()));
    icalcomponent_add_component(vevent, alarm);
    return vevent;
}

} // namespace

// The deadline is tested first, so an event with several obstacles is reported with that reason
// alone.
std::string whyLeftOut(const Event& event)
{
    if (std::string reason = inexpressibleReason(event.deadline); !reason.empty())
        return reason;
    const std::string_view message = event.message;
    if (!platform::utf8::isValid(message))
        return "its message is not UTF-8 text";
    // The cast matters where char is signed: the bytes of an accented letter would be negative
    // there and count as control characters. A tab is let through.
    for (char ch : message)
        if ((static_cast<unsigned char>(ch) < 0x20 && ch != '\t') || ch == 0x7f)
            return "its message holds a control character";
    return {};
}

// The first occurrence has the bare hash, later ones a suffix: 16 hex digits and "@tickwise", then
// the same digits with "-2@tickwise". A change to the hash or this format gives known events new
// UIDs.
std::string uidOf(std::string_view line, int occurrence)
{
    // FNV-1a: small, stable across builds and machines.
    std::uint64_t hash = 14695981039346656037ull;
    for (char ch : line) {
        hash ^= static_cast<unsigned char>(ch);
        hash *= 1099511628211ull;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    std::string uid = text;
    if (occurrence > 1) {
        uid += '-';
        uid += std::to_string(occurrence);
    }
    uid += "@tickwise";
    return uid;
}

// Entries are appended to leftOut, which is not emptied first. The result is empty if libical
// returns no text.
std::string exportCalendar(const EventList& list, std::time_t now, std::vector<LeftOut>& leftOut)
{
    initLibical();
    struct tm local{};
    localtime_r(&now, &local);
    // struct tm counts years from 1900 and months from 0, CivilTime does not; a leap second (60)
    // is taken as 59.
    const CivilTime at{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     std::min(local.tm_sec, 59)};
    const icaltimetype stamp = icaltime_from_timet_with_zone(now, 0, icaltimezone_get_utc_timezone());

    icalcomponent* calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar, icalproperty_new_prodid(kProductId));
    icalcomponent_add_property(calendar, icalproperty_new_calscale("GREGORIAN"));
    std::map<std::string, int> seen; // lines already given a UID
    for (std::int32_t i = 0; i < list.count(); ++i) {
        const Event& event = list.at(i);
        if (std::string reason = whyLeftOut(event); !reason.empty()) {
            leftOut.push_back({i + 1, std::move(reason)});
            continue;
        }
        // The flag is a fixed false, not the user's DOS compatibility option, so switching that
        // option does not change the UIDs.
        std::string line;
        appendEventLine(line, event, false);
        line.pop_back();
        // The count starts at 0 and is raised before use, so two identical lines get occurrences 1
        // and 2 and a calendar program does not merge them.
        const std::string uid = uidOf(line, ++seen[line]);
        icalcomponent_add_component(calendar, eventComponent(event, uid, recurrenceOf(event.deadline, at), stamp));
    }
    // The _r form returns memory that the caller must free; freeing the calendar afterwards
    // releases the components and properties added to it.
    char* text = icalcomponent_as_ical_string_r(calendar);
    std::string out = text != nullptr ? text : "";
    std::free(text);
    icalcomponent_free(calendar);
    return out;
}

} // namespace tw::ics
