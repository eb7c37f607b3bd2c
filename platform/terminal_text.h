// SPDX-License-Identifier: MIT
// Text as a terminal shows it, for the message boxes written to one: the
// controls, the characters it would not print and the bytes that are not
// UTF-8 escaped (as `ls -b` does: \033, \a, \302\233), and the columns the
// result takes on the screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The text with every control, unprintable character and invalid byte
// escaped, so that it cannot move the cursor, retitle the window or clear
// the screen, and is valid UTF-8. With `lineBreaks`, LF and CR LF stay as
// they are; without (a caption), they are escaped too. A backslash is not
// doubled.
std::string escapedForTerminal(std::string_view text, bool lineBreaks);

// The columns a text that is already escaped takes on a terminal: two for
// a wide character, none for a combining mark.
std::size_t shownColumns(std::string_view shown);

// The text as escapedForTerminal shows it, split at its line breaks (with
// `lineBreaks`) and wrapped at `width` columns (at least 4, the widest
// escape): never inside a character or an escape, and a zero-width
// character stays with the one before it. Always at least one line.
std::vector<std::string> wrapShown(std::string_view text, bool lineBreaks, std::size_t width);

} // namespace platform
