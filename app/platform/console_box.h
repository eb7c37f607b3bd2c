// SPDX-License-Identifier: MIT
// Message boxes on the terminal, for runs without a display.
#pragma once

#include "test_hooks.h"

#include <cstdio>

namespace platform {

// The answer a box gets when nobody can be asked: OK for a box whose only
// button is OK (or Enter), otherwise its refusing button (Cancel, No, Abort),
// so that nothing goes on that the user did not confirm.
ULONG unattendedAnswer(ULONG style);

// Writes the box as its caption, a newline, the text exactly as given, a
// newline and an empty line, and returns unattendedAnswer(style).
ULONG writeUnattendedBox(std::FILE* out, const MessageBoxRequest& box);

// Shows the box on the terminal. With a terminal on standard input it is
// drawn and answered by key (Enter = OK, Esc = Cancel); without one it is
// written to standard output by writeUnattendedBox.
ULONG consoleMessageBox(const MessageBoxRequest& box);

} // namespace platform
