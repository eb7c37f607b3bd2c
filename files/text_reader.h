// SPDX-License-Identifier: MIT
// Reads a data file line by line as the program's text streams deliver it.
#pragma once

#include "file_identity.h"
#include "uninitialized_allocator.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// A line is at most 253 characters, its newline included: the rest of a
// longer line comes as the next line. CR LF reads as one newline, and a
// Ctrl-Z that is the file's last byte is not delivered.
class TextReader {
public:
    static constexpr std::size_t kLineLimit = 253;

    TextReader() = default;
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // False when the file cannot be opened for reading, or is a FIFO or a
    // socket.
    bool open(const std::string& path);

    // Reads the lines of the stretch [start, end) of the open `file`, which
    // must stay open meanwhile; several readers may share one file, each on
    // a thread of its own. A stretch that starts at one of the file's line
    // starts (its start, or right after a line feed) and ends at another,
    // or at the file's end, gives the lines the reader of the whole file
    // gives there. The reader's storage is taken here, so that reading the
    // stretch allocates nothing; opening another stretch with the same
    // reader takes none. Throws std::bad_alloc when there is none.
    void openRange(const TextReader& file, std::size_t start, std::size_t end);

    // Reads up to `size` bytes of the file as they are, at `offset`, with no
    // line handling, for a reader that takes the file in pieces of its own;
    // it may be called from several threads at once. The count read (less
    // than `size` only at the end), or -1 when the read failed.
    std::ptrdiff_t readRaw(std::size_t offset, char* buffer, std::size_t size) const;

    // Goes on reading lines at `offset` of the file, which must be the start
    // of one of its lines; false when the file cannot be read there.
    bool seekTo(std::size_t offset);

    // The next line, or false at the end of the file or on a read error (a
    // line that the failed read would have completed is not delivered).
    // The view is valid until the next call.
    bool readLine(std::string_view& line)
    {
        // Most lines lie whole in the buffer well before its end: they are
        // found here, a line feed looked for 16 bytes at a time.
        if (textSize_ - pos_ >= kSearchSpan) [[likely]] {
            const char* const start = text_.data() + pos_;
            const std::size_t newline = lineFeedIn(start);
            if (newline < kLineLimit) {
                takeInPlace(newline + 1, line);
                return true;
            }
        }
        return readLineSlowly(line);
    }

    // The text after the lines read so far that the buffer holds, from a
    // line's start on: translated as readLine delivers it, for a caller that
    // passes over lines itself. Valid until the next call.
    std::string_view buffered() const { return {text_.data() + pos_, textSize_ - pos_}; }

    // Counts the first `size` bytes of buffered() read, which must be whole
    // lines as readLine would deliver them.
    void passOver(std::size_t size) { advance(size); }

    // True when the line last read holds a NUL byte.
    bool lineHasNul() const { return lineHasNul_; }

    // The file's size when it was opened, in bytes.
    std::size_t fileSize() const { return fileSize_; }

    // The file as it was when it was opened.
    const FileIdentity& identity() const { return identity_; }

    // Marks the reading as failed, for a reader of pieces whose read failed.
    void fail();

    // False once a read has failed (not at a plain end of file).
    bool ok() const { return !failed_; }

    // True when a stretch met the end of the file before its own end: the
    // file has been cut short since it was opened.
    bool shortened() const { return shortened_; }

private:
    static constexpr std::size_t kBufferSize = std::size_t{64} << 10;
    static constexpr std::size_t kSearchSpan = 256; // a line's limit, in whole steps of 16

    // Where the first line feed lies in the kSearchSpan bytes at p, or
    // kSearchSpan when there is none.
    static std::size_t lineFeedIn(const char* p);
    // Moves past the next `size` bytes of the buffer, and finds the
    // buffer's next NUL past them if it was among them; true when it was.
    bool advance(std::size_t size)
    {
        pos_ += size;
        const char* const end = text_.data() + pos_;
        const bool hadNul = nul_ != nullptr && nul_ < end;
        if (hadNul)
            nul_ = static_cast<const char*>(std::memchr(end, '\0', textSize_ - pos_));
        return hadNul;
    }
    // Hands out the next `take` bytes of the buffer as the line.
    void takeInPlace(std::size_t take, std::string_view& line)
    {
        line = std::string_view(text_.data() + pos_, take);
        lineHasNul_ = advance(take);
    }
    bool readLineSlowly(std::string_view& line);

    bool fill();
    static std::size_t translate(char* text, std::size_t size);

    int fd_ = -1;
    int rangeFd_ = -1; // a stretch of another reader's file: read with pread, not owned
    std::size_t rangeAt_ = 0;
    std::size_t rangeEnd_ = 0;
    bool rangeIsFileEnd_ = false;
    FileIdentity identity_;
    std::size_t fileSize_ = 0;
    // The buffer: translated bytes, [pos_, textSize_) not yet delivered;
    // the rest is never read, and left unwritten when it is taken.
    std::vector<char, UninitializedAllocator<char>> text_;
    std::size_t textSize_ = 0;
    std::string pieced_;          // a line that spans two refills
    const char* nul_ = nullptr;   // the first NUL in the buffer at or after pos_, if any
    bool lineHasNul_ = false;
    std::size_t pos_ = 0;
    char carry_ = 0;         // a CR or Ctrl-Z held back until the next read decides it
    bool hasCarry_ = false;
    bool eof_ = false;
    bool failed_ = false;
    bool shortened_ = false;
};

} // namespace tw
