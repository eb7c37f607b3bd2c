// SPDX-License-Identifier: MIT
// The window services the program calls: anchor block, message queue,
// window classes and procedures, the standard frame, messages and message
// boxes. Entry points keep the old API's names and arguments.
#pragma once

#include "pm_types.h"

HAB WinInitialize(ULONG options);
BOOL WinTerminate(HAB hab);

HMQ WinCreateMsgQueue(HAB hab, LONG queueSize);
BOOL WinDestroyMsgQueue(HMQ hmq);

// Registers (or re-registers) a window class; TRUE on success.
BOOL WinRegisterClass(HAB hab, PCSZ className, PFNWP windowProc, ULONG classStyle, ULONG windowWords);

// Creates a window of a registered class; the procedure receives WM_CREATE
// before the call returns. NULLHANDLE when the class is unknown or the
// procedure refused creation by returning TRUE from WM_CREATE.
HWND WinCreateWindow(HWND parent, PCSZ className, PCSZ text, ULONG style, LONG x, LONG y, LONG cx, LONG cy,
                     HWND owner, HWND insertBehind, ULONG id, void* controlData, void* presParams);

// Creates a standard frame with a client of `clientClass` and returns the
// frame; *client receives the client handle. The client's WM_CREATE runs
// completely before this returns. A frame without WS_VISIBLE never needs a
// display.
HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* frameFlags, PCSZ clientClass, PCSZ title,
                        ULONG clientStyle, HMODULE resources, ULONG id, HWND* client);

// Destroys a window and its children; each receives WM_DESTROY, the window
// itself first. FALSE when the handle names no window.
BOOL WinDestroyWindow(HWND hwnd);

BOOL WinIsWindow(HAB hab, HWND hwnd);
HWND WinQueryWindow(HWND hwnd, LONG relation);
HWND WinWindowFromID(HWND parent, ULONG id);
ULONG WinQueryWindowUShort(HWND hwnd, LONG index);
BOOL WinSetWindowText(HWND hwnd, PCSZ text);
// Copies at most bufferLength - 1 bytes of the window's text, never ending
// inside a UTF-8 character, and a terminating NUL; returns the bytes copied.
LONG WinQueryWindowText(HWND hwnd, LONG bufferLength, PSZ buffer);

// Calls the window's procedure directly and returns its result; 0 for a
// handle that names no window.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Queues a message for WinGetMsg; FALSE when the handle names no window
// (NULLHANDLE is allowed and posts to the queue itself).
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Takes the next message, waiting for one when a display is in use. FALSE
// when the message is WM_QUIT; also FALSE, with WM_QUIT, when the queue is
// empty and nothing could ever post to it.
BOOL WinGetMsg(HAB hab, QMSG* qmsg, HWND filter, ULONG first, ULONG last);
MRESULT WinDispatchMsg(HAB hab, QMSG* qmsg);

// WM_CLOSE posts WM_QUIT; every other message returns 0.
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The WM_QUIT just taken does not take part in a system shutdown.
BOOL WinCancelShutdown(HMQ hmq, BOOL always);

// Shows a modal message box and returns the button pressed (MBID_OK,
// MBID_CANCEL), or MBID_ERROR when no box could be shown at all (when
// memory has run out, its caption and text then go to standard error).
ULONG WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ caption, ULONG id, ULONG style);

// Dialogs.

// Runs the modal dialog of template `dialogId` from `module` (NULLHANDLE:
// the program's own) with `dialogProc`; its WM_INITDLG gets `createParams`
// as mp2. Returns the value given to WinDismissDlg, or DID_ERROR when the
// template does not exist, no display is available or memory ran out
// before the dialog could be made.
ULONG WinDlgBox(HWND parent, HWND owner, PFNWP dialogProc, HMODULE module, ULONG dialogId, void* createParams);
BOOL WinDismissDlg(HWND dialog, ULONG result);
// Default dialog handling: WM_COMMAND dismisses the dialog with the command's
// id, WM_CLOSE sends WM_COMMAND DID_CANCEL; everything else as
// WinDefWindowProc.
MRESULT WinDefDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendDlgItemMsg(HWND dialog, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinSetDlgItemText(HWND dialog, ULONG id, PCSZ text);
// WinQueryWindowText of the dialog's control `id`; an empty text when there
// is no such control.
ULONG WinQueryDlgItemText(HWND dialog, ULONG id, LONG bufferLength, PSZ buffer);
HWND WinWindowFromID(HWND parent, ULONG id);
BOOL WinShowWindow(HWND hwnd, BOOL show);
BOOL WinSetFocus(HWND desktop, HWND hwnd);
HWND WinQueryFocus(HWND desktop);
BOOL WinEnableWindow(HWND hwnd, BOOL enable);
BOOL WinIsWindowEnabled(HWND hwnd);
