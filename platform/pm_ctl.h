// SPDX-License-Identifier: MIT
// Window classes, control styles and control messages of the layer's
// standard controls: menus, scroll bars, buttons, statics, entry fields and
// spin buttons.
#pragma once

#include "pm_types.h"

// System window classes, named as the system names them.
inline constexpr PCSZ WC_FRAME = "#1";
inline constexpr PCSZ WC_COMBOBOX = "#2";
inline constexpr PCSZ WC_BUTTON = "#3";
inline constexpr PCSZ WC_MENU = "#4";
inline constexpr PCSZ WC_STATIC = "#5";
inline constexpr PCSZ WC_ENTRYFIELD = "#6";
inline constexpr PCSZ WC_LISTBOX = "#7";
inline constexpr PCSZ WC_SCROLLBAR = "#8";
inline constexpr PCSZ WC_TITLEBAR = "#9";
// Class names are text handed to calls such as WinCreateWindow as a PCSZ, so compare them by
// content, not by pointer. Match the whole string, since "#3" is also the start of "#32".
inline constexpr PCSZ WC_SPINBUTTON = "#32";

// Window parameters, for WM_SETWINDOWPARAMS.
inline constexpr ULONG WM_SETWINDOWPARAMS = 0x000B;
inline constexpr ULONG WM_QUERYWINDOWPARAMS = 0x000C;

// WM_COMMAND sources, the low word of mp2.
inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;
inline constexpr USHORT CMDSRC_ACCELERATOR = 3;
// Zero is what SHORT1FROMMP reads from MPVOID, so a WM_COMMAND sent without a source in mp2 counts
// as this one.
inline constexpr USHORT CMDSRC_OTHER = 0;

// System commands.
inline constexpr USHORT SC_SIZE = 0x8000;
inline constexpr USHORT SC_MOVE = 0x8001;
inline constexpr USHORT SC_MINIMIZE = 0x8002;
inline constexpr USHORT SC_MAXIMIZE = 0x8003;
inline constexpr USHORT SC_CLOSE = 0x8004;
// The values are not consecutive, so they cannot index a table. Some also equal frame control ids:
// 0x8008 is FID_CLIENT too, and only the context tells a command from an id.
inline constexpr USHORT SC_RESTORE = 0x8008;
inline constexpr USHORT SC_SYSMENU = 0x800A;

// Static styles.
inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG SS_GROUPBOX = 0x0002;
// The SS_ kinds are numbers, not bits: 3 is also SS_TEXT | SS_GROUPBOX. Mask out the kind and
// compare it whole, because testing a single bit would take an icon for a text.
inline constexpr ULONG SS_ICON = 0x0003;
inline constexpr ULONG SS_BITMAP = 0x0004;
inline constexpr ULONG DT_LEFT = 0x0000;
inline constexpr ULONG DT_CENTER = 0x0100;
inline constexpr ULONG DT_RIGHT = 0x0200;
// Left and top are both zero and cannot be tested with &. They hold when no other flag of their
// direction is set; for example, SS_TEXT | DT_CENTER gives 0x0101, which is centred across and at
// the top.
inline constexpr ULONG DT_TOP = 0x0000;
inline constexpr ULONG DT_VCENTER = 0x0400;
inline constexpr ULONG DT_BOTTOM = 0x0800;
inline constexpr ULONG DT_WORDBREAK = 0x4000;

// Button styles and messages.
inline constexpr ULONG BS_PUSHBUTTON = 0x0000;
inline constexpr ULONG BS_CHECKBOX = 0x0001;
inline constexpr ULONG BS_AUTOCHECKBOX = 0x0002;
// The button kinds count up from 0 and 3 contains the bits of 1 and 2, so compare the kind as a
// number. BS_HELP and BS_DEFAULT are separate bits that can be added to it.
inline constexpr ULONG BS_RADIOBUTTON = 0x0003;
inline constexpr ULONG BS_AUTORADIOBUTTON = 0x0004;
inline constexpr ULONG BS_HELP = 0x0100;
inline constexpr ULONG BS_DEFAULT = 0x0400;
inline constexpr ULONG BM_CLICK = 0x0120;
inline constexpr ULONG BM_QUERYCHECKINDEX = 0x0121;
inline constexpr ULONG BM_QUERYHILITE = 0x0122;
inline constexpr ULONG BM_SETHILITE = 0x0123;
inline constexpr ULONG BM_QUERYCHECK = 0x0124;
inline constexpr ULONG BM_SETCHECK = 0x0125;
inline constexpr ULONG BM_SETDEFAULT = 0x0126;
inline constexpr USHORT BN_CLICKED = 1;
// Notification codes are unique only within one kind of control: 1 and 2 are also EN_SETFOCUS and
// EN_KILLFOCUS. Find out which control sent the code before acting on it.
inline constexpr USHORT BN_DBLCLICKED = 2;

