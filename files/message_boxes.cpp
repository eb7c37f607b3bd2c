// SPDX-License-Identifier: MIT
#include "message_boxes.h"

#include "platform/pm_win.h"

#include <cstdarg>
#include <cstdio>

namespace tw {
namespace {

int quietScopes = 0; // the reader's boxes come from the one thread that shows boxes

} // namespace

QuietBoxes::QuietBoxes()
{
    ++quietScopes;
}

QuietBoxes::~QuietBoxes()
{
    --quietScopes;
}

std::string formatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

void showError(HWND owner, const std::string& caption, const char* format, const std::string& value)
{
    // The formats are the program's own, each with exactly one %s.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const std::string text = formatText(format, value.c_str());
#pragma GCC diagnostic pop
    showMessage(owner, caption, text);
}

void showMessage(HWND owner, const std::string& caption, const std::string& text)
{
    if (quietScopes > 0)
        return;
    WinMessageBox(HWND_DESKTOP, owner, text.c_str(), caption.c_str(), 0, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace tw
