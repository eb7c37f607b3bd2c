// SPDX-License-Identifier: MIT
// The dialog templates: About 256, Edit 512, Options 768 and the save
// confirmation 1024. Positions and sizes are dialog units, origin at the
// lower left corner, y growing upwards; template order is tab order.
#include "program_resources.h"

#include "dialog_ids.h"

#include "platform/pm_ctl.h"

namespace tw::resources {
namespace {

using platform::DialogControl;
using platform::DialogTemplate;

// Styles the controls share.
constexpr ULONG kText = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT | DT_TOP;
// A box is a sibling of the controls it surrounds, not their parent, so moving it leaves them
// behind. "Deadline" spans y 110 to 170 and so encloses its spin buttons at 118 and 141 and the
// labels above them, which end at 161.
constexpr ULONG kGroupBox = WS_VISIBLE | WS_GROUP | SS_GROUPBOX | DT_LEFT | DT_TOP;
// Each spin button is a master of its own with no servant tied to it, so one field does not carry
// into the next. The style does not limit typing to digits, and the template sets no range; both
// are left to the code that uses the dialog.
constexpr ULONG kSpin = WS_VISIBLE | WS_GROUP | WS_TABSTOP | SPBS_MASTER | SPBS_ALLCHARACTERS | SPBS_JUSTDEFAULT;
// Has WS_DISABLED where kSpin has WS_TABSTOP: the field is drawn but takes no input, and Tab
// passes it by. The labels of these fields add WS_DISABLED too, so enabling a field means changing
// both rows.
constexpr ULONG kIdleSpin = WS_VISIBLE | WS_GROUP | WS_DISABLED | SPBS_MASTER | SPBS_ALLCHARACTERS | SPBS_JUSTDEFAULT;
// ES_AUTOSCROLL lets the text run on past the visible width. The field is 8 units high against 12
// for the spin button beside it, so it sits at y 26 instead of 24, which leaves 2 units below it
// and 2 above.
constexpr ULONG kEntry = WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOSCROLL | ES_MARGIN;
// Without WS_GROUP a button belongs to the group opened by the last control before it that has the
// style. In the Options dialog no control has it, so check boxes and buttons form one group for
// the arrow keys.
constexpr ULONG kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// Enter presses the default button, so a template should have just one: Change in Edit, OK in
// About and Save in the other two.
constexpr ULONG kDefaultButton = kButton | BS_DEFAULT;
// The box flips its own check mark when clicked, so a dialog procedure need only set the state at
// the start and read it at the end.
constexpr ULONG kCheckBox = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;

// Event edit dialog.
constexpr DialogControl kEditControls[] = {
    // class         style                 text                   id                       x    y   cx  cy
    {WC_STATIC,      kGroupBox,            "Deadline",            -1,                       9, 110, 186, 60},
    {WC_STATIC,      kText,                "Hour",                -1,                      17, 153,  20,  8},
    {WC_STATIC,      kText,                "Minute",              -1,                      77, 153,  29,  8},
    {WC_STATIC,      kText,                "Second",              -1,                     137, 153,  31,  8},
    {WC_SPINBUTTON,  kSpin,                "",                    edit::kHour,             19, 141,  48, 12},
    {WC_SPINBUTTON,  kSpin,                "",                    edit::kMinute,           79, 141,  48, 12},
    {WC_SPINBUTTON,  kSpin,                "",                    edit::kSecond,          139, 141,  48, 12},
    {WC_STATIC,      kText,                "Day",                 -1,                      17, 130,  20,  8},
    {WC_STATIC,      kText,                "Month",               -1,                      77, 130,  29,  8},
    {WC_STATIC,      kText,                "Year",                -1,                     137, 130,  31,  8},
    {WC_SPINBUTTON,  kSpin,                "",                    edit::kDay,              19, 118,  48, 12},
    {WC_SPINBUTTON,  kSpin,                "",                    edit::kMonth,            79, 118,  48, 12},
    {WC_SPINBUTTON,  kSpin,                "",                    edit::kYear,            139, 118,  48, 12},
    {WC_STATIC,      kGroupBox,            "Advance",             -1,                       9,  45, 186, 60},
    {WC_STATIC,      kText,                "Hour",                -1,                      17,  88,  20,  8},
    {WC_STATIC,      kText,                "Minute",              -1,                      77,  88,  29,  8},
    {WC_STATIC,      kText,                "Second",              -1,                     137,  88,  31,  8},
    {WC_SPINBUTTON,  kSpin,                "",                    edit::kAdvanceHours,     19,  76,  48, 12},
    {WC_SPINBUTTON,  kSpin,                "",                    edit::kAdvanceMinutes,   79,  76,  48, 12},
    {WC_SPINBUTTON,  kSpin,                "",                    edit::kAdvanceSeconds,  139,  76,  48, 12},
    {WC_STATIC,      kText,                "Day",                 -1,                      17,  65,  20,  8},
    {WC_STATIC,      kText | WS_DISABLED,  "Month",               -1,                      77,  65,  29,  8},
    {WC_STATIC,      kText | WS_DISABLED,  "Year",                -1,                     137,  65,  31,  8},
    {WC_SPINBUTTON,  kSpin,                "",                    edit::kAdvanceDays,      19,  53,  48, 12},
    {WC_SPINBUTTON,  kIdleSpin,            "",                    edit::kAdvanceMonths,    79,  53,  48, 12},
    {WC_SPINBUTTON,  kIdleSpin,            "",                    edit::kAdvanceYears,    139,  53,  48, 12},
    {WC_ENTRYFIELD,  kEntry,               "",                    edit::kMessage,          11,  26, 128,  8},
    {WC_STATIC,      kText,                "Message to display",  edit::kMessageLabel,      9,  35, 119,  8},
    {WC_SPINBUTTON,  kSpin,                "",                    edit::kSong,            146,  24,  48, 12},
    {WC_STATIC,      kText,                "Sound",               edit::kSongLabel,       146,  35,  29,  8},
    {WC_BUTTON,      kDefaultButton,       "Change",              edit::kChange,            9,   6,  40, 14},
    {WC_BUTTON,      kButton,              "Cancel",              edit::kCancel,           81,   6,  40, 14},
    {WC_BUTTON,      kButton,              "Help",                edit::kHelp,            154,   6,  40, 14},
};

// Options dialog: the reserved byte has no box.
constexpr DialogControl kOptionsControls[] = {
    {WC_BUTTON, kCheckBox,      "Use DOS Version compatibility", options::kDosCompatibility,  10, 100, 135, 10},
    {WC_BUTTON, kCheckBox,      "Backup data file",              options::kBackupDataFile,    10,  85,  87, 10},
    {WC_BUTTON, kCheckBox,      "Autosort on Load",              options::kAutosortOnLoad,    10,  70,  87, 10},
    {WC_BUTTON, kCheckBox,      "Autosort on Save",              options::kAutosortOnSave,    10,  55,  87, 10},
    {WC_BUTTON, kCheckBox,      "Eliminate Expired Events",      options::kEliminateExpired,  10,  40, 117, 10},
    {WC_BUTTON, kCheckBox,      "Enable Sound",                  options::kEnableSound,       10,  25,  87, 10},
    {WC_BUTTON, kDefaultButton, "Save",                          options::kSave,              10,   5,  40, 14},
    {WC_BUTTON, kButton,        "Cancel",                        options::kCancel,            55,   5,  40, 14},
    {WC_BUTTON, kButton,        "Help",                          options::kHelp,             100,   5,  40, 14},
};

// Save confirmation.
constexpr DialogControl kSaveControls[] = {
    {WC_BUTTON, kDefaultButton, "Save", save::kSave, 7, 7, 40, 14},
    {WC_BUTTON, kButton, "Cancel", save::kCancel, 57, 7, 40, 14},
    {WC_BUTTON, kButton, "Help", save::kHelp, 107, 8, 40, 14},
    {WC_STATIC, WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER | DT_TOP, "Save data file?", save::kQuestion, 43, 28, 68, 8},
};

// About. A static's "#n" text names the icon or bitmap resource it shows;
// the icon's size of 0 x 0 means the picture's own size.
constexpr DialogControl kAboutControls[] = {
    {WC_STATIC, WS_VISIBLE | SS_ICON, "#1", -1, 10, 78, 0, 0},
    {WC_STATIC, kText, "TICKWISE v1.0", -1, 35, 90, 65, 8},
    {WC_STATIC, kText, "by", -1, 60, 82, 12, 8},
    {WC_STATIC, kText, "its developers", -1, 36, 74, 63, 8},
    {WC_STATIC, kText, "Never miss a deadline", -1, 15, 66, 102, 8},
    {WC_STATIC, WS_VISIBLE | SS_BITMAP, "#2", -1, 50, 35, 20, 16},
    {WC_BUTTON, kDefaultButton | WS_GROUP, "OK", about::kOk, 45, 4, 40, 14},
};

// The Edit dialog spells out its own style without WS_SAVEBITS, so a change here does not reach
// it.
constexpr ULONG kDialogFrame = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;

// The first number is the one a dialog is loaded by, the second the id its frame window carries;
// About differs, with 0, and the choice of its help entry rests on that. With FS_SCREENALIGN x and
// y count from the screen, without it, as in About, from the parent. Controls have to fit inside
// cx by cy: in Edit the group boxes reach 9 + 186 = 195 of 204 across and 110 + 60 = 170 of 177
// up.
constexpr DialogTemplate kDialogs[] = {
    // resource, frame id, title, style, frame flags, x, y, cx, cy, controls
    {kAboutDialog, 0, "", kDialogFrame | WS_SYNCPAINT, FCF_DLGBORDER, 12, 6, 127, 104, kAboutControls},
    {kEditDialog, kEditDialog, "Edit", WS_VISIBLE | WS_CLIPSIBLINGS | FS_DLGBORDER | FS_SCREENALIGN, FCF_TITLEBAR, 80, 6, 204, 177,
     kEditControls},
    {kOptionsDialog, kOptionsDialog, "Options", kDialogFrame | FS_SCREENALIGN, FCF_TITLEBAR | FCF_SYSMENU, 85, 26, 150, 115,
     kOptionsControls},
    {kSaveDialog, kSaveDialog, "File - Save", kDialogFrame | FS_SCREENALIGN, FCF_TITLEBAR | FCF_SYSMENU, 39, 53, 155, 47,
     kSaveControls},
};

} // namespace

// The span views a constant array that lives as long as the program, so callers may keep it, as
// programResources does. Its length comes from the array, so a new template needs only a new row
// there.
std::span<const platform::DialogTemplate> dialogTemplates()
{
    return kDialogs;
}

} // namespace tw::resources
