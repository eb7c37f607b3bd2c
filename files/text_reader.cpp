#include "text_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

TextReader::~TextReader()
{
    if (fd_ >= 0)
        close(fd_);
}

bool TextReader::open(const std::string& path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    struct stat st {};
    if (fstat(fd_, &st) == 0 && st.st_size > 0)
        fileSize_ = static_cast<std::size_t>(st.st_size);
    raw_.resize(1 << 16);
    text_.reserve(1 << 16);
    return true;
}

// Refills text_ with the next translated chunk; false when nothing is left.
bool TextReader::fill()
{
    text_.clear();
    pos_ = 0;
    while (text_.empty() && !eof_) {
        ssize_t n;
        do
            n = read(fd_, raw_.data(), raw_.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            failed_ = true;
            eof_ = true;
            return false;
        }
        if (n == 0) {
            eof_ = true;
            // A held-back CR is plain data; a held-back Ctrl-Z was the last
            // byte of the file and is dropped.
            if (hasCarry_ && carry_ == '\r')
                text_.push_back('\r');
            hasCarry_ = false;
            break;
        }
        const char* p = raw_.data();
        const char* end = p + n;
        if (hasCarry_) {
            if (carry_ == '\r' && *p == '\n') {
                text_.push_back('\n');
                ++p;
            } else {
                text_.push_back(carry_);
            }
            hasCarry_ = false;
        }
        // Hold back a last CR or Ctrl-Z: the next byte decides what it is.
        if (p < end && (end[-1] == '\r' || end[-1] == '\x1a')) {
            carry_ = end[-1];
            hasCarry_ = true;
            --end;
        }
        while (p < end) {
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
            if (cr == nullptr) {
                text_.insert(text_.end(), p, end);
                break;
            }
            text_.insert(text_.end(), p, cr);
            if (cr + 1 < end && cr[1] == '\n') {
                text_.push_back('\n');
                p = cr + 2;
            } else {
                text_.push_back('\r');
                p = cr + 1;
            }
        }
    }
    return !text_.empty();
}

bool TextReader::readLine(std::string_view& line)
{
    line = {};
    if (fd_ < 0)
        return false;
    if (pos_ >= text_.size() && !fill())
        return false;
    // Most lines lie whole in the buffer and are handed out in place.
    const char* start = text_.data() + pos_;
    std::size_t available = std::min(text_.size() - pos_, kLineLimit);
    const char* newline = static_cast<const char*>(std::memchr(start, '\n', available));
    if (newline != nullptr || available == kLineLimit) {
        std::size_t take = newline ? static_cast<std::size_t>(newline - start) + 1 : available;
        pos_ += take;
        line = std::string_view(start, take);
        return true;
    }
    // The rest of the buffer starts a line that the next refill goes on with.
    pieced_.assign(start, available);
    pos_ += available;
    while (pieced_.size() < kLineLimit) {
        if (pos_ >= text_.size() && !fill())
            break;
        start = text_.data() + pos_;
        available = std::min(text_.size() - pos_, kLineLimit - pieced_.size());
        newline = static_cast<const char*>(std::memchr(start, '\n', available));
        std::size_t take = newline ? static_cast<std::size_t>(newline - start) + 1 : available;
        pieced_.append(start, take);
        pos_ += take;
        if (newline)
            break;
    }
    line = pieced_;
    return true;
}

} // namespace tw
