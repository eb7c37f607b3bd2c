// SPDX-License-Identifier: MIT
#include "dialog_help.h"

#include "dialogs.h"
#include "platform/pm_help.h"
#include "platform/pm_win.h"

namespace tw {
namespace {

// One help window handle serves the whole process; each panel request reads it afresh, so a newly
// set handle counts from the next request.
HWND& helpInstanceSlot()
{
    static HWND instance = NULLHANDLE;
    return instance;
}

} // namespace

void setDialogHelpInstance(HWND helpInstance)
{
    helpInstanceSlot() = helpInstance;
}

HWND dialogHelpInstance()
{
    return helpInstanceSlot();
}

void requestHelpPanel(ULONG panel)
{
    HWND instance = dialogHelpInstance();
    // WinSendMsg returns only once the message has been handled.
    if (instance != NULLHANDLE)
        WinSendMsg(instance, HM_DISPLAY_HELP, MPFROMLONG(panel), MPFROMSHORT(HM_RESOURCEID));
}

} // namespace tw
