// SPDX-License-Identifier: MIT
// The event pool's order of handing out and taking back slots, and, under
// AddressSanitizer, that a slot not handed out cannot be used unnoticed.
#include "events/event_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#ifdef TICKWISE_POISON_SLOTS
#include <sanitizer/asan_interface.h>
#endif

namespace {

using tw::EventPool;

// Take number kFirstBlockSlots, counting from 0, is therefore the first one served from the second
// block.
constexpr std::size_t kFirstBlockSlots = EventPool::kFirstBlockBytes / EventPool::kSlotSize;

// Distances between slots are counted in bytes, and void pointers cannot be subtracted.
char* at(void* slot)
{
    return static_cast<char*>(slot);
}

// The index in the result is the order of taking, which the tests use to name slots.
std::vector<void*> takeMany(EventPool& pool, std::size_t n)
{
    std::vector<void*> slots;
    for (std::size_t i = 0; i < n; ++i)
        slots.push_back(pool.take());
    return slots;
}

void giveAll(EventPool& pool, const std::vector<void*>& slots)
{
    for (void* slot : slots)
        pool.give(slot);
}

TEST(EventPoolTest, FreshSlotsComeInAddressOrderBlockAfterBlock)
{
    EventPool pool;
    // Fills the first block and goes three slots into the second, so both blocks and the step
    // between them are covered.
    const std::vector<void*> slots = takeMany(pool, kFirstBlockSlots + 3);
    for (std::size_t i = 1; i < kFirstBlockSlots; ++i)
        ASSERT_EQ(at(slots[i]) - at(slots[i - 1]), static_cast<std::ptrdiff_t>(EventPool::kSlotSize))
            << "slot " << i << " of the first block";
    // Starts one past the first slot of the second block: the distance between the two blocks is
    // not fixed, so that pair is not compared.
    for (std::size_t i = kFirstBlockSlots + 1; i < slots.size(); ++i)
        EXPECT_EQ(at(slots[i]) - at(slots[i - 1]), static_cast<std::ptrdiff_t>(EventPool::kSlotSize))
            << "slot " << i << ", in the second block";
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slots[kFirstBlockSlots]) % EventPool::kBlockBytes, 0u)
        << "a large block starts on a huge page";
    std::vector<void*> sorted = slots;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "no slot handed out twice";
    giveAll(pool, slots);
}

// A slot given back goes one of two ways. If it is the last one handed out of the newest block,
// the fresh area grows back over it; otherwise it joins the free list, which is served first and
// last in, first out. Giving 0 and then 2 of three slots puts 0 on the list and makes 2 fresh, so
// the next takes are 0, 2 and a slot never used.
TEST(EventPoolTest, SlotsHandedBackAreTakenAgainInTheirOrder)
{
    struct Case {
        const char* why;
        std::size_t taken;
        std::vector<std::size_t> given;    // indexes into what was taken, in order
        std::vector<std::ptrdiff_t> again; // what take() hands out next: an index, -1 a slot never taken
    };
    const Case cases[] = {
        {"the last slot becomes fresh again", 3, {2}, {2, -1}},
        {"all freed last to first: fresh again, in address order", 3, {2, 1, 0}, {0, 1, 2, -1}},
        {"freed first to last: the free list, the last freed first", 3, {0, 1}, {1, 0, -1}},
        {"the free list comes before the fresh slots", 3, {0, 2}, {0, 2, -1}},
        {"freed below the last slot: on the free list", 4, {1, 3}, {1, 3, -1}},
        {"across a block: the newer block becomes all fresh again", kFirstBlockSlots + 2,
         {kFirstBlockSlots + 1, kFirstBlockSlots, kFirstBlockSlots - 1},
         {kFirstBlockSlots - 1, kFirstBlockSlots, kFirstBlockSlots + 1, -1}},
    };
    for (const Case& c : cases) {
        EventPool pool;
        std::vector<void*> slots = takeMany(pool, c.taken);
        // `slots` stays unchanged so that the case indexes keep their meaning, while `out` follows
        // what is held now, so that the end of the case gives each slot back exactly once.
        std::vector<void*> out = slots;
        for (std::size_t index : c.given) {
            pool.give(slots[index]);
            out.erase(std::find(out.begin(), out.end(), slots[index]));
        }
        for (std::size_t k = 0; k < c.again.size(); ++k) {
            void* slot = pool.take();
            out.push_back(slot);
            // For -1 the address is not known beforehand; it is enough that the slot was not among
            // those taken at the start.
            if (c.again[k] >= 0)
                EXPECT_EQ(slot, slots[static_cast<std::size_t>(c.again[k])]) << c.why << ", take " << k;
            else
                EXPECT_EQ(std::find(slots.begin(), slots.end(), slot), slots.end()) << c.why << ", take " << k;
        }
        giveAll(pool, out);
    }
}

#ifdef TICKWISE_POISON_SLOTS
TEST(EventPoolTest, SlotsNotHandedOutArePoisoned)
{
    EventPool pool;
    void* first = pool.take();
    void* second = pool.take();
    void* third = pool.take();
    // Gives the first poisoned address in the range, or null when the whole slot may be used.
    EXPECT_EQ(__asan_region_is_poisoned(first, EventPool::kSlotSize), nullptr) << "a slot handed out";
    EXPECT_TRUE(__asan_address_is_poisoned(at(third) + EventPool::kSlotSize)) << "a fresh slot";
    // `first` is not the last slot out and goes on the free list, while `third` is and becomes
    // fresh. Both ways back must poison the slot.
    pool.give(first);
    pool.give(third);
    EXPECT_TRUE(__asan_address_is_poisoned(first)) << "a slot on the free list";
    EXPECT_TRUE(__asan_address_is_poisoned(at(first) + EventPool::kSlotSize - 1)) << "to its last byte";
    EXPECT_TRUE(__asan_address_is_poisoned(third)) << "a slot fresh again";
    EXPECT_EQ(__asan_region_is_poisoned(second, EventPool::kSlotSize), nullptr) << "its neighbour, still out";
    // Comes from the free list ahead of the fresh `third`, and must be unpoisoned over its full
    // size.
    EXPECT_EQ(pool.take(), first);
    EXPECT_EQ(__asan_region_is_poisoned(first, EventPool::kSlotSize), nullptr) << "a slot handed out again";
    pool.give(first);
    pool.give(second);
}

// Read through a function the compiler does not see into, so that it
// neither warns of the use after delete nor leaves the read out.
[[gnu::noinline]] int readSong(const tw::Event* event)
{
    // A volatile read has to be carried out even though its result is not used.
    return *static_cast<const volatile std::int32_t*>(&event->song);
}

TEST(EventPoolDeathTest, AnEventReadAfterItsDeleteIsReported)
{
    // The statement runs in a child process, whose error output must match the text.
    // "use-after-poison" shows that the deleted event went back to the pool and was poisoned
    // there; memory returned to the heap would be reported under another name.
    EXPECT_DEATH(
        {
            tw::Event* event = new tw::Event;
            tw::Event* volatile dangling = event;
            delete event;
            readSong(dangling);
        },
        "use-after-poison");
}
#endif

} // namespace
