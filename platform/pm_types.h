// SPDX-License-Identifier: MIT
// Types, message numbers and constants of the window system the program is
// written against. Names and values are the old API's own, so the program's
// procedures read as they were designed; everything here is our own header.
#pragma once

#include <cstdint>

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using UCHAR = std::uint8_t;
using BOOL = std::uint32_t;
using PSZ = char*;
using PCSZ = const char*;
using APIRET = ULONG;

// Window, anchor block and queue handles are small integers: a handle of a
// destroyed window simply stops naming anything.
using LHANDLE = std::uintptr_t;
using HWND = LHANDLE;
using HAB = LHANDLE;
using HMQ = LHANDLE;
using HMODULE = LHANDLE;
using HPS = LHANDLE;

using MPARAM = void*;
using MRESULT = void*;

using PFNWP = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// These are typed constants, so a header that defines TRUE or FALSE as macros before this point
// breaks the declarations.
inline constexpr BOOL FALSE = 0;
// Any non-zero BOOL counts as true, so test for non-zero rather than for == TRUE. A masked flag
// such as style & WS_VISIBLE is 0x80000000, not 1.
inline constexpr BOOL TRUE = 1;

inline constexpr HWND NULLHANDLE = 0;
inline constexpr HWND HWND_DESKTOP = 1;
// 0, 1 and 2 have fixed meanings as handles, so no ordinary window may be numbered with them.
inline constexpr HWND HWND_OBJECT = 2;

struct POINTL {
    LONG x;
    LONG y;
};

// The order is left, bottom, right, top, with y growing upwards. {10, 20, 110, 60} is 100 wide and
// 40 high; giving the top before the bottom would make the height negative.
struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};

// WinGetMsg fills this in and WinDispatchMsg passes it on. The parameters are bare values, so
// memory that a posted mp1 or mp2 points to must live until the message has been handled.
struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
};

// Packing and unpacking message parameters.
inline MPARAM MPFROMLONG(ULONG value) { return reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(value)); }
// The value is widened without a sign: a SHORT of -1 arrives as 0x0000FFFF and needs a cast back
// to SHORT after unpacking.
inline MPARAM MPFROMSHORT(USHORT value) { return MPFROMLONG(value); }
inline MPARAM MPFROM2SHORT(USHORT low, USHORT high)
{
    // The cast comes before the shift because a USHORT would otherwise be promoted to a signed
    // int, which 0x8000 << 16 does not fit. Low 5 and high 2 give 0x00020005.
    return MPFROMLONG(static_cast<ULONG>(low) | (static_cast<ULONG>(high) << 16));
}
// Drops const only because MPARAM has no const form; a receiver must not write through it when the
// object itself is const.
inline MPARAM MPFROMP(const void* p) { return const_cast<void*>(p); }
// Keeps the full width of the handle, whereas MPFROMLONG carries 32 bits.
inline MPARAM MPFROMHWND(HWND hwnd) { return reinterpret_cast<MPARAM>(hwnd); }
inline constexpr MPARAM MPVOID = nullptr;

// Keeps the low 32 bits only. A pointer in a 64-bit build would lose its upper half, so unpack
// pointers with PVOIDFROMMP.
inline ULONG LONGFROMMP(MPARAM mp) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mp)); }
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) & 0xFFFF); }
// The shift works on the value already cut to 32 bits, so this is bits 16 to 31 even where MPARAM
// is wider.
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) >> 16); }
inline void* PVOIDFROMMP(MPARAM mp) { return mp; }
inline HWND HWNDFROMMP(MPARAM mp) { return reinterpret_cast<HWND>(mp); }

