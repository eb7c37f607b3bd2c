// SPDX-License-Identifier: MIT
// The help library: panels by number, each with a title and a body of
// headings, paragraphs and list items. The library file is UTF-8 text of our
// own design; the readable source it is compiled from lives with the
// program's resources. Nothing here needs a display.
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
#include <span>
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

// The readable source: lines of text grouped into panels.
//
//   # a comment (only in the first column)
//   :panel 2000 TickWise Help     starts panel 2000, titled "TickWise Help"
//   :heading Check mode           a subheading
//   Lines of text form a paragraph until an empty line.
//   - a list item, whose following lines
//     continue it when indented
//   \- a line beginning with a backslash starts a paragraph with the rest
//
// Text lines are joined with single spaces; tabs count as spaces.
struct Diagnostic {
    int line = 0; // 0 when the fault belongs to no one line
    std::string message;
};

struct CompileResult {
    Library library;
    std::vector<Diagnostic> errors; // empty when the source is good
};

// Compiles a help source. Every fault is reported, in line order: text
// outside a panel, a bad or repeated panel number, a missing title or text,
// an unknown directive, invalid UTF-8 or control characters, and each
// number of `required` that no panel has.
CompileResult compileSource(std::string_view text, std::span<const std::uint32_t> required = {});

// Where the program looks for a help library, in order: the current
// directory, the directory of the running executable, and the installed
// data folder.
std::vector<std::string> librarySearchDirs();

// The first file found for `name`: in each directory in turn, the name as
// given and then its lower-case form. A name holding a "/" is a path and is
// tried as it is, then with its file name in lower case. Empty when nothing
// was found.
std::string findLibrary(const std::string& name, const std::vector<std::string>& dirs);

} // namespace platform::help
