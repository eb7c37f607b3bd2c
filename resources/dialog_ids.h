// SPDX-License-Identifier: MIT
// The dialog templates' numbers and their controls' ids: the one place
// they are written, for the templates (dialog_templates.cpp), the dialog
// procedures and the tests. A static that nothing names has id -1.
#pragma once

#include "platform/pm_types.h"

namespace tw::resources {

inline constexpr ULONG kAboutDialog = 256;
inline constexpr ULONG kEditDialog = 512;
inline constexpr ULONG kOptionsDialog = 768;
inline constexpr ULONG kSaveDialog = 1024;

// Template 256.
namespace about {
inline constexpr USHORT kOk = 1;
} // namespace about

// Template 512. The advance months and years (530, 531) are shown disabled
// and never used.
namespace edit {
inline constexpr USHORT kDay = 513;
inline constexpr USHORT kMonth = 514;
inline constexpr USHORT kYear = 515;
inline constexpr USHORT kHour = 516;
inline constexpr USHORT kMinute = 517;
inline constexpr USHORT kSecond = 518;
inline constexpr USHORT kAdvanceDays = 529;
inline constexpr USHORT kAdvanceMonths = 530;
inline constexpr USHORT kAdvanceYears = 531;
inline constexpr USHORT kAdvanceHours = 532;
inline constexpr USHORT kAdvanceMinutes = 533;
inline constexpr USHORT kAdvanceSeconds = 534;
inline constexpr USHORT kMessage = 544;
inline constexpr USHORT kMessageLabel = 128;
inline constexpr USHORT kSong = 560;
inline constexpr USHORT kSongLabel = 130;
inline constexpr USHORT kChange = 592;
inline constexpr USHORT kCancel = 608;
inline constexpr USHORT kHelp = 624;
} // namespace edit

// Template 768: one check box for each option byte but the reserved one;
// id 771 is not used.
namespace options {
inline constexpr USHORT kAutosortOnLoad = 769;
inline constexpr USHORT kAutosortOnSave = 770;
inline constexpr USHORT kEliminateExpired = 772;
inline constexpr USHORT kEnableSound = 773;
inline constexpr USHORT kBackupDataFile = 774;
inline constexpr USHORT kDosCompatibility = 775;
inline constexpr USHORT kSave = 784;
inline constexpr USHORT kCancel = 800;
inline constexpr USHORT kHelp = 816;
} // namespace options

// Template 1024, the save confirmation.
namespace save {
inline constexpr USHORT kQuestion = 1025;
inline constexpr USHORT kSave = 1040;
inline constexpr USHORT kCancel = 1056;
inline constexpr USHORT kHelp = 1072;
} // namespace save

} // namespace tw::resources
