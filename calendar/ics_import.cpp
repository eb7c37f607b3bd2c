// SPDX-License-Identifier: MIT
#include "ics_import.h"

#include "ics_common.h"
#include "recurrence.h"

#include <libical/ical.h>

#include <charconv>
#include <cstdint>
#include <optional>

namespace tw::ics {
namespace {

// Turns the offsets of struct tm (years from 1900, months from 0) into calendar numbers and takes
// a leap second (60) as 59.
CivilTime civilOf(const struct tm& t)
{
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, std::min(t.tm_sec, 59)};
}

// A DTSTART or UNTIL in local wall-clock time: a date or a floating time
// as it stands, one in UTC or a time zone converted.
CivilTime localTime(const icaltimetype& t)
{
    // A date gets midnight, whatever its time fields hold.
    if (t.is_date || t.zone == nullptr)
        return {t.year, t.month, t.day, t.is_date ? 0 : t.hour, t.is_date ? 0 : t.minute,
                t.is_date ? 0 : std::min(t.second, 59)};
    // Goes through the instant: 12:00 UTC becomes 14:00 on a machine whose zone is two hours ahead
    // on that day.
    const time_t instant = icaltime_as_timet_with_zone(t, t.zone);
    struct tm local{};
    localtime_r(&instant, &local);
    return civilOf(local);
}

// Gives an empty string for a component without a SUMMARY, since a std::string must not be built
// from a null pointer.
std::string summaryOf(icalcomponent* event)
{
    const char* summary = icalcomponent_get_summary(event);
    return summary != nullptr ? summary : "";
}

// The summary as a message the data file reads back as it is: on one line,
// without separators before its first word or right after it, cut to the
// message limit.
std::string messageOf(std::string text)
{
    for (char& ch : text)
        if (ch == '\r' || ch == '\n')
            ch = ' ';
    // For ",Pay, rent, gas" the leading comma goes, then the comma after the first word becomes a
    // space: "Pay  rent, gas". Later commas stay. A text of nothing but separators ends up empty.
    const std::size_t first = text.find_first_not_of(" \t,");
    text.erase(0, first == std::string::npos ? text.size() : first);
    const std::size_t wordEnd = text.find_first_of(" \t,");
    if (wordEnd != std::string::npos)
        text[wordEnd] = ' ';
    // The cut comes last, so separators dropped from the front do not use up the limit.
    return std::string(cutToLimit(text));
}

// The single value of a BYxxx list, -1 when it is empty; false when it has
// more than one.
bool singleValue(const short* list, int size, int& value)
{
    // libical ends a list with ICAL_RECURRENCE_ARRAY_MAX, so that mark in element 0 means the part
    // was not given, and anything else in element 1 means a second value.
    value = -1;
    if (list[0] == ICAL_RECURRENCE_ARRAY_MAX)
        return true;
    if (size > 1 && list[1] != ICAL_RECURRENCE_ARRAY_MAX)
        return false;
    value = list[0];
    return true;
}

// Why `rule` is none of the forms the data file holds, or empty; fills
// the frequency and the BYxxx parts of `out`.
std::string readRule(const icalrecurrencetype& rule, Recurrence& out)
{
    // On a refusal `out` may be partly filled; eventOf then drops the whole event, so the remains
    // are not used.
    switch (rule.freq) {
    case ICAL_YEARLY_RECURRENCE: out.frequency = Frequency::Yearly; break;
    case ICAL_MONTHLY_RECURRENCE: out.frequency = Frequency::Monthly; break;
    case ICAL_DAILY_RECURRENCE: out.frequency = Frequency::Daily; break;
    case ICAL_HOURLY_RECURRENCE: out.frequency = Frequency::Hourly; break;
    case ICAL_MINUTELY_RECURRENCE: out.frequency = Frequency::Minutely; break;
    case ICAL_SECONDLY_RECURRENCE: out.frequency = Frequency::Secondly; break;
    case ICAL_WEEKLY_RECURRENCE: return "a weekly rule";
    default: return "a rule without a known FREQ";
    }
    // An interval of 1 is the default and changes nothing; a larger one would skip periods, so it
    // is refused.
    if (rule.interval > 1)
        return "INTERVAL=" + std::to_string(rule.interval);
    if (rule.count > 0)
        return "COUNT=" + std::to_string(rule.count);
    if (rule.rscale != nullptr)
        return "RSCALE";
    // Looking at element 0 is enough for these four parts: any value at all in them refuses the
    // rule.
    if (rule.by_day[0] != ICAL_RECURRENCE_ARRAY_MAX)
        return "BYDAY";
    if (rule.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX)
        return "BYYEARDAY";
    if (rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX)
        return "BYWEEKNO";
    if (rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX)
        return "BYSETPOS";
    // One row ties a BYxxx list to its name for the message and to the field of `out` that the
    // loop fills through the pointer.
    struct Part {
        const char* name;
        const short* list;
        int size;
        int* value;
    };
    const Part parts[] = {{"BYMONTH", rule.by_month, ICAL_BY_MONTH_SIZE, &out.byMonth},
                          {"BYMONTHDAY", rule.by_month_day, ICAL_BY_MONTHDAY_SIZE, &out.byMonthDay},
                          {"BYHOUR", rule.by_hour, ICAL_BY_HOUR_SIZE, &out.byHour},
                          {"BYMINUTE", rule.by_minute, ICAL_BY_MINUTE_SIZE, &out.byMinute},
                          {"BYSECOND", rule.by_second, ICAL_BY_SECOND_SIZE, &out.bySecond}};
    for (const Part& part : parts) {
        if (!singleValue(part.list, part.size, *part.value))
            return std::string(part.name) + " with more than one value";
        // A value of -1 has two sources. An absent part gives -1 with the end mark in the list and
        // passes; BYMONTHDAY=-1, the last day of the month, gives -1 with -1 in the list and is
        // refused.
        if (*part.value < -1 || (*part.value == -1 && part.list[0] != ICAL_RECURRENCE_ARRAY_MAX))
            return std::string(part.name) + " counting from the end";
    }
    // libical marks a leap month with a flag inside the month number, so it must be caught before
    // the number is used as a month.
    if (out.byMonth >= 0 && icalrecurrencetype_month_is_leap(static_cast<short>(out.byMonth)))
        return "a leap month";
    // A null time means the rule has no UNTIL. Otherwise it is converted like DTSTART, so that
    // both are in local time.
    if (!icaltime_is_null_time(rule.until))
        out.until = localTime(rule.until);
    return {};
}

// The advance warning of the first VALARM whose trigger is relative to the
// start and at or before it; -1 for none, -2 for one longer than a delay.
long long alarmDelay(icalcomponent* event)
{
    // Alarms that do not fit are passed over and the first that fits decides; later ones are not
    // looked at.
    for (icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT); alarm != nullptr;
         alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
        icalproperty* property = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        if (property == nullptr)
            continue;
        const icaltriggertype trigger = icalproperty_get_trigger(property);
        if (!icaltime_is_null_time(trigger.time))
            continue; // at a fixed time, not relative
        // Without a RELATED parameter a trigger counts from the start, so just an explicit END is
        // passed over.
        if (icalparameter* related = icalproperty_get_first_parameter(property, ICAL_RELATED_PARAMETER);
            related != nullptr && icalparameter_get_related(related) == ICAL_RELATED_END)
            continue;
        // The ull factors keep the sum in 64 bits, so that a long duration reaches the range test
        // below instead of wrapping. One day, 2 hours and 30 minutes give 86400 + 7200 + 1800 =
        // 95400.
        const icaldurationtype& d = trigger.duration;
        const unsigned long long seconds = (d.weeks * 7ull + d.days) * 86400ull + d.hours * 3600ull +
                                           d.minutes * 60ull + d.seconds;
        // A zero duration passes with either sign and gives a delay of 0.
        if (!d.is_neg && seconds != 0)
            continue; // after the start: no advance warning
        // 0xFFFFFFFF is the most that the event's 32-bit delay holds.
        return seconds > 0xFFFFFFFFull ? -2 : static_cast<long long>(seconds);
    }
    return -1;
}

