#include "run_mode.h"

#include "client_window.h"

#include "platform/pm_win.h"

#include <cstdio>

namespace tw {
namespace {

RunMode& currentMode()
{
    static RunMode mode = RunMode::Check;
    return mode;
}

constexpr ULONG kFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON |
                              FCF_MAXBUTTON | FCF_VERTSCROLL | FCF_SHELLPOSITION | FCF_TASKLIST | FCF_ICON |
                              FCF_ACCELTABLE;
static_assert(kFrameFlags == 0xCC7F);

} // namespace

RunMode scanSwitches(int argc, const char* const* argv)
{
    RunMode mode = RunMode::Check;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr || arg[0] != '-')
            continue;
        if (arg[1] == 'e' || arg[1] == 'E')
            mode = RunMode::Edit;
        else if (arg[1] == 'c' || arg[1] == 'C')
            mode = RunMode::Check;
    }
    return mode;
}

RunMode runMode()
{
    return currentMode();
}

int runTickWise(int argc, const char* const* argv)
{
    currentMode() = scanSwitches(argc, argv);
    if (currentMode() == RunMode::Edit) {
        std::fprintf(stderr, "tickwise: edit mode is not available in this build yet\n");
        return 0;
    }

    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, kClientClass, CLIENTWNDPROC, CS_SIZEREDRAW, 0);

    ULONG flags = kFrameFlags;
    HWND client = NULLHANDLE;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kClientClass, kCaption, 0, NULLHANDLE, 1, &client);

    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}

} // namespace tw
