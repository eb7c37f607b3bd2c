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

constexpr platform::HelpTableEntry kHelpTableEntries[] = {
    {2, kHelpSubtable, 64},
    {80, kHelpSubtable, 80},
};

constexpr platform::HelpTable kHelpTables[] = {{kHelpTable, kHelpTableEntries}};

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