// Entry field styles and messages.
inline constexpr ULONG ES_LEFT = 0x0000;
inline constexpr ULONG ES_CENTER = 0x0001;
inline constexpr ULONG ES_RIGHT = 0x0002;
inline constexpr ULONG ES_AUTOSCROLL = 0x0004;
inline constexpr ULONG ES_MARGIN = 0x0008;
inline constexpr ULONG ES_READONLY = 0x0040;
inline constexpr ULONG EM_QUERYCHANGED = 0x0140;
inline constexpr ULONG EM_QUERYSEL = 0x0141;
inline constexpr ULONG EM_SETSEL = 0x0142;
inline constexpr ULONG EM_SETTEXTLIMIT = 0x0143;
inline constexpr USHORT EN_SETFOCUS = 0x0001;
inline constexpr USHORT EN_KILLFOCUS = 0x0002;
inline constexpr USHORT EN_CHANGE = 0x0004;

// Spin button styles, messages and notifications.
inline constexpr ULONG SPBS_ALLCHARACTERS = 0x0000;
inline constexpr ULONG SPBS_NUMERICONLY = 0x0001;
inline constexpr ULONG SPBS_READONLY = 0x0002;
inline constexpr ULONG SPBS_MASTER = 0x0010;
// Zero, so a spin button is a servant whenever the SPBS_MASTER bit is absent.
inline constexpr ULONG SPBS_SERVANT = 0x0000;
inline constexpr ULONG SPBS_JUSTDEFAULT = 0x0000;
inline constexpr ULONG SPBM_OVERRIDESETLIMITS = 0x0200;
inline constexpr ULONG SPBM_QUERYLIMITS = 0x0201;
inline constexpr ULONG SPBM_SETTEXTLIMIT = 0x0202;
inline constexpr ULONG SPBM_SPINUP = 0x0203;
inline constexpr ULONG SPBM_SPINDOWN = 0x0204;
inline constexpr ULONG SPBM_QUERYVALUE = 0x0205;
inline constexpr ULONG SPBM_SETARRAY = 0x0206;
inline constexpr ULONG SPBM_SETLIMITS = 0x0207;
inline constexpr ULONG SPBM_SETCURRENTVALUE = 0x0208;
inline constexpr ULONG SPBM_SETMASTER = 0x0209;
inline constexpr USHORT SPBQ_UPDATEIFVALID = 0;
inline constexpr USHORT SPBQ_ALWAYSUPDATE = 1;
// These are choices rather than flags: 3 contains the bit of SPBQ_ALWAYSUPDATE, so test them with
// ==.
inline constexpr USHORT SPBQ_DONOTUPDATE = 3;
inline constexpr USHORT SPBN_UPARROW = 0x020A;
inline constexpr USHORT SPBN_DOWNARROW = 0x020B;
inline constexpr USHORT SPBN_ENDSPIN = 0x020C;
inline constexpr USHORT SPBN_CHANGE = 0x020D;
inline constexpr USHORT SPBN_SETFOCUS = 0x020E;
inline constexpr USHORT SPBN_KILLFOCUS = 0x020F;

// Scroll bar messages and WM_VSCROLL commands (the high word of mp2).
inline constexpr ULONG SBM_SETSCROLLBAR = 0x01A0;
inline constexpr ULONG SBM_SETPOS = 0x01A1;
inline constexpr ULONG SBM_QUERYPOS = 0x01A2;
inline constexpr ULONG SBM_QUERYRANGE = 0x01A3;
inline constexpr USHORT SB_LINEUP = 1;
inline constexpr USHORT SB_LINEDOWN = 2;
inline constexpr USHORT SB_PAGEUP = 3;
inline constexpr USHORT SB_PAGEDOWN = 4;
inline constexpr USHORT SB_SLIDERTRACK = 5;
// Packed by MPFROM2SHORT(40, SB_SLIDERPOSITION), mp2 is 0x00060028; SHORT2FROMMP gives back the
// command 6 and SHORT1FROMMP the 40.
inline constexpr USHORT SB_SLIDERPOSITION = 6;
inline constexpr USHORT SB_ENDSCROLL = 7;

