// SPDX-License-Identifier: MIT
// The four dialog templates, control by control, and the pictures the
// About dialog names.
#include "dialogs/dialogs.h"
#include "platform/pm_ctl.h"
#include "platform/resources.h"
#include "resources/program_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr ULONG V = WS_VISIBLE;
constexpr ULONG kText = V | WS_GROUP | SS_TEXT | DT_LEFT | DT_TOP;
constexpr ULONG kGroup = V | WS_GROUP | SS_GROUPBOX | DT_LEFT | DT_TOP;
constexpr ULONG kSpin = V | WS_GROUP | WS_TABSTOP | SPBS_MASTER | SPBS_ALLCHARACTERS | SPBS_JUSTDEFAULT;
constexpr ULONG kPush = V | WS_TABSTOP | BS_PUSHBUTTON;
constexpr ULONG kCheck = V | WS_TABSTOP | BS_AUTOCHECKBOX;

struct Row {
    std::string className;
    ULONG style;
    std::string text;
    SHORT id;
    SHORT x, y, cx, cy;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r)
{
    return out << "{" << r.className << ", 0x" << std::hex << r.style << std::dec << ", \"" << r.text << "\", "
               << r.id << ", " << r.x << ", " << r.y << ", " << r.cx << ", " << r.cy << "}";
}

struct Expected {
    ULONG resource;
    USHORT frameId;
    std::string title;
    ULONG style;
    ULONG frameFlags;
    SHORT x, y, cx, cy;
    std::vector<Row> controls;
};

const std::vector<Expected>& expectedTemplates()
{
    static const std::vector<Expected> templates = {
        {256, 0, "", V | WS_CLIPSIBLINGS | WS_SAVEBITS | WS_SYNCPAINT | FS_DLGBORDER, FCF_DLGBORDER, 12, 6, 127, 104,
         {
             {WC_STATIC, V | SS_ICON, "#1", -1, 10, 78, 0, 0},
             {WC_STATIC, kText, "TICKWISE v1.0", -1, 35, 90, 65, 8},
             {WC_STATIC, kText, "by", -1, 60, 82, 12, 8},
             {WC_STATIC, kText, "its developers", -1, 36, 74, 63, 8},
             {WC_STATIC, kText, "Never miss a deadline", -1, 15, 66, 102, 8},
             {WC_STATIC, V | SS_BITMAP, "#2", -1, 50, 35, 20, 16},
             {WC_BUTTON, kPush | BS_DEFAULT | WS_GROUP, "OK", 1, 45, 4, 40, 14},
         }},
        {512, 512, "Edit", V | WS_CLIPSIBLINGS | FS_DLGBORDER | FS_SCREENALIGN, FCF_TITLEBAR, 80, 6, 204, 177,
         {
             {WC_STATIC, kGroup, "Deadline", -1, 9, 110, 186, 60},
             {WC_STATIC, kText, "Hour", -1, 17, 153, 20, 8},
             {WC_STATIC, kText, "Minute", -1, 77, 153, 29, 8},
             {WC_STATIC, kText, "Second", -1, 137, 153, 31, 8},
             {WC_SPINBUTTON, kSpin, "", 516, 19, 141, 48, 12},
             {WC_SPINBUTTON, kSpin, "", 517, 79, 141, 48, 12},
             {WC_SPINBUTTON, kSpin, "", 518, 139, 141, 48, 12},
             {WC_STATIC, kText, "Day", -1, 17, 130, 20, 8},
             {WC_STATIC, kText, "Month", -1, 77, 130, 29, 8},
             {WC_STATIC, kText, "Year", -1, 137, 130, 31, 8},
             {WC_SPINBUTTON, kSpin, "", 513, 19, 118, 48, 12},
             {WC_SPINBUTTON, kSpin, "", 514, 79, 118, 48, 12},
             {WC_SPINBUTTON, kSpin, "", 515, 139, 118, 48, 12},
             {WC_STATIC, kGroup, "Advance", -1, 9, 45, 186, 60},
             {WC_STATIC, kText, "Hour", -1, 17, 88, 20, 8},
             {WC_STATIC, kText, "Minute", -1, 77, 88, 29, 8},
             {WC_STATIC, kText, "Second", -1, 137, 88, 31, 8},
             {WC_SPINBUTTON, kSpin, "", 532, 19, 76, 48, 12},
             {WC_SPINBUTTON, kSpin, "", 533, 79, 76, 48, 12},
             {WC_SPINBUTTON, kSpin, "", 534, 139, 76, 48, 12},
             {WC_STATIC, kText, "Day", -1, 17, 65, 20, 8},
             {WC_STATIC, kText | WS_DISABLED, "Month", -1, 77, 65, 29, 8},
             {WC_STATIC, kText | WS_DISABLED, "Year", -1, 137, 65, 31, 8},
             {WC_SPINBUTTON, kSpin, "", 529, 19, 53, 48, 12},
             {WC_SPINBUTTON, (kSpin | WS_DISABLED) & ~WS_TABSTOP, "", 530, 79, 53, 48, 12},
             {WC_SPINBUTTON, (kSpin | WS_DISABLED) & ~WS_TABSTOP, "", 531, 139, 53, 48, 12},
             {WC_ENTRYFIELD, V | WS_TABSTOP | ES_LEFT | ES_AUTOSCROLL | ES_MARGIN, "", 544, 11, 26, 128, 8},
             {WC_STATIC, kText, "Message to display", 128, 9, 35, 119, 8},
             {WC_SPINBUTTON, kSpin, "", 560, 146, 24, 48, 12},
             {WC_STATIC, kText, "Sound", 130, 146, 35, 29, 8},
             {WC_BUTTON, kPush | BS_DEFAULT, "Change", 592, 9, 6, 40, 14},
             {WC_BUTTON, kPush, "Cancel", 608, 81, 6, 40, 14},
             {WC_BUTTON, kPush, "Help", 624, 154, 6, 40, 14},
         }},
        {768, 768, "Options", V | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_SCREENALIGN,
         FCF_TITLEBAR | FCF_SYSMENU, 85, 26, 150, 115,
         {
             {WC_BUTTON, kCheck, "Use DOS Version compatibility", 775, 10, 100, 135, 10},
             {WC_BUTTON, kCheck, "Backup data file", 774, 10, 85, 87, 10},
             {WC_BUTTON, kCheck, "Autosort on Load", 769, 10, 70, 87, 10},
             {WC_BUTTON, kCheck, "Autosort on Save", 770, 10, 55, 87, 10},
             {WC_BUTTON, kCheck, "Eliminate Expired Events", 772, 10, 40, 117, 10},
             {WC_BUTTON, kCheck, "Enable Sound", 773, 10, 25, 87, 10},
             {WC_BUTTON, kPush | BS_DEFAULT, "Save", 784, 10, 5, 40, 14},
             {WC_BUTTON, kPush, "Cancel", 800, 55, 5, 40, 14},
             {WC_BUTTON, kPush, "Help", 816, 100, 5, 40, 14},
         }},
        {1024, 1024, "File - Save", V | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_SCREENALIGN,
         FCF_TITLEBAR | FCF_SYSMENU, 39, 53, 155, 47,
         {
             {WC_BUTTON, kPush | BS_DEFAULT, "Save", 1040, 7, 7, 40, 14},
             {WC_BUTTON, kPush, "Cancel", 1056, 57, 7, 40, 14},
             {WC_BUTTON, kPush, "Help", 1072, 107, 8, 40, 14},
             {WC_STATIC, V | WS_GROUP | SS_TEXT | DT_CENTER | DT_TOP, "Save data file?", 1025, 43, 28, 68, 8},
         }},
    };
    return templates;
}

