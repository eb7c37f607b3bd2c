// SPDX-License-Identifier: MIT
// Painting: presentation spaces and the drawing calls the program uses.
#pragma once

#include "pm_types.h"

// Drawing goes through a presentation space handle: WinBeginPaint supplies it inside WM_PAINT and
// WinGetPS outside it, and the Gpi calls take it as their first argument. Attributes and the
// current position belong to that space, so GpiSetAttrs and GpiMove come before the text or box
// they affect. Each space is given back by the call that matches its source, WinEndPaint or
// WinReleasePS. The colours are signed indexes, with the special ones at or below zero.
inline constexpr LONG CLR_DEFAULT = -3;
inline constexpr LONG CLR_WHITE = -2;
inline constexpr LONG CLR_BLACK = -1;
inline constexpr LONG CLR_BACKGROUND = 0;
inline constexpr LONG CLR_BLUE = 1;
inline constexpr LONG CLR_RED = 2;
inline constexpr LONG CLR_PINK = 3;
inline constexpr LONG CLR_GREEN = 4;
inline constexpr LONG CLR_CYAN = 5;
inline constexpr LONG CLR_YELLOW = 6;
inline constexpr LONG CLR_NEUTRAL = 7;
inline constexpr LONG CLR_DARKGRAY = 8;
inline constexpr LONG CLR_DARKBLUE = 9;
inline constexpr LONG CLR_DARKRED = 10;
inline constexpr LONG CLR_DARKPINK = 11;
inline constexpr LONG CLR_DARKGREEN = 12;
inline constexpr LONG CLR_DARKCYAN = 13;
inline constexpr LONG CLR_BROWN = 14;
inline constexpr LONG CLR_PALEGRAY = 15;

inline constexpr LONG PRIM_LINE = 1;
inline constexpr LONG PRIM_CHAR = 2;
// Tells GpiSetAttrs which bundle fields to read; with this bit alone, only lColor of a CHARBUNDLE
// has to be filled in.
inline constexpr ULONG CBB_COLOR = 0x0001;
inline constexpr LONG DRO_FILL = 1;
inline constexpr LONG DRO_OUTLINE = 2;
// Equal to DRO_FILL | DRO_OUTLINE, 1 + 2.
inline constexpr LONG DRO_OUTLINEFILL = 3;
inline constexpr LONG FM_DEFAULT = 0;
inline constexpr LONG FM_OR = 1;
inline constexpr LONG FM_OVERPAINT = 2;
inline constexpr LONG FM_XOR = 4;
inline constexpr LONG FM_LEAVEALONE = 5;
inline constexpr LONG FM_INVERT = 10;
// Failure is zero here, unlike NO_ERROR, where zero means success.
inline constexpr LONG GPI_ERROR = 0;
inline constexpr LONG GPI_OK = 1;

// Goes to GpiSetAttrs as a const void*, so the compiler cannot check that it matches the
// primitive; pair it with PRIM_CHAR.
struct CHARBUNDLE {
    LONG lColor;
    LONG lBackColor;
    USHORT usMixMode;
    USHORT usBackMixMode;
    SHORT usSet;
    SHORT usPrecision;
    LONG sizfxCellWidth;
    LONG sizfxCellHeight;
    POINTL ptlAngle;
    POINTL ptlShear;
    USHORT usDirection;
    USHORT usTextAlign;
    LONG fxExtra;
    LONG fxBreakExtra;
};

struct PANOSE {
    UCHAR bFamilyType;
    UCHAR bSerifStyle;
    UCHAR bWeight;
    UCHAR bProportion;
    UCHAR bContrast;
    UCHAR bStrokeVariation;
    UCHAR bArmStyle;
    UCHAR bLetterform;
    UCHAR bMidline;
    UCHAR bXHeight;
    UCHAR fbPassedISO;
    UCHAR fbFailedISO;
};

struct FONTMETRICS {
    char szFamilyname[32];
    char szFacename[32];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG lEmHeight;
    LONG lXHeight;
    LONG lMaxAscender;
    LONG lMaxDescender;
    LONG lLowerCaseAscent;
    LONG lLowerCaseDescent;
    LONG lInternalLeading;
    LONG lExternalLeading;
    LONG lAveCharWidth;
    LONG lMaxCharInc;
    LONG lEmInc;
    // Height of the tallest character cell, ascender plus descender. Since y grows upwards, the
    // next text line lies at a smaller y.
    LONG lMaxBaselineExt;
    SHORT sCharSlope;
    SHORT sInlineDir;
    SHORT sCharRot;
    USHORT usWeightClass;
    USHORT usWidthClass;
    SHORT sXDeviceRes;
    SHORT sYDeviceRes;
    SHORT sFirstChar;
    SHORT sLastChar;
    SHORT sDefaultChar;
    SHORT sBreakChar;
    SHORT sNominalPointSize;
    SHORT sMinimumPointSize;
    SHORT sMaximumPointSize;
    USHORT fsType;
    USHORT fsDefn;
    USHORT fsSelection;
    USHORT fsCapabilities;
    LONG lSubscriptXSize;
    LONG lSubscriptYSize;
    LONG lSubscriptXOffset;
    LONG lSubscriptYOffset;
    LONG lSuperscriptXSize;
    LONG lSuperscriptYSize;
    LONG lSuperscriptXOffset;
    LONG lSuperscriptYOffset;
    LONG lUnderscoreSize;
    LONG lUnderscorePosition;
    LONG lStrikeoutSize;
    LONG lStrikeoutPosition;
    SHORT sKerningPairs;
    SHORT sFamilyClass;
    LONG lMatch;
    LONG FamilyNameAtom;
    LONG FaceNameAtom;
    PANOSE panose;
};
// Keeps the field widths and order fixed: 64 bytes of names, 4 + 48 + 36 + 48 + 4 + 12 of numbers
// and 12 of PANOSE make 228, without padding.
static_assert(sizeof(FONTMETRICS) == 228);

// A presentation space for painting a window's invalid area (inside its
// WM_PAINT), and the rectangle to be repainted in *rect when not null.
HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* rect);
BOOL WinEndPaint(HPS hps);
// A presentation space for drawing on a window outside WM_PAINT; with the
// window's default font, for querying its metrics.
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
// Marks the whole window (rect null) or a rectangle for repainting.
BOOL WinInvalidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren);

// `length` is the size of the caller's buffer in bytes, normally sizeof(FONTMETRICS).
BOOL GpiQueryFontMetrics(HPS hps, LONG length, FONTMETRICS* metrics);
BOOL GpiErase(HPS hps);
BOOL GpiSetAttrs(HPS hps, LONG primitive, ULONG attributeMask, ULONG defaultsMask, const void* bundle);
// `count` is in bytes, so a UTF-8 character may take more than one.
LONG GpiCharStringAt(HPS hps, const POINTL* start, LONG count, PCSZ text);
BOOL GpiMove(HPS hps, const POINTL* point);
// The box spans from the current position, set by GpiMove, to the opposite `corner`; zero rounding
// gives square corners.
LONG GpiBox(HPS hps, LONG control, const POINTL* corner, LONG hRound, LONG vRound);
