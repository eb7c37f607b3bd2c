// SPDX-License-Identifier: MIT
// Message boxes on the terminal, for runs without a display.
#pragma once

#include "test_hooks.h"

#include <cstddef>
#include <string>

namespace platform {

// The answer a box gets when nobody can be asked: OK for a box whose only
// button is OK (or Enter), otherwise its refusing button (Cancel, No, Abort),
// so that nothing goes on that the user did not confirm.
ULONG unattendedAnswer(ULONG style);

// Writes the box to `fd` as its caption, a newline, the text, a newline and
// an empty line, and returns unattendedAnswer(style). To a pipe or a file
// the text goes exactly as given; to a terminal its control characters and
// the bytes that are not UTF-8 are shown escaped. A box that cannot be
// written (the reader has gone, the terminal hung up) is passed over.
ULONG writeUnattendedBox(int fd, const MessageBoxRequest& box);

// The box as it is drawn on a terminal `terminalWidth` columns wide: rows
// of equal width, each ending in a newline, in valid UTF-8, with the
// caption's and text's control characters and non-UTF-8 bytes escaped.
std::string drawnBox(const MessageBoxRequest& box, std::size_t terminalWidth);

// Shows the box on the terminal. With a terminal on standard input it is
// drawn and answered by key (Enter = OK, Esc = Cancel); without one it is
// written to standard output by writeUnattendedBox.
ULONG consoleMessageBox(const MessageBoxRequest& box);

} // namespace platform