TEST(DialogTemplatesTest, EachTemplateMatchesItsTable)
{
    platform::setModuleResources(&tw::resources::programResources());
    EXPECT_EQ(tw::resources::dialogTemplates().size(), expectedTemplates().size());
    for (const Expected& e : expectedTemplates()) {
        SCOPED_TRACE("template " + std::to_string(e.resource));
        const platform::DialogTemplate* t = platform::findDialog(e.resource);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->frameId, e.frameId);
        EXPECT_EQ(std::string(t->title), e.title);
        EXPECT_EQ(t->style, e.style);
        EXPECT_EQ(t->frameFlags, e.frameFlags);
        EXPECT_EQ((std::vector<SHORT>{t->x, t->y, t->cx, t->cy}), (std::vector<SHORT>{e.x, e.y, e.cx, e.cy}));
        ASSERT_EQ(t->controls.size(), e.controls.size());
        for (std::size_t i = 0; i < e.controls.size(); ++i) {
            const platform::DialogControl& c = t->controls[i];
            EXPECT_EQ((Row{c.className, c.style, c.text, c.id, c.x, c.y, c.cx, c.cy}), e.controls[i])
                << "control #" << i + 1;
        }
    }
}

TEST(DialogTemplatesTest, AboutNamesPicturesThatExist)
{
    platform::setModuleResources(&tw::resources::programResources());
    ASSERT_NE(platform::findIcon(1), nullptr);
    ASSERT_NE(platform::findBitmap(2), nullptr);
    EXPECT_EQ(platform::findIcon(1)->width, 32);
    EXPECT_EQ(platform::findBitmap(2)->width, 64);
}

} // namespace
