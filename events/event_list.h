// SPDX-License-Identifier: MIT
// The events in screen and file order. The list owns its events.
#pragma once

#include "event.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tw {

class EventList {
public:
    std::int32_t count() const { return static_cast<std::int32_t>(events_.size()); }
    bool empty() const { return events_.empty(); }
    Event& at(std::int32_t index) { return *events_[static_cast<std::size_t>(index)]; }
    const Event& at(std::int32_t index) const { return *events_[static_cast<std::size_t>(index)]; }

    // Appends an event; used by the data-file reader.
    void append(std::unique_ptr<Event> event) { events_.push_back(std::move(event)); }

    // Destroys the event at `index` and closes the gap; an index outside
    // the list changes nothing.
    void removeAt(std::int32_t index);

    // Puts a new default event at index + 1 (first for -1) and returns it;
    // an index at or past the count, or below -1, changes nothing and
    // returns null.
    Event* insertAfter(std::int32_t index);

    // Destroys every event and leaves the list empty.
    void freeAll();

    // Orders the events ascending by their deadlines' seconds values as
    // stored, wildcards entering as -1; events with equal keys keep their
    // order. True when at least one event changed place.
    bool sortByDeadline();

    void reserve(std::size_t n) { events_.reserve(n); }

private:
    std::vector<std::unique_ptr<Event>> events_;
};

} // namespace tw
