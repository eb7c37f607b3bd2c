// SPDX-License-Identifier: MIT
#include "event.h"

#include "platform/utf8.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <vector>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define TICKWISE_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TICKWISE_PLAIN_HEAP 1
#endif
#endif

namespace tw {

bool isDue(const Event& event)
{
    const std::int64_t d = resolve(event.deadline).seconds() - currentSeconds();
    return d >= 0 && d <= static_cast<std::int64_t>(event.delay);
}

bool isExpired(const DateTime& deadline)
{
    if (deadline.year == kWildcard)
        return false;
    return resolve(deadline).seconds() - currentSeconds() < 0;
}

void Message::assign(const char* data, std::size_t size)
{
    const std::string_view text = cutToLimit(std::string_view(data, size));
    std::memmove(text_, text.data(), text.size());
    size_ = static_cast<std::uint8_t>(text.size());
    text_[size_] = '\0';
}

std::ostream& operator<<(std::ostream& out, const Message& m)
{
    return out << m.view();
}

#ifndef TICKWISE_PLAIN_HEAP
namespace {

// Fixed-size slots for events, carved from a first block of 64 KB and then
// from blocks of 2 MB, which the kernel may back with huge pages. Slots are
// handed out in address order, block after block; a freed slot is reused,
// and one freed right below the next fresh slot becomes fresh again, so a
// list destroyed last to first leaves no free list behind and writes to no
// slot it frees. Blocks are never returned, so a list read again reuses them.
class EventPool {
public:
    void* take()
    {
        if (free_ != nullptr) {
            Slot* slot = free_;
            free_ = slot->next;
            return slot;
        }
        if (fresh_ == blocks_[current_].end) {
            if (current_ + 1 == blocks_.size())
                grow();
            ++current_;
            fresh_ = blocks_[current_].start;
        }
        return fresh_++;
    }
    void give(void* p)
    {
        auto* slot = static_cast<Slot*>(p);
        const Block& current = blocks_[current_];
        if (fresh_ != current.start && slot + 1 == fresh_) {
            --fresh_;
            return;
        }
        if (fresh_ == current.start && current_ > 0 && slot + 1 == blocks_[current_ - 1].end) {
            --current_; // the newest block in use is all fresh again
            fresh_ = slot;
            return;
        }
        slot->next = free_;
        free_ = slot;
    }

private:
    union Slot {
        Slot* next;
        alignas(Event) unsigned char bytes[sizeof(Event)];
    };
    struct Block {
        Slot* start;
        Slot* end;
    };

    void grow()
    {
        constexpr std::size_t kLargest = std::size_t{2} << 20;
        // A list that outgrows the first block is a long one.
        const std::size_t size = blocks_.size() == 1 ? std::size_t{64} << 10 : kLargest;
        void* memory = std::aligned_alloc(size == kLargest ? kLargest : alignof(Slot), size);
        if (memory == nullptr)
            throw std::bad_alloc();
        if (size == kLargest)
            madvise(memory, size, MADV_HUGEPAGE);
        auto* start = static_cast<Slot*>(memory);
        blocks_.push_back({start, start + size / sizeof(Slot)});
    }

    Slot* free_ = nullptr;
    // blocks_[current_] is the block fresh slots come from; the first entry
    // is an empty stand-in, so there is always a current block.
    std::vector<Block> blocks_{Block{nullptr, nullptr}};
    std::size_t current_ = 0;
    Slot* fresh_ = nullptr;
};

EventPool& pool()
{
    static EventPool* instance = new EventPool; // outlives every list
    return *instance;
}

} // namespace
#endif

void* Event::operator new(std::size_t size)
{
#ifdef TICKWISE_PLAIN_HEAP
    return ::operator new(size); // so the sanitizer sees every event
#else
    if (size != sizeof(Event))
        return ::operator new(size);
    return pool().take();
#endif
}

void Event::operator delete(void* event, std::size_t size) noexcept
{
    if (event == nullptr)
        return;
#ifdef TICKWISE_PLAIN_HEAP
    (void)size;
    ::operator delete(event);
#else
    if (size != sizeof(Event))
        ::operator delete(event);
    else
        pool().give(event);
#endif
}

std::string_view cutToLimit(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    // Text from an 8-bit code page has bytes 0x80-0xBF of its own (letters,
    // box drawing), which are kept: only a well-formed character that runs
    // on past the cut is left out, and left out whole.
    return text.substr(0, platform::utf8::cutPoint(text, limit));
}

} // namespace tw
