// SPDX-License-Identifier: MIT
// WinMessageBox: hands each box to whoever shows it: a test's hook, or else
// the desktop (the terminal, when there is no display).
#include "desktop.h"
#include "pm_win.h"
#include "test_hooks.h"

#include <cstdio>
#include <new>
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
    try {
        platform::MessageBoxRequest box{parent, owner, text ? text : "", caption ? caption : "", id, style};
        if (auto& hook = platform::messageBoxHook())
            return hook(box);
        return platform::openDesktop().messageBox(box);
    } catch (const std::bad_alloc&) {
        // No memory left to show it: what it says goes where nothing needs
        // allocating, and nobody has answered it.
        std::fputs(caption ? caption : "", stderr);
        std::fputs(": ", stderr);
        std::fputs(text ? text : "", stderr);
        std::fputs("\n", stderr);
        return MBID_ERROR;
    }
}
