// SPDX-License-Identifier: MIT
#include "program_resources.h"

#include "platform/pm_ctl.h"

namespace tw::resources {
namespace {

using platform::MenuItemTemplate;

constexpr MenuItemTemplate kFileItems[] = {
    {"~Clear", kCmdClear, MIS_TEXT, 0, {}},
    {"~Reload", kCmdReload, MIS_TEXT, 0, {}},
    {"~Save", kCmdSave, MIS_TEXT, 0, {}},
    {nullptr, -1, MIS_SEPARATOR, MIA_DISABLED, {}},
    {"~About", kCmdAbout, MIS_TEXT, 0, {}},
};

constexpr MenuItemTemplate kEditItems[] = {
    {"~Delete", kCmdDelete, MIS_TEXT, 0, {}},
    {"~Add After\t^A", kCmdAddAfter, MIS_TEXT, 0, {}},
    {"~Change\t^E", kCmdChange, MIS_TEXT, 0, {}},
};

constexpr MenuItemTemplate kMenuBar[] = {
    {"~File", kMenuFile, MIS_TEXT | MIS_SUBMENU, 0, kFileItems},
    {"~Edit", kMenuEdit, MIS_TEXT | MIS_SUBMENU, 0, kEditItems},
    {"~Options", kCmdOptions, MIS_TEXT, 0, {}},
    {"~Help", kCmdHelp, MIS_BUTTONSEPARATOR, 0, {}},
};

constexpr platform::MenuTemplate kMenus[] = {{kMainWindowResources, kMenuBar}};

constexpr platform::AccelEntry kAccelerators[] = {
    {AF_VIRTUALKEY | AF_SHIFT, VK_F3, kCmdSave},
    {AF_CHAR | AF_CONTROL, 'A', kCmdAddAfter},
    {AF_CHAR | AF_CONTROL, 'E', kCmdChange},
};

constexpr platform::AccelTable kAccelTables[] = {{kMainWindowResources, kAccelerators}};

const platform::PictureResource kIcons[] = {
    {kMainWindowResources, 32, 32, kPalette16, kClockIconRows, kClockIconMask},
};

const platform::PictureResource kBitmaps[] = {
    {kAboutBitmap, 64, 64, kPalette16, kCalendarBitmapRows, nullptr},
};

// The help table names windows 2 and 80, ids that none of TickWise's
// windows carries (its frame is 1, its dialogs 0, 512, 768 and 1024), so
// every window is served by the entry that the layer picks for a window
// without one:
// - The main window takes the first entry (window 2). F1 on its menu bar,
//   with a pull-down open or an item highlighted, shows the panel that the
//   subtable gives that menu bar item (File 16, Edit 32, Options 48, Help
//   64); F1 in the system menu, or with no menu bar item highlighted, shows
//   the entry's extended help (64).
// - The Edit, Options and save confirmation dialogs have Help buttons, so
//   F1 presses them and each shows the panel its dialog procedure asks for.
// - The About box, which has no Help button, takes the entry for window
//   80, the About command's id, whose extended help is the About panel.
constexpr USHORT kMainWindowHelp = 2;

constexpr platform::HelpTableEntry kHelpTableEntries[] = {
    {kMainWindowHelp, kHelpSubtable, 64},
    {kCmdAbout, kHelpSubtable, 80},
};

constexpr platform::HelpTable kHelpTables[] = {{kHelpTable, kHelpTableEntries, kCmdAbout}};

constexpr platform::HelpSubtableEntry kHelpSubtableEntries[] = {
    {kMenuFile, 16},
    {kMenuEdit, 32},
    {kCmdOptions, 48},
    {kCmdHelp, 64},
};

constexpr platform::HelpSubtable kHelpSubtables[] = {{kHelpSubtable, kHelpSubtableEntries}};

} // namespace

const platform::ModuleResources& programResources()
{
    static const platform::ModuleResources resources{
        kMenus, kAccelTables, dialogTemplates(), kIcons, kBitmaps, kHelpTables, kHelpSubtables,
    };
    return resources;
}

} // namespace tw::resources