// The first error libical noted in the component, or empty.
std::string libicalError(icalcomponent* component)
{
    // libical notes what it could not parse as X-LIC-ERROR properties in the component concerned.
    // The search goes on into inner components, so a broken VALARM is found from its VEVENT.
    if (icalproperty* error = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY))
        return icalproperty_get_xlicerror(error);
    for (icalcomponent* inner = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); inner != nullptr;
         inner = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
        if (std::string text = libicalError(inner); !text.empty())
            return text;
    return {};
}

// The event of a VEVENT, or empty with `why` set.
std::unique_ptr<Event> eventOf(icalcomponent* vevent, const CivilTime& now, std::string& why,
                               std::vector<std::string>& notes, const std::string& name)
{
    // This comes before anything is read: a part libical gave up on would otherwise look absent,
    // and the event would come in without it.
    if (std::string error = libicalError(vevent); !error.empty()) {
        why = "libical could not read it: " + error;
        return nullptr;
    }
    if (icalcomponent_get_first_property(vevent, ICAL_RECURRENCEID_PROPERTY) != nullptr) {
        why = "a changed occurrence of a recurring event (RECURRENCE-ID)";
        return nullptr;
    }
    if (icalcomponent_get_status(vevent) == ICAL_STATUS_CANCELLED) {
        why = "cancelled";
        return nullptr;
    }
    struct Unheld {
        icalproperty_kind kind;
        const char* name;
    };
    // These properties add or remove single dates of a recurrence. A deadline has no place for
    // them, and ignoring them would give reminders on wrong days.
    for (const Unheld& unheld : {Unheld{ICAL_EXDATE_PROPERTY, "EXDATE"}, Unheld{ICAL_RDATE_PROPERTY, "RDATE"},
                                 Unheld{ICAL_EXRULE_PROPERTY, "EXRULE"}})
        if (icalcomponent_get_first_property(vevent, unheld.kind) != nullptr) {
            why = unheld.name;
            return nullptr;
        }

    // The property itself is needed, both to tell a missing DTSTART from a null time and to look
    // at its TZID parameter below.
    icalproperty* start = icalcomponent_get_first_property(vevent, ICAL_DTSTART_PROPERTY);
    if (start == nullptr) {
        why = "no DTSTART";
        return nullptr;
    }
    const icaltimetype dtstart = icalcomponent_get_dtstart(vevent);
    // A TZID that libical could not resolve leaves the zone null. Without this test localTime
    // would take the time as floating and keep the foreign clock reading as local.
    if (icalparameter* tzid = icalproperty_get_first_parameter(start, ICAL_TZID_PARAMETER);
        tzid != nullptr && dtstart.zone == nullptr) {
        why = std::string("the unknown time zone ") + icalparameter_get_tzid(tzid);
        return nullptr;
    }
    Recurrence rule;
    rule.allDay = dtstart.is_date != 0;
    rule.start = localTime(dtstart);

    // libical keeps its place in the property list inside the component, so the body of this loop
    // must not start another property search on vevent. The same holds for the X property loop
    // below.
    int rules = 0;
    for (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_RRULE_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(vevent, ICAL_RRULE_PROPERTY)) {
        if (++rules > 1) {
            why = "more than one RRULE";
            return nullptr;
        }
        if (std::string reason = readRule(icalproperty_get_rrule(p), rule); !reason.empty()) {
            why = reason;
            return nullptr;
        }
    }
    // deadlineOf gets `why` to fill in; readCalendarComponent lists an event as skipped only if
    // there is a text in it.
    const std::optional<DateTime> deadline = deadlineOf(rule, now, why);
    if (!deadline)
        return nullptr;

    auto event = std::make_unique<Event>();
    event->deadline = *deadline;
    const long long delay = alarmDelay(vevent);
    if (delay == -2) {
        why = "an alarm further ahead than a delay reaches (136 years)";
        return nullptr;
    }
    // The -1 for no usable alarm becomes the default delay; -2 has been turned away above, so the
    // cast sees values from 0 to 0xFFFFFFFF.
    event->delay = delay < 0 ? kDefaultDelay : static_cast<std::uint32_t>(delay);
    event->message = messageOf(summaryOf(vevent));
    for (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_X_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(vevent, ICAL_X_PROPERTY)) {
        // X properties of other programs are passed over. The first one with the song's name
        // decides, valid or not, and ends the loop.
        const char* propertyName = icalproperty_get_x_name(p);
        if (propertyName == nullptr || std::string_view(propertyName) != kSongProperty)
            continue;
        const std::string_view value = icalproperty_get_x(p) != nullptr ? icalproperty_get_x(p) : "";
        std::int32_t song = 0;
        // The whole value must be a number: "3" is taken, while "3a", "-1", an empty value and one
        // too large for 32 bits are not. A bad song costs the event its tune, not its import, and
        // leaves a note.
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), song);
        if (ec != std::errc() || end != value.data() + value.size() || song < 0) {
            notes.push_back(name + ": " + kSongProperty + " \"" + std::string(value) + "\" is no song: no tune");
            song = 0;
        }
        event->song = song;
        break;
    }
    return event;
}

