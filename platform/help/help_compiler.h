// SPDX-License-Identifier: MIT
// The help compiler: turns the readable help source into a help library.
// Only the build's help tool needs it; the program reads finished
// libraries (help_format.h).
#pragma once

#include "help_format.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::help {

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

} // namespace platform::help
