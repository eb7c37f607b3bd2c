// SPDX-License-Identifier: MIT
// Memory running out while a box or a dialog is being made: the call
// returns its failure value instead of ending the program, and what a box
// would have said reaches standard error.

#include "platform/desktop.h"
#include "platform/pm_win.h"

#include "support/in_child.h"

#include <gtest/gtest.h>

#include <new>

namespace {

class StarvedDesktop final : public platform::DesktopDriver {
public:
    ULONG messageBox(const platform::MessageBoxRequest&) override { throw std::bad_alloc(); }
    ULONG dialogBox(HWND, HWND, PFNWP, HMODULE, ULONG, void*) override { throw std::bad_alloc(); }
};

TEST(OutOfMemory, ABoxOrADialogThatCannotBeMadeFailsAndTheProgramGoesOn)
{
    const twtest::ChildResult child = twtest::runInChild([] {
        StarvedDesktop desktop;
        platform::installDesktopDriver(&desktop);
        const ULONG box = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Error: unable to write data file x.dat",
                                        "TickWise", 0, MB_OK | MB_ICONEXCLAMATION);
        const ULONG dialog = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, 256, nullptr);
        platform::installDesktopDriver(nullptr);
        return box == MBID_ERROR && dialog == DID_ERROR ? 0 : 1;
    });
    EXPECT_EQ(child.exitCode, 0) << "the box and the dialog give their failure values";
    EXPECT_EQ(child.err, "TickWise: Error: unable to write data file x.dat\n");
    EXPECT_EQ(child.out, "") << "standard output is for boxes that are shown";
}

} // namespace
