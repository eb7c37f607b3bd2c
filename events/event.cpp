#include "event.h"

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
// from blocks of 2 MB, which the kernel may back with huge pages; a freed
// slot is reused.
// Blocks are never returned, so a list read again reuses them.
class EventPool {
public:
    void* take()
    {
        if (free_ == nullptr)
            grow();
        Slot* slot = free_;
        free_ = slot->next;
        return slot;
    }
    void give(void* p)
    {
        auto* slot = static_cast<Slot*>(p);
        slot->next = free_;
        free_ = slot;
    }

private:
    union Slot {
        Slot* next;
        alignas(Event) unsigned char bytes[sizeof(Event)];
    };

    void grow()
    {
        constexpr std::size_t kLargest = std::size_t{2} << 20;
        const std::size_t size = blockSize_;
        void* block = std::aligned_alloc(size == kLargest ? kLargest : alignof(Slot), size);
        if (block == nullptr)
            throw std::bad_alloc();
        if (size == kLargest)
            madvise(block, size, MADV_HUGEPAGE);
        blocks_.push_back(block);
        auto* slots = static_cast<Slot*>(block);
        const std::size_t count = size / sizeof(Slot);
        for (std::size_t i = count; i-- > 0;) {
            slots[i].next = free_;
            free_ = &slots[i];
        }
        blockSize_ = kLargest; // a list that outgrows the first block is a long one
    }

    Slot* free_ = nullptr;
    std::size_t blockSize_ = 64 << 10;
    std::vector<void*> blocks_;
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
    std::size_t cut = limit;
    // Step back over continuation bytes to the start of the cut character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

} // namespace tw
