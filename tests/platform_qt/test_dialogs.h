// SPDX-License-Identifier: MIT
// Test-only dialog templates and pictures, and a dialog procedure that
// records what it is sent.
#pragma once

#include "platform/pm_types.h"
#include "platform/resources.h"

#include <functional>
#include <optional>
#include <vector>

namespace twtest {

// Title bar and system menu, placed from the screen; one control of every
// kind, with tab stops, a disabled spin button and a disabled push button.
inline constexpr ULONG kFormDialog = 100;
// Dialog border only, placed from its owner: an icon and a bitmap.
inline constexpr ULONG kPictureDialog = 200;
// Title bar without a system menu.
inline constexpr ULONG kTitleOnlyDialog = 300;

// Controls of the form.
inline constexpr USHORT kGroup = 11;
inline constexpr USHORT kLabel = 10;
inline constexpr USHORT kSpin = 20;         // tab stop
inline constexpr USHORT kDisabledSpin = 21; // tab stop, but disabled
inline constexpr USHORT kEntry = 30;        // tab stop, ES_MARGIN
inline constexpr USHORT kPlainCheck = 40;   // auto check box without a tab stop
inline constexpr USHORT kCheck = 41;        // auto check box, tab stop
inline constexpr USHORT kOk = 50;           // default push button
inline constexpr USHORT kCancel = 51;
inline constexpr USHORT kHelp = 52;         // disabled

// Controls of the picture dialog.
inline constexpr USHORT kIcon = 61;
inline constexpr USHORT kBitmap = 62;
inline constexpr int kBitmapWidth = 40;
inline constexpr int kBitmapHeight = 24;

const platform::ModuleResources& testResources();

// What the recording procedure was sent, in order.
struct Seen {
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
};
std::vector<Seen>& seenMessages();

// A test's own answer to a message, tried before the default dialog
// procedure; nullopt leaves the message to WinDefDlgProc.
using Respond = std::function<std::optional<MRESULT>(HWND, ULONG, MPARAM, MPARAM)>;
void respondWith(Respond respond);
// Forgets the messages seen and the test's answers.
void resetRecording();

MRESULT recordingProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2);

} // namespace twtest
