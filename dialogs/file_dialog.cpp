// SPDX-License-Identifier: MIT
// The save confirmation, template 1024: "Save data file?". Only its own
// three buttons count; Enter reaches Save as the default button, while Esc's
// DID_CANCEL is ignored, so the dialog stays open until a button is pressed.
#include "dialog_help.h"
#include "dialogs.h"

#include "platform/pm_win.h"
#include "resources/dialog_ids.h"

namespace tw {
namespace {

using namespace resources::save;

constexpr ULONG kSaveHelpPanel = 3140;

} // namespace

MRESULT FILEDLGPROC(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg != WM_COMMAND)
        return WinDefDlgProc(dialog, msg, mp1, mp2);
    switch (SHORT1FROMMP(mp1)) {
    case kSave:
        WinDismissDlg(dialog, 1);
        break;
    case kCancel:
        WinDismissDlg(dialog, 0);
        break;
    case kHelp:
        requestHelpPanel(kSaveHelpPanel);
        break;
    default: // DID_OK and DID_CANCEL included
        break;
    }
    return MRVOID;
}

} // namespace tw
