// SPDX-License-Identifier: MIT
// The initialization file: exactly the seven bytes of the Options record.
#pragma once

#include "events/options.h"

#include "platform/pm_types.h"

#include <string>

namespace tw {

// Reads up to seven bytes into `options`, in record order; a shorter file
// sets only the bytes it has. Shows nothing.
// 0 when the file was opened, 1 when it could not be opened or read, such
// as a directory (every option is then off).
int readOptionsFile(const std::string& path, Options& options);

// Writes the seven bytes. Shows "Error: unable to open %s to write
// initialization file" (owned by `owner`, captioned `caption`) when the file
// cannot be opened, and "Error: unable to write initialization file %s" when
// the bytes could not all be written and closed.
// 0 when written; 1 when it could not be opened or written.
int writeOptionsFile(HWND owner, const std::string& caption, const std::string& path, const Options& options);

} // namespace tw
