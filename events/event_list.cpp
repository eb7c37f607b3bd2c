// SPDX-License-Identifier: MIT
#include "event_list.h"

#include <algorithm>

namespace tw {

void EventList::removeAt(std::int32_t index)
{
    if (index < 0 || index >= count())
        return;
    events_.erase(events_.begin() + index);
    if (events_.capacity() > 2 * events_.size() + 16)
        events_.shrink_to_fit();
}

Event* EventList::insertAfter(std::int32_t index)
{
    if (index < -1 || index >= count())
        return nullptr;
    auto it = events_.insert(events_.begin() + (index + 1), std::make_unique<Event>());
    return it->get();
}

void EventList::freeAll()
{
    // Last to first: the event storage then takes its slots back without
    // touching them.
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
        it->reset();
    events_.clear();
    events_.shrink_to_fit();
}

bool EventList::sortByDeadline()
{
    // A bubble sort that swaps only on a strictly greater key moves an
    // event exactly when some neighbour pair is out of order, and ends in
    // the stable ascending order; a stable sort gives the same in O(n log n).
    std::vector<std::int64_t> keys(events_.size());
    for (std::size_t i = 0; i < events_.size(); ++i)
        keys[i] = events_[i]->deadline.seconds();
    if (std::is_sorted(keys.begin(), keys.end()))
        return false;
    std::vector<std::size_t> order(events_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::unique_ptr<Event>> sorted;
    sorted.reserve(events_.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(events_[i]));
    events_ = std::move(sorted);
    return true;
}

} // namespace tw