// calcurse (4.7) writes an alarm's trigger in seconds without the "T" that
// RFC 5545 wants before them ("TRIGGER:-P300S"), which libical refuses;
// such a trigger is read as the seconds it plainly means.
std::string mendCalcurseTriggers(std::string text)
{
    std::size_t at = 0;
    // The line break in the search text limits matches to the start of a line, so the word inside
    // a message is not touched.
    while ((at = text.find("\nTRIGGER", at)) != std::string::npos) {
        at += 1;
        const std::size_t end = text.find_first_of("\r\n", at);
        // The colon is searched for from the property name, so parameters before it do no harm;
        // one at or beyond the line's end belongs to another line.
        const std::size_t colon = text.find(':', at);
        if (colon == std::string::npos || colon >= end)
            continue;
        std::size_t p = colon + 1;
        if (p < end && (text[p] == '-' || text[p] == '+'))
            ++p;
        if (p >= end || text[p] != 'P')
            continue;
        std::size_t digits = p + 1;
        while (digits < end && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        // Only digits followed by S right at the line's end are mended: "-P300S" becomes
        // "-PT300S". "-PT300S" has no digit after the P and "-P3D" no S, so both stay as they are.
        if (digits > p + 1 && digits + 1 == end && text[digits] == 'S')
            text.insert(p + 1, 1, 'T');
    }
    return text;
}

// Names the kinds that are reported as skipped; nullptr means that the component is passed over
// without a word.
const char* kindName(icalcomponent_kind kind)
{
    switch (kind) {
    case ICAL_VTODO_COMPONENT: return "a to-do, not an event";
    case ICAL_VJOURNAL_COMPONENT: return "a journal entry, not an event";
    default: return nullptr;
    }
}

// `number` is shared by all calendars of one text, so item numbers run on from one to the next.
// To-dos and journal entries are counted too, time zones are not.
void readCalendarComponent(icalcomponent* calendar, const CivilTime& now, CalendarEvents& out, int& number)
{
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        if (kind != ICAL_VEVENT_COMPONENT && kindName(kind) == nullptr)
            continue; // time zones and the like
        const std::string name = "calendar item " + std::to_string(++number) + " (\"" + summaryOf(c) + "\")";
        std::string why;
        if (kind != ICAL_VEVENT_COMPONENT)
            why = kindName(kind);
        else if (auto event = eventOf(c, now, why, out.notes, name))
            out.events.push_back(std::move(event));
        // An empty `why` means the event went into out.events; otherwise the item is listed here
        // under its number and summary.
        if (!why.empty())
            out.skipped.push_back(name + ": " + why);
    }
}

} // namespace

