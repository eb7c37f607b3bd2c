// SPDX-License-Identifier: MIT
#include "recorder.h"

#include "events/date_time.h"

#include <cstdlib>

namespace twtest {

// Collects boxes and tones through two hooks that capture this recorder, which is why it cannot be
// copied and why its destructor clears them. Each event goes both into its own list and into the
// shared sequence.
Recorder::Recorder()
{
    platform::setMessageBoxHook([this](const platform::MessageBoxRequest& box) {
        boxes_.push_back(box);
        sequence_.push_back("box:" + box.text);
        if (!answers_.empty()) {
            ULONG answer = answers_.front();
            answers_.pop_front();
            return answer;
        }
        // Only the low four bits choose the buttons; icon and other flags above them are masked
        // off.
        return (box.style & 0x000F) == MB_OK ? MBID_OK : MBID_CANCEL;
    });
    platform::setToneHook([this](ULONG frequency, ULONG duration) {
        tones_.push_back({frequency, duration});
        sequence_.push_back("tone:" + std::to_string(frequency) + "/" + std::to_string(duration));
    });
}

Recorder::~Recorder()
{
    platform::setMessageBoxHook({});
    platform::setToneHook({});
}

std::vector<std::string> Recorder::texts() const
{
    std::vector<std::string> out;
    for (const auto& box : boxes_)
        out.push_back(box.text);
    return out;
}

// Answers still queued are dropped too, so call answerNext after this.
void Recorder::clear()
{
    boxes_.clear();
    tones_.clear();
    sequence_.clear();
    answers_.clear();
}

std::time_t utcTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return timegm(&tm);
}

void setClock(int year, int month, int day, int hour, int minute, int second)
{
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the TZ value just set.
    tzset();
    tw::setClockReadingForTesting(utcTime(year, month, day, hour, minute, second));
}

} // namespace twtest
