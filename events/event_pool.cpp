// SPDX-License-Identifier: MIT
#include "event_pool.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

#ifdef TICKWISE_POISON_SLOTS
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace tw {

// Poisoning works on 8-byte granules: slots that fill whole granules are
// poisoned exactly, without touching their neighbours.
static_assert(EventPool::kSlotSize % 8 == 0);

EventPool::~EventPool()
{
    for (const Block& block : blocks_) {
        if (block.start == nullptr)
            continue;
        ASAN_UNPOISON_MEMORY_REGION(block.start, (block.end - block.start) * sizeof(Slot));
        std::free(block.start);
    }
}

void* EventPool::take()
{
    if (free_ != nullptr) {
        Slot* slot = free_;
        ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(Slot));
        free_ = slot->next;
        return slot;
    }
    if (fresh_ == blocks_[current_].end) {
        if (current_ + 1 == blocks_.size())
            grow();
        ++current_;
        fresh_ = blocks_[current_].start;
    }
    ASAN_UNPOISON_MEMORY_REGION(fresh_, sizeof(Slot));
    return fresh_++;
}

void EventPool::give(void* p)
{
    auto* slot = static_cast<Slot*>(p);
    const Block& current = blocks_[current_];
    if (fresh_ != current.start && slot + 1 == fresh_) {
        --fresh_;
    } else if (fresh_ == current.start && current_ > 0 && slot + 1 == blocks_[current_ - 1].end) {
        --current_; // the newest block in use is all fresh again
        fresh_ = slot;
    } else {
        slot->next = free_;
        free_ = slot;
    }
    ASAN_POISON_MEMORY_REGION(slot, sizeof(Slot));
}

void EventPool::grow()
{
    // A list that outgrows the first block is a long one.
    const std::size_t size = blocks_.size() == 1 ? kFirstBlockBytes : kBlockBytes;
    void* memory = std::aligned_alloc(size == kBlockBytes ? kBlockBytes : alignof(Slot), size);
    if (memory == nullptr)
        throw std::bad_alloc();
    if (size == kBlockBytes)
        madvise(memory, size, MADV_HUGEPAGE);
    ASAN_POISON_MEMORY_REGION(memory, size);
    auto* start = static_cast<Slot*>(memory);
    blocks_.push_back({start, start + size / sizeof(Slot)});
}

} // namespace tw
