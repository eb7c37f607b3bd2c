// SPDX-License-Identifier: MIT
// WinMessageBox: hands each box to whoever shows it: a test's hook, or else
// the desktop (the terminal, when there is no display).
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
    return platform::openDesktop().messageBox(box);
}
