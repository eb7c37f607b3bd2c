// SPDX-License-Identifier: MIT
// When an event next turns due: the first second at which the due test,
// given that second as its clock, turns from false to true.
#pragma once

#include "event.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

namespace tw {

// The offsets of local time from UTC over a span of seconds, as the C
// library's local time gives them in the process's time zone: one entry
// for each stretch of one offset. Offsets are looked at every six hours and
// a change between two looks is found to the second, so two changes less
// than six hours apart that cancel out are not seen (no zone has them).
class LocalOffsets {
public:
    struct Stretch {
        std::time_t begin;   // first second of the stretch
        std::int64_t offset; // local time minus UTC, in seconds
    };

    // The stretches that cover [from, to].
    LocalOffsets(std::time_t from, std::time_t to);

    std::time_t from() const { return from_; }
    std::time_t to() const { return to_; }
    const std::vector<Stretch>& stretches() const { return stretches_; }

    // The offset at `t`, which lies in [from(), to()].
    std::int64_t offsetAt(std::time_t t) const;

private:
    std::time_t from_;
    std::time_t to_;
    std::vector<Stretch> stretches_;
};

// The local date-time of `t` as a DateTime with every field set, at the
// offset `offset`: what currentTime() gives when the clock reads `t`.
DateTime localDateTime(std::time_t t, std::int64_t offset);

// The due test with `now` as the current date-time.
bool isDueAt(const Event& event, const DateTime& now);

// The first second t in (after, until] at which the event is due with t
// as the clock reading and was not due at t - 1; nothing when there is
// none. `until` is cut to the end of `offsets`, which must cover `after`.
std::optional<std::time_t> nextDueSecond(const Event& event, std::time_t after, std::time_t until,
                                         const LocalOffsets& offsets);

} // namespace tw