inline MRESULT MRFROMLONG(ULONG value) { return MPFROMLONG(value); }
inline MRESULT MRFROMSHORT(USHORT value) { return MPFROMLONG(value); }
// Null reads as 0 through LONGFROMMR, so returning it is the same as returning FALSE or a zero
// result.
inline constexpr MRESULT MRVOID = nullptr;
inline ULONG LONGFROMMR(MRESULT mr) { return LONGFROMMP(mr); }
inline USHORT SHORT1FROMMR(MRESULT mr) { return SHORT1FROMMP(mr); }

// Window messages.
inline constexpr ULONG WM_NULL = 0x0000;
inline constexpr ULONG WM_CREATE = 0x0001;
inline constexpr ULONG WM_DESTROY = 0x0002;
inline constexpr ULONG WM_ENABLE = 0x0004;
inline constexpr ULONG WM_SHOW = 0x0005;
inline constexpr ULONG WM_MOVE = 0x0006;
inline constexpr ULONG WM_SIZE = 0x0007;
inline constexpr ULONG WM_ACTIVATE = 0x000D;
inline constexpr ULONG WM_SETFOCUS = 0x000F;
inline constexpr ULONG WM_COMMAND = 0x0020;
inline constexpr ULONG WM_SYSCOMMAND = 0x0021;
inline constexpr ULONG WM_HELP = 0x0022;
inline constexpr ULONG WM_PAINT = 0x0023;
inline constexpr ULONG WM_CLOSE = 0x0029;
// Ends a message loop: WinGetMsg returns FALSE when it takes this message, so it is not dispatched
// in a loop that tests that result.
inline constexpr ULONG WM_QUIT = 0x002A;
inline constexpr ULONG WM_CONTROL = 0x0030;
inline constexpr ULONG WM_VSCROLL = 0x0031;
inline constexpr ULONG WM_HSCROLL = 0x0032;
inline constexpr ULONG WM_INITDLG = 0x003B;
inline constexpr ULONG WM_MOUSEMOVE = 0x0070;
inline constexpr ULONG WM_BUTTON1DOWN = 0x0071;
inline constexpr ULONG WM_BUTTON1UP = 0x0072;
inline constexpr ULONG WM_BUTTON1DBLCLK = 0x0073;
inline constexpr ULONG WM_CHAR = 0x007A;

// Window styles.
inline constexpr ULONG WS_VISIBLE = 0x80000000;
inline constexpr ULONG WS_DISABLED = 0x40000000;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG WS_PARENTCLIP = 0x08000000;
inline constexpr ULONG WS_SAVEBITS = 0x04000000;
inline constexpr ULONG WS_SYNCPAINT = 0x02000000;
inline constexpr ULONG WS_MINIMIZED = 0x01000000;
inline constexpr ULONG WS_MAXIMIZED = 0x00800000;
// The general window styles start at bit 16, which leaves the low 16 bits to each control class. A
// visible default push button with a tab stop is WS_VISIBLE | WS_TABSTOP | BS_DEFAULT, 0x80020400.
inline constexpr ULONG WS_GROUP = 0x00010000;
inline constexpr ULONG WS_TABSTOP = 0x00020000;

// Class styles.
inline constexpr ULONG CS_MOVENOTIFY = 0x00000001;
inline constexpr ULONG CS_SIZEREDRAW = 0x00000004;
inline constexpr ULONG CS_HITTEST = 0x00000008;
inline constexpr ULONG CS_PUBLIC = 0x00000010;
inline constexpr ULONG CS_FRAME = 0x00000020;
inline constexpr ULONG CS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG CS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG CS_PARENTCLIP = 0x08000000;
inline constexpr ULONG CS_SAVEBITS = 0x04000000;
// The clipping, save-bits and paint bits equal their WS_ namesakes, but the low CS_ bits do not:
// CS_SIZEREDRAW is 0x0004, which in a window style belongs to the control class.
inline constexpr ULONG CS_SYNCPAINT = 0x02000000;

