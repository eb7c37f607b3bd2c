// SPDX-License-Identifier: MIT
// The Options dialog, template 768: the six user-visible bytes of the
// Options record as check boxes.
#include "dialog_help.h"
#include "dialogs.h"

#include "events/options.h"
#include "resources/dialog_ids.h"
#include "platform/pm_ctl.h"
#include "platform/pm_win.h"

#include <cstdint>

namespace tw {
namespace {

using namespace resources::options;

constexpr ULONG kOptionsHelpPanel = 3300;

// Each check box and its byte of the record. The reserved byte has no box.
struct CheckBoxByte {
    ULONG id;
    std::uint8_t Options::*byte;
};

constexpr CheckBoxByte kCheckBoxes[] = {
    {kAutosortOnLoad, &Options::autosortOnLoad},     // byte 1
    {kAutosortOnSave, &Options::autosortOnSave},     // byte 2
    {kEliminateExpired, &Options::eliminateExpired}, // byte 4
    {kEnableSound, &Options::enableSound},           // byte 3
    {kBackupDataFile, &Options::backupDataFile},     // byte 5
    {kDosCompatibility, &Options::dosCompatibility}, // byte 6
};

// The dialog's own record: all zero at start, overwritten by every opening
// and never written back.
Options& workingCopy()
{
    static Options copy;
    return copy;
}

// The caller's record of the open dialog, which Save writes into.
Options*& target()
{
    static Options* options = nullptr;
    return options;
}

} // namespace

MRESULT OPTIONSDLGPROC(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        target() = static_cast<Options*>(PVOIDFROMMP(mp2));
        if (target() != nullptr)
            workingCopy() = *target();
        // A byte other than 0 or 1 goes to its box as it is.
        for (const CheckBoxByte& box : kCheckBoxes)
            WinSendDlgItemMsg(dialog, box.id, BM_SETCHECK, MPFROMSHORT(workingCopy().*box.byte), MPVOID);
        return MRFROMLONG(FALSE); // the focus goes to the first tab stop
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case kSave:
        case DID_OK:
            if (target() != nullptr)
                for (const CheckBoxByte& box : kCheckBoxes)
                    target()->*box.byte = static_cast<std::uint8_t>(
                        LONGFROMMR(WinSendDlgItemMsg(dialog, box.id, BM_QUERYCHECK, MPVOID, MPVOID)) & 0xFF);
            WinDismissDlg(dialog, 1);
            break;
        case kCancel:
        case DID_CANCEL:
            WinDismissDlg(dialog, 0);
            break;
        case kHelp:
            requestHelpPanel(kOptionsHelpPanel);
            break;
        default:
            break;
        }
        return MRVOID;
    default:
        return WinDefDlgProc(dialog, msg, mp1, mp2);
    }
}

} // namespace tw
