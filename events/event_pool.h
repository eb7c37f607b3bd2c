// SPDX-License-Identifier: MIT
// The slots that events live in (Event::operator new and delete).
#pragma once

#include "event.h"

#include <cstddef>
#include <vector>

#include "platform/address_sanitizer.h"

// Defined when AddressSanitizer watches the pool's slots.
#if TICKWISE_ADDRESS_SANITIZER
#define TICKWISE_POISON_SLOTS 1
#endif

namespace tw {

// Fixed-size slots for events, carved from a first block of 64 KB and then
// from blocks of 2 MB, which the kernel may back with huge pages. Slots are
// handed out in address order, block after block; a freed slot is reused,
// and one freed right below the next fresh slot becomes fresh again, so a
// list destroyed last to first leaves no free list behind and writes to no
// slot it frees. Blocks are kept until the pool goes, so a list read again
// reuses them.
//
// Under AddressSanitizer every slot that is not handed out (freed, or not
// yet used) is poisoned, so a use of an event after its delete is reported
// as it would be on the plain heap.
class EventPool {
public:
    // The distance between two slots; a slot holds one Event.
    static constexpr std::size_t kSlotSize = (sizeof(Event) + alignof(void*) - 1) / alignof(void*) * alignof(void*);
    static constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;
    static constexpr std::size_t kBlockBytes = std::size_t{2} << 20;

    EventPool() = default;
    EventPool(const EventPool&) = delete;
    EventPool& operator=(const EventPool&) = delete;
    // Frees the blocks; every slot must have been handed back.
    ~EventPool();

    // A slot for one event: the slot handed back last among those on the
    // free list, else the next fresh one. Throws std::bad_alloc when no
    // block can be had.
    void* take();
    // Takes back a slot that take() handed out.
    void give(void* slot);

private:
    union Slot {
        Slot* next;
        alignas(Event) unsigned char bytes[sizeof(Event)];
    };
    static_assert(sizeof(Slot) == kSlotSize);
    struct Block {
        Slot* start;
        Slot* end;
    };

    void grow();

    Slot* free_ = nullptr;
    // blocks_[current_] is the block fresh slots come from; the first entry
    // is an empty stand-in, so there is always a current block.
    std::vector<Block> blocks_{Block{nullptr, nullptr}};
    std::size_t current_ = 0;
    Slot* fresh_ = nullptr;
};

} // namespace tw