// Frame creation flags.
inline constexpr ULONG FCF_TITLEBAR = 0x00000001;
inline constexpr ULONG FCF_SYSMENU = 0x00000002;
inline constexpr ULONG FCF_MENU = 0x00000004;
inline constexpr ULONG FCF_SIZEBORDER = 0x00000008;
inline constexpr ULONG FCF_MINBUTTON = 0x00000010;
inline constexpr ULONG FCF_MAXBUTTON = 0x00000020;
// Both button bits, 0x10 | 0x20. A test with & is also true when just one is set; compare the
// masked value to require both.
inline constexpr ULONG FCF_MINMAX = 0x00000030;
inline constexpr ULONG FCF_VERTSCROLL = 0x00000040;
inline constexpr ULONG FCF_HORZSCROLL = 0x00000080;
inline constexpr ULONG FCF_DLGBORDER = 0x00000100;
inline constexpr ULONG FCF_BORDER = 0x00000200;
inline constexpr ULONG FCF_SHELLPOSITION = 0x00000400;
inline constexpr ULONG FCF_TASKLIST = 0x00000800;
inline constexpr ULONG FCF_NOBYTEALIGN = 0x00001000;
inline constexpr ULONG FCF_NOMOVEWITHOWNER = 0x00002000;
inline constexpr ULONG FCF_ICON = 0x00004000;
inline constexpr ULONG FCF_ACCELTABLE = 0x00008000;
inline constexpr ULONG FCF_SYSMODAL = 0x00010000;
inline constexpr ULONG FCF_SCREENALIGN = 0x00020000;
inline constexpr ULONG FCF_MOUSEALIGN = 0x00040000;
// Sum of 0x003F (title bar, system menu, menu, size border, both buttons), 0x0C00 (shell position,
// task list) and 0xC000 (icon, accelerator table). Scroll bars are not in it and must be added.
inline constexpr ULONG FCF_STANDARD = 0x0000CC3F;

// Frame styles.
inline constexpr ULONG FS_ICON = 0x00000001;
// FS_ bits go in the frameStyle argument and FCF_ bits in *frameFlags. The numbers differ for the
// same feature: FS_ACCELTABLE is 0x0002, which as a creation flag would mean FCF_SYSMENU.
inline constexpr ULONG FS_ACCELTABLE = 0x00000002;
inline constexpr ULONG FS_SHELLPOSITION = 0x00000004;
inline constexpr ULONG FS_TASKLIST = 0x00000008;
inline constexpr ULONG FS_NOBYTEALIGN = 0x00000010;
inline constexpr ULONG FS_NOMOVEWITHOWNER = 0x00000020;
inline constexpr ULONG FS_SYSMODAL = 0x00000040;
inline constexpr ULONG FS_DLGBORDER = 0x00000080;
inline constexpr ULONG FS_BORDER = 0x00000100;
inline constexpr ULONG FS_SCREENALIGN = 0x00000200;
inline constexpr ULONG FS_MOUSEALIGN = 0x00000400;
inline constexpr ULONG FS_SIZEBORDER = 0x00000800;

// Frame control ids.
inline constexpr ULONG FID_SYSMENU = 0x8002;
inline constexpr ULONG FID_TITLEBAR = 0x8003;
inline constexpr ULONG FID_MINMAX = 0x8004;
inline constexpr ULONG FID_MENU = 0x8005;
inline constexpr ULONG FID_VERTSCROLL = 0x8006;
inline constexpr ULONG FID_HORZSCROLL = 0x8007;
// Passing this to WinWindowFromID with the frame as parent finds the client window.
inline constexpr ULONG FID_CLIENT = 0x8008;

// WinQueryWindow relations.
inline constexpr LONG QW_NEXT = 0;
inline constexpr LONG QW_PREV = 1;
inline constexpr LONG QW_TOP = 2;
inline constexpr LONG QW_BOTTOM = 3;
inline constexpr LONG QW_OWNER = 4;
inline constexpr LONG QW_PARENT = 5;

