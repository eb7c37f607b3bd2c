// SPDX-License-Identifier: MIT
// One reminder: a deadline, an advance warning, a song and a message.
#pragma once

#include "date_time.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace tw {

inline constexpr std::uint32_t kDefaultDelay = 259200; // 3 days
inline constexpr std::size_t kMessageLimit = 99;       // bytes of UTF-8

// The first `limit` bytes of `text`, or fewer when the cut would split a
// valid UTF-8 character: then it ends before that character. Bytes that are
// not UTF-8, such as those of a file from an 8-bit code page, are kept.
std::string_view cutToLimit(std::string_view text, std::size_t limit = kMessageLimit);

// An event's message, kept inside the record: at most kMessageLimit bytes
// of UTF-8. Whatever is stored is cut to that, never inside a character.
class Message {
public:
    Message() { text_[0] = '\0'; }
    explicit Message(std::string_view text) { assign(text.data(), text.size()); }

    Message& operator=(std::string_view text)
    {
        assign(text.data(), text.size());
        return *this;
    }
    void assign(const char* data, std::size_t size);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char* data() const { return text_; }
    const char* c_str() const { return text_; }
    char& operator[](std::size_t i) { return text_[i]; }
    char operator[](std::size_t i) const { return text_[i]; }
    std::size_t find(char ch) const { return view().find(ch); }
    std::string_view view() const { return {text_, size_}; }
    operator std::string_view() const { return view(); }

    friend bool operator==(const Message& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const Message& a, const Message& b) { return a.view() == b.view(); }
    friend std::string operator+(const Message& a, std::string_view b) { return std::string(a.view()).append(b); }
    friend std::string operator+(std::string a, const Message& b) { return a.append(b.view()); }
    friend std::ostream& operator<<(std::ostream& out, const Message& m);

private:
    std::uint8_t size_ = 0;
    char text_[kMessageLimit + 1]; // NUL-terminated after size_ bytes
};

struct Event {
    std::uint16_t cb = sizeof(Event);
    DateTime deadline;                   // today's day and month, any year, any time
    std::uint32_t delay = kDefaultDelay; // seconds of advance warning
    std::int32_t song = 0;               // 0 is none, 1-11 a song
    Message message;

    // Events come and go by the hundred thousand when a data file is read:
    // they are kept in blocks of their own rather than one heap block each
    // (event_pool.h).
    static void* operator new(std::size_t size);
    static void operator delete(void* event, std::size_t size) noexcept;
};

// True when the deadline, its wildcards resolved, lies from now to now plus
// the delay, both ends included.
bool isDue(const Event& event);

// True when a deadline with a fixed year lies before now. A wildcard year
// never expires.
bool isExpired(const DateTime& deadline);

} // namespace tw
