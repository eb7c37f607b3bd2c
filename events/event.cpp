// SPDX-License-Identifier: MIT
#include "event.h"
#include "event_pool.h"

#include "platform/utf8.h"

#include <cstring>
#include <ostream>

namespace tw {

bool isDue(const Event& event)
{
    // Most events of a long file lie in years gone by: those are over
    // without any arithmetic.
    if (endsBeforeThisYear(event.deadline))
        return false;
    const std::int64_t d = secondsFromNow(event.deadline);
    return d >= 0 && d <= static_cast<std::int64_t>(event.delay);
}

bool isExpired(const DateTime& deadline)
{
    if (deadline.year == kWildcard)
        return false;
    return secondsFromNow(deadline) < 0;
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

namespace {

EventPool& pool()
{
    static EventPool* instance = new EventPool; // outlives every list
    return *instance;
}

} // namespace

void* Event::operator new(std::size_t size)
{
    if (size != sizeof(Event))
        return ::operator new(size);
    return pool().take();
}

void Event::operator delete(void* event, std::size_t size) noexcept
{
    if (event == nullptr)
        return;
    if (size != sizeof(Event))
        ::operator delete(event);
    else
        pool().give(event);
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
