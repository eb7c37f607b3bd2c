// SPDX-License-Identifier: MIT
// The help library and its file: panels by number, each with a title and a
// body of headings, paragraphs and list items. The library file is UTF-8
// text of our own design; help_compiler.h makes it from a readable source,
// help_search.h finds it on disk. Nothing here needs a display.
//
// The library file, one record a line, each line ending in a newline:
//
//   TickWise help library        the signature
//   format 1                     the format's version
//   panels N                     how many panels follow
//   panel 16                     a panel's number, panels in ascending order
//   title File menu              its title, never empty
//   heading TEXT                 the body: subheadings,
//   para TEXT                    paragraphs
//   item TEXT                    and list items, in reading order
//   end                          the panel ends
//   ...
//   checksum 1234abcd            FNV-1a (32 bits) of every line above,
//                                each counted with one "\n"
//
// A reader accepts CR LF line ends as well; the checksum does not see them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::help {

inline constexpr std::string_view kSignature = "TickWise help library";
inline constexpr int kFormatVersion = 1;
inline constexpr std::uint32_t kMaxPanelNumber = 65535;

struct Block {
    enum class Kind { Heading, Paragraph, Item };
    Kind kind = Kind::Paragraph;
    std::string text;

    bool operator==(const Block&) const = default;
};

struct Panel {
    std::uint32_t number = 0;
    std::string title;
    std::vector<Block> body;

    bool operator==(const Panel&) const = default;
};

struct Library {
    std::vector<Panel> panels; // ascending by number, no number twice

    // The panel with this number, or null.
    const Panel* find(std::uint32_t number) const;
};

enum class ReadStatus {
    Ok,
    CannotOpen,         // the file does not exist or cannot be read
    NotHelpLibrary,     // no signature: some other kind of file
    UnsupportedVersion, // our signature, a format this reader does not know
    Truncated,          // the file ends before its checksum line has ended
    Damaged,            // a record, the panel count or the checksum is wrong
};

// A short English phrase for a status, for diagnostics.
const char* describe(ReadStatus status);

struct ReadResult {
    ReadStatus status = ReadStatus::Ok;
    Library library; // empty unless status is Ok
    int line = 0;    // the line at fault, 1-based; 0 when none applies
    std::string detail;
};

// Reads a library file's text. Never partial: on any status but Ok the
// library is empty.
ReadResult parseLibrary(std::string_view text);

// Reads the library file at `path`: CannotOpen when it cannot be opened or
// read, else as parseLibrary.
ReadResult readLibrary(const std::string& path);

// The library file's text for `library`, which must hold panels in
// ascending order with titles and texts on one line each.
std::string formatLibrary(const Library& library);

} // namespace platform::help
