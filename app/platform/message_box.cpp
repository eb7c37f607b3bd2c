// SPDX-License-Identifier: MIT
// WinMessageBox: hands each box to whoever shows it: a test's hook, the
// desktop when there is a display, or else the terminal.
#include "console_box.h"
#include "desktop.h"
#include "pm_win.h"
#include "test_hooks.h"

#include <utility>

namespace platform {
namespace {

MessageBoxHook& messageBoxHook()
{
    static MessageBoxHook hook;
    return hook;
}

} // namespace

void setMessageBoxHook(MessageBoxHook hook)
{
    messageBoxHook() = std::move(hook);
}

} // namespace platform

ULONG WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ caption, ULONG id, ULONG style)
{
    platform::MessageBoxRequest box{parent, owner, text ? text : "", caption ? caption : "", id, style};
    if (auto& hook = platform::messageBoxHook())
        return hook(box);
    if (platform::DesktopDriver* driver = platform::desktop())
        return driver->messageBox(box);
    return platform::consoleMessageBox(box);
}