// Menus.
inline constexpr ULONG MM_INSERTITEM = 0x0180;
inline constexpr ULONG MM_DELETEITEM = 0x0181;
inline constexpr ULONG MM_QUERYITEM = 0x0182;
inline constexpr ULONG MM_SETITEM = 0x0183;
inline constexpr ULONG MM_QUERYITEMCOUNT = 0x0184;
inline constexpr ULONG MM_SETITEMTEXT = 0x018E;
inline constexpr ULONG MM_QUERYITEMTEXT = 0x018B;
inline constexpr ULONG MM_ITEMIDFROMPOSITION = 0x0190;
inline constexpr ULONG MM_ITEMPOSITIONFROMID = 0x0191;
inline constexpr USHORT MIS_TEXT = 0x0001;
inline constexpr USHORT MIS_BITMAP = 0x0002;
inline constexpr USHORT MIS_SEPARATOR = 0x0004;
inline constexpr USHORT MIS_SUBMENU = 0x0010;
inline constexpr USHORT MIS_SYSCOMMAND = 0x0040;
inline constexpr USHORT MIS_HELP = 0x0080;
inline constexpr USHORT MIS_BUTTONSEPARATOR = 0x0200;
// The MIA_ flags belong in MENUITEM.afAttribute and the MIS_ flags in afStyle. Each is a single
// bit, so a checked and disabled item has MIA_CHECKED | MIA_DISABLED, 0x6000.
inline constexpr USHORT MIA_NODISMISS = 0x0020;
inline constexpr USHORT MIA_FRAMED = 0x1000;
inline constexpr USHORT MIA_CHECKED = 0x2000;
inline constexpr USHORT MIA_DISABLED = 0x4000;
inline constexpr USHORT MIA_HILITED = 0x8000;
inline constexpr SHORT MIT_END = -1;
inline constexpr SHORT MIT_NONE = -1;
// All three MIT_ names are -1, so the call made decides the meaning. A message result read with
// SHORT1FROMMR is an unsigned 65535, which does not equal -1; cast it to SHORT before comparing.
inline constexpr SHORT MIT_ERROR = -1;

// One menu item as the menu messages exchange it. The handle has pointer width, so the size of the
// struct depends on the build; use sizeof, not a fixed number.
struct MENUITEM {
    // Signed, so that it can hold MIT_END as well as a position.
    SHORT iPosition;
    USHORT afStyle;
    USHORT afAttribute;
    USHORT id;
    HWND hwndSubMenu;
    // Only 32 bits wide, so a pointer does not fit here in a 64-bit build.
    ULONG hItem;
};

// Accelerator flags.
inline constexpr USHORT AF_CHAR = 0x0001;
inline constexpr USHORT AF_VIRTUALKEY = 0x0002;
inline constexpr USHORT AF_SCANCODE = 0x0004;
inline constexpr USHORT AF_SHIFT = 0x0008;
inline constexpr USHORT AF_CONTROL = 0x0010;
inline constexpr USHORT AF_ALT = 0x0020;
// The character, virtual key, Shift, Ctrl and Alt bits equal their KC_ counterparts, but 0x0040 is
// KC_KEYUP there. Mask with 0x003B before comparing accelerator flags with those of a WM_CHAR.
inline constexpr USHORT AF_LONEKEY = 0x0040;
inline constexpr USHORT AF_SYSCOMMAND = 0x0100;
inline constexpr USHORT AF_HELP = 0x0200;

// WM_CHAR: mp1 holds the KC_ flags in its low 16 bits, mp2 the character
// in its low 16 bits and the virtual key in its high 16 bits.
inline constexpr USHORT KC_CHAR = 0x0001;
inline constexpr USHORT KC_VIRTUALKEY = 0x0002;
inline constexpr USHORT KC_SHIFT = 0x0008;
inline constexpr USHORT KC_CTRL = 0x0010;
inline constexpr USHORT KC_ALT = 0x0020;
// A release arrives as WM_CHAR just as a press does, so a handler that ignores this bit acts twice
// on one keystroke.
inline constexpr USHORT KC_KEYUP = 0x0040;

// Virtual keys.
inline constexpr USHORT VK_NEWLINE = 0x08;
inline constexpr USHORT VK_PAGEUP = 0x11;
inline constexpr USHORT VK_PAGEDOWN = 0x12;
inline constexpr USHORT VK_END = 0x13;
inline constexpr USHORT VK_HOME = 0x14;
inline constexpr USHORT VK_LEFT = 0x15;
inline constexpr USHORT VK_UP = 0x16;
inline constexpr USHORT VK_RIGHT = 0x17;
inline constexpr USHORT VK_DOWN = 0x18;
inline constexpr USHORT VK_DELETE = 0x1B;
// A different key code from VK_NEWLINE, so code that should accept either Enter key has to test
// both.
inline constexpr USHORT VK_ENTER = 0x1E;
inline constexpr USHORT VK_ESC = 0x0F;
// Key codes and characters overlap: 0x20 is also the space character. Check KC_VIRTUALKEY before
// reading the high word of mp2 as a key. F1 to F12 are consecutive, so Fn is VK_F1 + n - 1; F10 is
// 0x20 + 9 = 0x29.
inline constexpr USHORT VK_F1 = 0x20;
inline constexpr USHORT VK_F2 = 0x21;
inline constexpr USHORT VK_F3 = 0x22;
inline constexpr USHORT VK_F4 = 0x23;
inline constexpr USHORT VK_F5 = 0x24;
inline constexpr USHORT VK_F6 = 0x25;
inline constexpr USHORT VK_F7 = 0x26;
inline constexpr USHORT VK_F8 = 0x27;
inline constexpr USHORT VK_F9 = 0x28;
inline constexpr USHORT VK_F10 = 0x29;
inline constexpr USHORT VK_F11 = 0x2A;
inline constexpr USHORT VK_F12 = 0x2B;
