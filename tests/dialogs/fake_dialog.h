// SPDX-License-Identifier: MIT
// A dialog made of core windows, for testing the dialog procedures without
// a display: the dialog window runs the procedure under test, and its
// controls, built from the program's template, record what they are sent
// and answer queries the way the test steers them.
#pragma once

#include "platform/pm_types.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace twtest {

// What one fake control was told, and how it answers.
struct FakeControl {
    std::vector<std::string> entries;     // the last SPBM_SETARRAY
    std::optional<LONG> current;          // the last SPBM_SETCURRENTVALUE
    std::optional<LONG> reportedIndex;    // SPBM_QUERYVALUE answer; else `current`
    ULONG check = 0;                      // the last BM_SETCHECK
    std::optional<ULONG> reportedCheck;   // BM_QUERYCHECK answer; else `check`
    std::optional<ULONG> textLimit;       // the last EM_SETTEXTLIMIT

    // The entry the spin button shows, or "?" for an index outside its list.
    std::string shown() const;
};

class FakeDialog {
public:
    // Builds the dialog of template `templateId` around `procedure`, and
    // installs a desktop that records dismissals and text changes.
    FakeDialog(ULONG templateId, PFNWP procedure);
    ~FakeDialog();
    FakeDialog(const FakeDialog&) = delete;
    FakeDialog& operator=(const FakeDialog&) = delete;

    HWND handle() const { return dialog_; }
    MRESULT send(ULONG msg, MPARAM mp1, MPARAM mp2);
    MRESULT init(void* createParams);
    MRESULT command(USHORT id);
    MRESULT control(USHORT id, USHORT notification);

    FakeControl& item(ULONG id);
    // The user picks entry `index` of a spin button: it shows the entry
    // and reports the index.
    void pick(ULONG id, LONG index);
    // The control's text as WinQueryDlgItemText reads it: an entry field's,
    // or what a spin button shows.
    void setText(ULONG id, const std::string& text);
    std::string text(ULONG id) const;

    // Every recorded step in order, such as "513 SPBM_SETARRAY 32",
    // "544 text hello", "help 3200 0" or "dismiss 592".
    const std::vector<std::string>& log() const;
    void clearLog();
    // The values given to WinDismissDlg for this dialog, in order.
    std::vector<ULONG> dismissals() const;

    // A help instance window that records HM_DISPLAY_HELP; it is handed to
    // the dialogs while the fake lives.
    void giveHelpInstance();

private:
    HWND dialog_ = NULLHANDLE;
    HWND help_ = NULLHANDLE;
    std::map<ULONG, HWND> items_;
};

} // namespace twtest
