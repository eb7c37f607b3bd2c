// SPDX-License-Identifier: MIT
// The program's dialogs: the event edit dialog, Options, the save
// confirmation and About. Each is opened with WinDlgBox: the desktop as
// parent, the main window's client as owner, the program's own resources,
// its template number and its creation data.
#pragma once

#include "platform/pm_types.h"
#include "resources/dialog_ids.h"

namespace tw {

using resources::kAboutDialog;
using resources::kEditDialog;
using resources::kOptionsDialog;
using resources::kSaveDialog;

inline constexpr ULONG kEditChanged = resources::edit::kChange; // the edit dialog's result after Change

// Template 512, with a pointer to the Event to edit: 592 after Change, with
// every field written back; 0 after Cancel, with the Event untouched.
MRESULT EDITDLGPROC(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2);
// Template 768, with a pointer to the Options record: 1 after Save, with
// bytes 1-6 written; 0 after Cancel.
MRESULT OPTIONSDLGPROC(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2);
// Template 1024, no creation data: 1 for Save, 0 for Cancel.
MRESULT FILEDLGPROC(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2);
// Template 256, no creation data: any command closes it with 1.
MRESULT ABOUTDLGPROC(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2);

// The help instance the dialogs' Help buttons ask for their panels. The
// main window hands over the program's instance at start-up; until then,
// and with NULLHANDLE, the Help buttons do nothing.
void setDialogHelpInstance(HWND helpInstance);
HWND dialogHelpInstance();

} // namespace tw
