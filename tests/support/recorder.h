// SPDX-License-Identifier: MIT
// Test support: records what the program shows and sounds, answers its
// boxes, and fixes its clock.
#pragma once

#include "platform/test_hooks.h"

#include <ctime>
#include <deque>
#include <string>
#include <vector>

namespace twtest {

struct Tone {
    ULONG frequency;
    ULONG duration;
    bool operator==(const Tone&) const = default;
};

// While alive, every message box and tone goes to this recorder instead of
// the terminal or the sound device. Boxes are answered from the queue of
// answers, then with OK for an OK box and Cancel for a question.
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void answerNext(ULONG answer) { answers_.push_back(answer); }

    const std::vector<platform::MessageBoxRequest>& boxes() const { return boxes_; }
    std::vector<std::string> texts() const;
    const std::vector<Tone>& tones() const { return tones_; }
    // Every event in order: "box:TEXT" and "tone:F/MS".
    const std::vector<std::string>& sequence() const { return sequence_; }
    void clear();

private:
    std::vector<platform::MessageBoxRequest> boxes_;
    std::vector<Tone> tones_;
    std::vector<std::string> sequence_;
    std::deque<ULONG> answers_;
};

// Makes the run's clock reading the given local time in UTC (the test
// programs run with TZ=UTC).
void setClock(int year, int month, int day, int hour, int minute, int second);

// A time_t for a UTC calendar time.
std::time_t utcTime(int year, int month, int day, int hour, int minute, int second);

} // namespace twtest
