// SPDX-License-Identifier: MIT
// The boxes in which the program tells the user of a failure, and the
// formatting of their texts.
#pragma once

#include "platform/pm_types.h"

#include <string>

namespace tw {

// Shows a warning or error box: desktop parent, `owner`, `caption`, id 0,
// MB_OK | MB_ICONEXCLAMATION; it returns when the user has closed it.
void showMessage(HWND owner, const std::string& caption, const std::string& text);

// showMessage with `format`'s one %s replaced by `value`.
void showError(HWND owner, const std::string& caption, const char* format, const std::string& value);

// While one lives, showMessage and showError show nothing: for a watcher
// reading a file again whose troubles it has told the user of already.
class QuietBoxes {
public:
    QuietBoxes();
    ~QuietBoxes();
    QuietBoxes(const QuietBoxes&) = delete;
    QuietBoxes& operator=(const QuietBoxes&) = delete;
};

// printf-style formatting into a string, for the program's own formats.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace tw
