// SPDX-License-Identifier: MIT
#include "text_reader.h"

#include "file_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

TextReader::~TextReader()
{
    if (fd_ >= 0)
        fsys::close(fd_);
}

bool TextReader::open(const std::string& path)
{
    // Opened without waiting, so that a FIFO named as the file cannot hang
    // the program until somebody writes to it; a FIFO or a socket is no
    // file that can be read back.
    fd_ = fsys::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        return false;
    struct stat st {};
    if (fsys::fstat(fd_, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) {
        fsys::close(fd_);
        fd_ = -1;
        return false;
    }
    identity_ = identityOf(st);
    if (identity_.size > 0)
        fileSize_ = static_cast<std::size_t>(identity_.size);
    text_.resize(kBufferSize);
    return true;
}

void TextReader::openRange(const TextReader& file, std::size_t start, std::size_t end)
{
    rangeFd_ = file.fd_;
    rangeAt_ = start;
    rangeEnd_ = end;
    rangeIsFileEnd_ = end >= file.fileSize_;
    fileSize_ = file.fileSize_;
    text_.resize(kBufferSize);
    pieced_.reserve(kLineLimit);
    textSize_ = pos_ = 0;
    nul_ = nullptr;
    lineHasNul_ = hasCarry_ = eof_ = failed_ = shortened_ = false;
}

std::ptrdiff_t TextReader::readRaw(std::size_t offset, char* buffer, std::size_t size) const
{
    return fsys::preadAll(fd_, buffer, size, static_cast<off_t>(offset));
}

void TextReader::fail()
{
    failed_ = true;
}

bool TextReader::seekTo(std::size_t offset)
{
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        failed_ = true;
        return false;
    }
    textSize_ = pos_ = 0;
    nul_ = nullptr;
    hasCarry_ = eof_ = false;
    return true;
}

// Refills text_ with the next translated chunk; false when nothing is left.
// The chunk is read in place and CR LF pairs are closed up where they lie:
// the translated text is never longer than what was read.
bool TextReader::fill()
{
    textSize_ = 0;
    pos_ = 0;
    while (textSize_ == 0 && !eof_) {
        char* const buffer = text_.data();
        // A held-back byte goes first, so a CR LF split between two reads
        // is a pair like any other.
        std::size_t size = 0;
        if (hasCarry_) {
            buffer[size++] = carry_;
            hasCarry_ = false;
        }
        ssize_t n;
        if (rangeFd_ >= 0) {
            do
                n = fsys::pread(rangeFd_, buffer + size, std::min(text_.size() - size, rangeEnd_ - rangeAt_),
                                static_cast<off_t>(rangeAt_));
            while (n < 0 && errno == EINTR);
            if (n > 0)
                rangeAt_ += static_cast<std::size_t>(n);
            if (n == 0 && rangeAt_ < rangeEnd_) {
                // The file has shrunk since it was opened: this is its end now.
                shortened_ = true;
            } else if (n == 0 && !rangeIsFileEnd_) {
                // The end of a stretch in the middle of the file: a byte
                // held back would be decided by the next stretch's first
                // byte, which starts a line, so it is plain data.
                eof_ = true;
                textSize_ = size;
                break;
            }
        } else {
            do
                n = fsys::read(fd_, buffer + size, text_.size() - size);
            while (n < 0 && errno == EINTR);
        }
        if (n < 0) {
            failed_ = true;
            eof_ = true;
            return false;
        }
        if (n == 0) {
            eof_ = true;
            // A held-back CR is plain data; a held-back Ctrl-Z was the last
            // byte of the file and is dropped.
            textSize_ = size == 1 && buffer[0] == '\r' ? 1 : 0;
            break;
        }
        size += static_cast<std::size_t>(n);
        // Hold back a last CR or Ctrl-Z: the next byte decides what it is.
        if (buffer[size - 1] == '\r' || buffer[size - 1] == '\x1a') {
            carry_ = buffer[--size];
            hasCarry_ = true;
        }
        textSize_ = translate(buffer, size);
    }
    nul_ = static_cast<const char*>(std::memchr(text_.data(), '\0', textSize_));
    return textSize_ != 0;
}

// Turns each CR LF in text[0, size) into LF, in place; the new size.
std::size_t TextReader::translate(char* text, std::size_t size)
{
    char* const end = text + size;
    char* cr = static_cast<char*>(std::memchr(text, '\r', size));
    if (cr == nullptr)
        return size;
    char* out = cr;
    const char* in = cr;
    while (in < end) {
        // in points at a CR.
        if (in + 1 < end && in[1] == '\n') {
            *out++ = '\n';
            in += 2;
        } else {
            *out++ = '\r';
            in += 1;
        }
        const char* next = static_cast<const char*>(std::memchr(in, '\r', static_cast<std::size_t>(end - in)));
        const char* stop = next != nullptr ? next : end;
        std::memmove(out, in, static_cast<std::size_t>(stop - in));
        out += stop - in;
        in = stop;
    }
    return static_cast<std::size_t>(out - text);
}

std::size_t TextReader::lineFeedIn(const char* p)
{
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    for (std::size_t at = 0; at < kSearchSpan; at += 16) {
        const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), lineFeed)));
        if (hits != 0)
            return at + static_cast<std::size_t>(__builtin_ctz(hits));
    }
    return kSearchSpan;
#else
    const void* lf = std::memchr(p, '\n', kSearchSpan);
    return lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : kSearchSpan;
#endif
}

bool TextReader::readLineSlowly(std::string_view& line)
{
    line = {};
    if (fd_ < 0 && rangeFd_ < 0)
        return false;
    if (pos_ >= textSize_ && !fill())
        return false;
    // Most lines lie whole in the buffer and are handed out in place.
    const char* start = text_.data() + pos_;
    std::size_t available = std::min(textSize_ - pos_, kLineLimit);
    const char* newline = static_cast<const char*>(std::memchr(start, '\n', available));
    if (newline != nullptr || available == kLineLimit) {
        takeInPlace(newline ? static_cast<std::size_t>(newline - start) + 1 : available, line);
        return true;
    }
    // The rest of the buffer starts a line that the next refill goes on with.
    pieced_.assign(start, available);
    pos_ += available;
    while (pieced_.size() < kLineLimit) {
        if (pos_ >= textSize_ && !fill())
            break;
        start = text_.data() + pos_;
        available = std::min(textSize_ - pos_, kLineLimit - pieced_.size());
        newline = static_cast<const char*>(std::memchr(start, '\n', available));
        std::size_t take = newline ? static_cast<std::size_t>(newline - start) + 1 : available;
        pieced_.append(start, take);
        pos_ += take;
        if (newline)
            break;
    }
    if (failed_)
        return false; // a line cut short by a failed read is no line of the file
    line = pieced_;
    lineHasNul_ = pieced_.find('\0') != std::string::npos;
    if (nul_ != nullptr && nul_ < text_.data() + pos_)
        nul_ = static_cast<const char*>(std::memchr(text_.data() + pos_, '\0', textSize_ - pos_));
    return true;
}

} // namespace tw