void initLibical()
{
    // The static makes the setting run on the first call only, so reader and writer can both call
    // this without keeping track.
    static const bool done = [] {
        icalerror_set_errors_are_fatal(0);
        return true;
    }();
    (void)done;
}

bool readCalendar(std::string_view text, std::time_t now, CalendarEvents& out, std::string& error)
{
    initLibical();
    // The parser takes a C string, so the text is cut at its first NUL explicitly; without one,
    // find gives npos and the whole text is kept.
    const std::string copy = mendCalcurseTriggers(std::string(text.substr(0, text.find('\0'))));
    icalcomponent* root = icalparser_parse_string(copy.c_str());
    if (root == nullptr) {
        error = "no iCalendar data";
        return false;
    }
    struct tm local{};
    localtime_r(&now, &local);
    const CivilTime at = civilOf(local);
    int number = 0;
    bool found = false;
    // A single calendar is the root itself; when the text holds several components at its top
    // level, libical wraps them in an XROOT, and the calendars are taken from inside it.
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        found = true;
        readCalendarComponent(root, at, out, number);
    } else if (icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c != nullptr;
             c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT)) {
            found = true;
            readCalendarComponent(c, at, out, number);
        }
    }
    // The names, messages and reasons were copied into strings of their own, so nothing in `out`
    // points into the tree freed here.
    icalcomponent_free(root);
    // A calendar without any events still counts as found: the result is true with nothing in
    // out.events.
    if (!found)
        error = "no VCALENDAR";
    return found;
}

} // namespace tw::ics