// Message box styles and results.
inline constexpr ULONG MB_OK = 0x0000;
// A box style is built from hex digits: buttons in the lowest, then icon, default button and other
// flags. MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x0114. Use one value per digit for the
// first three, since MB_OKCANCEL | MB_RETRYCANCEL would read as MB_ABORTRETRYIGNORE.
inline constexpr ULONG MB_OKCANCEL = 0x0001;
inline constexpr ULONG MB_RETRYCANCEL = 0x0002;
inline constexpr ULONG MB_ABORTRETRYIGNORE = 0x0003;
inline constexpr ULONG MB_YESNO = 0x0004;
inline constexpr ULONG MB_YESNOCANCEL = 0x0005;
inline constexpr ULONG MB_CANCEL = 0x0006;
inline constexpr ULONG MB_ENTER = 0x0007;
inline constexpr ULONG MB_ENTERCANCEL = 0x0008;
inline constexpr ULONG MB_NOICON = 0x0000;
inline constexpr ULONG MB_CUANOTIFICATION = 0x0000;
inline constexpr ULONG MB_ICONQUESTION = 0x0010;
inline constexpr ULONG MB_ICONEXCLAMATION = 0x0020;
inline constexpr ULONG MB_CUAWARNING = 0x0020;
// 0x30 contains the bits of both 0x10 and 0x20, so mask with 0x00F0 and compare the icon whole.
inline constexpr ULONG MB_ICONASTERISK = 0x0030;
inline constexpr ULONG MB_ICONHAND = 0x0040;
inline constexpr ULONG MB_CUACRITICAL = 0x0040;
inline constexpr ULONG MB_QUERY = MB_ICONQUESTION;
inline constexpr ULONG MB_WARNING = MB_CUAWARNING;
inline constexpr ULONG MB_INFORMATION = MB_ICONASTERISK;
inline constexpr ULONG MB_CRITICAL = MB_CUACRITICAL;
inline constexpr ULONG MB_ERROR = MB_CRITICAL;
inline constexpr ULONG MB_DEFBUTTON1 = 0x0000;
inline constexpr ULONG MB_DEFBUTTON2 = 0x0100;
inline constexpr ULONG MB_DEFBUTTON3 = 0x0200;
inline constexpr ULONG MB_APPLMODAL = 0x0000;
inline constexpr ULONG MB_SYSTEMMODAL = 0x1000;
inline constexpr ULONG MB_HELP = 0x2000;
inline constexpr ULONG MB_MOVEABLE = 0x4000;

inline constexpr ULONG MBID_OK = 1;
inline constexpr ULONG MBID_CANCEL = 2;
inline constexpr ULONG MBID_ABORT = 3;
inline constexpr ULONG MBID_RETRY = 4;
inline constexpr ULONG MBID_IGNORE = 5;
inline constexpr ULONG MBID_YES = 6;
// Every answer is non-zero, No included, so compare the result with a named id instead of testing
// it as a truth value.
inline constexpr ULONG MBID_NO = 7;
inline constexpr ULONG MBID_HELP = 8;
inline constexpr ULONG MBID_ENTER = 9;
// Unsigned 65535, not -1. WinMessageBox returns it when memory runs out, so callers need a branch
// for a question nobody answered.
inline constexpr ULONG MBID_ERROR = 0xFFFF;

// Dialog result ids.
inline constexpr ULONG DID_OK = 1;
inline constexpr ULONG DID_CANCEL = 2;
// WinDlgBox passes on whatever WinDismissDlg was given, so a dialog that dismisses itself with
// 0xFFFF cannot be told from one that failed to open.
inline constexpr ULONG DID_ERROR = 0xFFFF;

// Control program return codes.
inline constexpr APIRET NO_ERROR = 0;
// An APIRET is zero on success, the reverse of the BOOL results, so a plain truth test on it
// detects failure.
inline constexpr APIRET ERROR_INVALID_FREQUENCY = 395;
