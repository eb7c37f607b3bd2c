// SPDX-License-Identifier: MIT
// The program's own resources, handed to the layer at start-up: menu 1,
// accelerator table 1, icon 1, bitmap 2, help table 2000 and subtable 2001.
#pragma once

#include "platform/resources.h"

#include <cstdint>

namespace tw::resources {

inline constexpr ULONG kMainWindowResources = 1; // menu, accelerator table and icon
inline constexpr ULONG kAboutBitmap = 2;
inline constexpr ULONG kHelpTable = 2000;
inline constexpr ULONG kHelpSubtable = 2001;

// Command ids of the main window's menu and accelerators.
inline constexpr USHORT kMenuFile = 16;
inline constexpr USHORT kCmdClear = 17;
inline constexpr USHORT kCmdReload = 19;
inline constexpr USHORT kCmdSave = 20;
inline constexpr USHORT kMenuEdit = 32;
inline constexpr USHORT kCmdDelete = 33;
inline constexpr USHORT kCmdAddAfter = 34;
inline constexpr USHORT kCmdChange = 35;
inline constexpr USHORT kCmdOptions = 48;
inline constexpr USHORT kCmdHelp = 64;
inline constexpr USHORT kCmdAbout = 80;

const platform::ModuleResources& programResources();

// The dialog templates 256 (About), 512 (Edit), 768 (Options) and 1024
// (save confirmation).
std::span<const platform::DialogTemplate> dialogTemplates();

extern const std::uint32_t kPalette16[16];
extern const char* const kClockIconRows[32];
extern const char* const kClockIconMask[32];
extern const char* const kCalendarBitmapRows[64];

} // namespace tw::resources
