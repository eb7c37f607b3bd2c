// SPDX-License-Identifier: MIT
// readCalendar on arbitrary text: every event it takes is one the data
// file holds exactly (its line reads back as the same event), has a
// deadline a calendar can hold, and comes back the same from its own
// export.
#include "fuzz_support.h"

#include "calendar/ics_export.h"
#include "calendar/ics_import.h"
#include "calendar/recurrence.h"
#include "files/data_file.h"
#include "files/event_line.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// 15 June 2024 12:00:00 UTC, the clock of quietPlatform().
constexpr std::time_t kNow = 1718452800;

bool sameEvent(const tw::Event& a, const tw::Event& b)
{
    return a.deadline == b.deadline && a.delay == b.delay && a.song == b.song && a.message == b.message;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    twfuzz::quietPlatform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    tw::ics::CalendarEvents calendar;
    std::string error;
    if (!tw::ics::readCalendar(text, kNow, calendar, error)) {
        FUZZ_CHECK(calendar.events.empty());
        return 0;
    }
    for (const auto& event : calendar.events) {
        FUZZ_CHECK(tw::ics::inexpressibleReason(event->deadline).empty());
        std::string line;
        tw::appendEventLine(line, *event, false);
        tw::Options options;
        tw::Event read;
        FUZZ_CHECK(tw::parseEventLine(line, read, options) == tw::kLineRead);
        FUZZ_CHECK(sameEvent(read, *event));

        if (!tw::ics::whyLeftOut(*event).empty())
            continue;
        tw::EventList one;
        one.append(std::make_unique<tw::Event>(*event));
        std::vector<tw::ics::LeftOut> leftOut;
        const std::string again = tw::ics::exportCalendar(one, kNow, leftOut);
        FUZZ_CHECK(leftOut.empty());
        tw::ics::CalendarEvents back;
        FUZZ_CHECK(tw::ics::readCalendar(again, kNow, back, error));
        FUZZ_CHECK(back.events.size() == 1 && back.skipped.empty());
        FUZZ_CHECK(sameEvent(*back.events[0], *event));
    }
    return 0;
}
