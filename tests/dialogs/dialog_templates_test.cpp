// SPDX-License-Identifier: MIT
// The dialog templates by the rules every dialog keeps: unique ids, each
// field's label above it in its group, the tab stops in reading order,
// every control inside its dialog, one default button, the ids the dialog
// procedures ask for present once. The Edit template is also compared
// whole with data/dialogs/edit_template.txt, which pins what no rule can:
// each position, size, text and style the user sees.
#include "platform/pm_ctl.h"
#include "platform/resources.h"
#include "resources/dialog_ids.h"
#include "resources/program_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::DialogControl;
using platform::DialogTemplate;
namespace ids = tw::resources;

// The first test compares the length of this list with the number of templates in the program, so
// a new dialog has to be added here, and is then held to the rules too.
constexpr ULONG kTemplates[] = {ids::kAboutDialog, ids::kEditDialog, ids::kOptionsDialog, ids::kSaveDialog};

// Registers the program's resources on each call, so a test that uses it needs no other test run
// before it. A missing id throws, which fails the running test and lets callers use the result
// without a null check.
const DialogTemplate& dialogTemplate(ULONG id)
{
    platform::setModuleResources(&tw::resources::programResources());
    const DialogTemplate* t = platform::findDialog(id);
    if (t == nullptr)
        throw std::runtime_error("no template " + std::to_string(id));
    return *t;
}

bool isClass(const DialogControl& c, PCSZ className)
{
    return std::string_view(c.className) == className;
}

// The low six bits of a static control's style hold its kind as a number and the bits above them
// hold text flags, so the kind is read through the mask. A static without text cannot label
// anything.
bool isTextStatic(const DialogControl& c)
{
    return isClass(c, WC_STATIC) && (c.style & 0x3F) == SS_TEXT && *c.text != '\0';
}

bool isGroupBox(const DialogControl& c)
{
    return isClass(c, WC_STATIC) && (c.style & 0x3F) == SS_GROUPBOX;
}

// A spin button or an entry field: it shows no text of its own to name it.
bool isField(const DialogControl& c)
{
    return isClass(c, WC_SPINBUTTON) || isClass(c, WC_ENTRYFIELD);
}

// Tab passes over hidden and disabled controls, so the style bit alone does not make a stop.
bool isTabStop(const DialogControl& c)
{
    return (c.style & WS_TABSTOP) && (c.style & WS_VISIBLE) && !(c.style & WS_DISABLED);
}

// Both comparisons are strict, so controls that only touch do not overlap: for one from 10 to 30
// and one starting at 30, the test 30 < 30 is false.
bool overlapsAcross(const DialogControl& a, const DialogControl& b)
{
    return a.x < b.x + b.cx && b.x < a.x + a.cx;
}

// y is a control's lower edge and grows upwards, so y + cy is its top. The tab order check takes
// two controls whose heights overlap as standing on one row.
bool overlapsUpDown(const DialogControl& a, const DialogControl& b)
{
    return a.y < b.y + b.cy && b.y < a.y + a.cy;
}

std::string describe(const DialogControl& c)
{
    return std::string(c.text) + " (id " + std::to_string(c.id) + " at " + std::to_string(c.x) + "," +
           std::to_string(c.y) + ")";
}

// The field's label as a reader takes it: the nearest text above it whose
// columns overlap the field's. It may reach down to the field's middle.
const DialogControl* labelAbove(const DialogTemplate& t, const DialogControl& field)
{
    const DialogControl* label = nullptr;
    // Both sides are doubled to keep the field's middle in whole numbers: a field at y 10 with
    // height 11 has its middle at 15.5, so a text at 15 fails (30 < 31) and one at 16 passes (32).
    // Of the texts that pass, the lowest is the nearest; on a tie the earlier in the template
    // wins.
    for (const DialogControl& c : t.controls)
        if (isTextStatic(c) && overlapsAcross(c, field) && 2 * c.y >= 2 * field.y + field.cy &&
            (label == nullptr || c.y < label->y))
            label = &c;
    return label;
}

// The smallest group box around the middle of `c`; null for none.
const DialogControl* groupOf(const DialogTemplate& t, const DialogControl& c)
{
    const DialogControl* group = nullptr;
    for (const DialogControl& g : t.controls) {
        // Doubled again to avoid halves: x 20 and width 15 put the middle at 55, between the
        // doubled edges 20 and 120 of a box from 10 to 60.
        const bool around = 2 * c.x + c.cx > 2 * g.x && 2 * c.x + c.cx < 2 * (g.x + g.cx) &&
                            2 * c.y + c.cy > 2 * g.y && 2 * c.y + c.cy < 2 * (g.y + g.cy);
        // A group box lies around its own middle, hence the test against `c` itself. Of nested
        // boxes the one with the smaller area wins.
        if (&g != &c && isGroupBox(g) && around && (group == nullptr || g.cx * g.cy < group->cx * group->cy))
            group = &g;
    }
    return group;
}

TEST(DialogTemplatesTest, EveryDialogKeepsTheRules)
{
    EXPECT_EQ(tw::resources::dialogTemplates().size(), std::size(kTemplates));
    for (ULONG id : kTemplates) {
        SCOPED_TRACE("template " + std::to_string(id));
        const DialogTemplate& t = dialogTemplate(id);
        std::set<SHORT> seen;
        int defaults = 0;
        const DialogControl* previousStop = nullptr;
        for (std::size_t i = 0; i < t.controls.size(); ++i) {
            const DialogControl& c = t.controls[i];
            SCOPED_TRACE(describe(c));
            // -1 marks a control without an id and may be repeated. It is tested first so that it
            // never enters the set; for other ids, insert gives false when the id was already
            // there.
            EXPECT_TRUE(c.id == -1 || seen.insert(c.id).second) << "an id given twice";
            EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.x + c.cx <= t.cx && c.y + c.cy <= t.cy)
                << "outside its dialog of " << t.cx << " x " << t.cy;
            if (isClass(c, WC_BUTTON) && (c.style & BS_DEFAULT))
                ++defaults;
            if (isClass(c, WC_BUTTON)) {
                EXPECT_STRNE(c.text, "") << "a button shows its own name";
            }
            // Tab goes row by row from the top, and from left to right
            // along a row.
            if (isTabStop(c) && previousStop != nullptr) {
                // Heights that overlap make one row, where the later stop must lie further right.
                // Otherwise its top must not rise above the lower edge of the stop before: with
                // that edge at 40, a control at y 20 of height 12 reaches 32 and passes.
                if (overlapsUpDown(c, *previousStop)) {
                    EXPECT_GT(c.x, previousStop->x) << "after " << describe(*previousStop) << " on its row";
                } else {
                    EXPECT_LE(c.y + c.cy, previousStop->y) << "after " << describe(*previousStop) << ", above it";
                }
            }
            if (isTabStop(c))
                previousStop = &c;
            // Controls the user works with never cover one another.
            for (std::size_t k = 0; k < i; ++k) {
                const DialogControl& other = t.controls[k];
                // Statics are left out because a group box surrounds the fields it groups and so
                // overlaps them.
                if (!isClass(c, WC_STATIC) && !isClass(other, WC_STATIC)) {
                    EXPECT_FALSE(overlapsAcross(c, other) && overlapsUpDown(c, other)) << "covers " << describe(other);
                }
            }
        }
        EXPECT_EQ(defaults, 1) << "Enter presses one default button";
        EXPECT_NE(previousStop, nullptr) << "the keyboard reaches the dialog";
    }
}

TEST(DialogTemplatesTest, EachFieldHasItsLabelAboveItInItsGroup)
{
    // Every field of every dialog is labelled; the Edit dialog's by these.
    const struct {
        USHORT id;
        const char* label;
        const char* group; // the group box around both, or "" for none
    } edit[] = {
        {ids::edit::kHour, "Hour", "Deadline"},
        {ids::edit::kMinute, "Minute", "Deadline"},
        {ids::edit::kSecond, "Second", "Deadline"},
        {ids::edit::kDay, "Day", "Deadline"},
        {ids::edit::kMonth, "Month", "Deadline"},
        {ids::edit::kYear, "Year", "Deadline"},
        {ids::edit::kAdvanceHours, "Hour", "Advance"},
        {ids::edit::kAdvanceMinutes, "Minute", "Advance"},
        {ids::edit::kAdvanceSeconds, "Second", "Advance"},
        {ids::edit::kAdvanceDays, "Day", "Advance"},
        {ids::edit::kAdvanceMonths, "Month", "Advance"},
        {ids::edit::kAdvanceYears, "Year", "Advance"},
        {ids::edit::kMessage, "Message to display", ""},
        {ids::edit::kSong, "Sound", ""},
    };
    std::size_t fields = 0;
    for (ULONG id : kTemplates) {
        const DialogTemplate& t = dialogTemplate(id);
        for (const DialogControl& c : t.controls) {
            if (!isField(c))
                continue;
            SCOPED_TRACE("template " + std::to_string(id) + ", field " + std::to_string(c.id));
            ++fields;
            const DialogControl* label = labelAbove(t, c);
            ASSERT_NE(label, nullptr) << "no label";
            // Compares the boxes by address. Two null results also agree, which is the case of a
            // field and a label outside any group.
            EXPECT_EQ(groupOf(t, *label), groupOf(t, c)) << describe(*label) << " labels across a group's edge";
            if (id != ids::kEditDialog)
                continue;
            bool listed = false;
            for (const auto& e : edit) {
                if (e.id != c.id)
                    continue;
                listed = true;
                EXPECT_STREQ(label->text, e.label);
                const DialogControl* group = groupOf(t, c);
                EXPECT_STREQ(group != nullptr ? group->text : "", e.group);
            }
            EXPECT_TRUE(listed) << "a field of the Edit dialog not in the table";
        }
    }
    // The count covers the fields of all four dialogs, so it fails when a row of the table has
    // lost its field, and also when another dialog gains one.
    EXPECT_EQ(fields, std::size(edit)) << "the Edit dialog's are the only fields";
}

// Each id a dialog procedure asks for names exactly one control of its
// template, and every control with an id is one the program knows.
TEST(DialogTemplatesTest, TheDialogsIdsNameTheirControls)
{
    using namespace tw::resources;
    const struct {
        ULONG dialog;
        std::vector<USHORT> ids;
    } cases[] = {
        {kAboutDialog, {about::kOk}},
        {kEditDialog,
         {edit::kHour, edit::kMinute, edit::kSecond, edit::kDay, edit::kMonth, edit::kYear, edit::kAdvanceHours,
          edit::kAdvanceMinutes, edit::kAdvanceSeconds, edit::kAdvanceDays, edit::kAdvanceMonths,
          edit::kAdvanceYears, edit::kMessage, edit::kMessageLabel, edit::kSong, edit::kSongLabel, edit::kChange,
          edit::kCancel, edit::kHelp}},
        {kOptionsDialog,
         {options::kDosCompatibility, options::kBackupDataFile, options::kAutosortOnLoad, options::kAutosortOnSave,
          options::kEliminateExpired, options::kEnableSound, options::kSave, options::kCancel, options::kHelp}},
        {kSaveDialog, {save::kSave, save::kCancel, save::kHelp, save::kQuestion}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("template " + std::to_string(c.dialog));
        // A multiset keeps both copies of an id used twice, so the comparison fails on a duplicate
        // as well as on a missing or unknown id; a set would hide the duplicate.
        std::multiset<SHORT> inTemplate;
        for (const DialogControl& control : dialogTemplate(c.dialog).controls)
            if (control.id != -1)
                inTemplate.insert(control.id);
        const std::multiset<SHORT> known(c.ids.begin(), c.ids.end());
        EXPECT_EQ(inTemplate, known);
    }
}

// ------------------------------------------------------------ golden file

struct Flag {
    ULONG bits;
    const char* name;
};

// The names of the flags set in `style`, each with a space before it; bits
// that no name covers stay as a hexadecimal number, so nothing is lost.
std::string flagNames(ULONG style, std::initializer_list<Flag> flags)
{
    std::string out;
    for (const Flag& f : flags) {
        // A flag of value 0 would match any style, so it is passed over. The bits of a named flag
        // are cleared: style 0x5 with a lone flag A of 0x1 gives " A 0x4". A flag of several bits
        // must therefore be listed before one that shares a bit with it.
        if (f.bits != 0 && (style & f.bits) == f.bits) {
            out += std::string(" ") + f.name;
            style &= ~f.bits;
        }
    }
    if (style != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " 0x%lx", static_cast<unsigned long>(style));
        out += hex;
    }
    return out;
}

// A control's kind: the value of its style's low bits, by name.
std::string kindName(ULONG kind, std::initializer_list<Flag> kinds)
{
    // A kind is a number, not a set of bits, so the whole value must match. 0 can be a kind here,
    // though flagNames skips it.
    for (const Flag& k : kinds)
        if (k.bits == kind)
            return std::string(" ") + k.name;
    return " kind " + std::to_string(kind);
}

const std::initializer_list<Flag> kWindowStyles = {
    {WS_VISIBLE, "WS_VISIBLE"}, {WS_DISABLED, "WS_DISABLED"}, {WS_CLIPCHILDREN, "WS_CLIPCHILDREN"},
    {WS_CLIPSIBLINGS, "WS_CLIPSIBLINGS"}, {WS_SAVEBITS, "WS_SAVEBITS"}, {WS_SYNCPAINT, "WS_SYNCPAINT"},
    {WS_GROUP, "WS_GROUP"}, {WS_TABSTOP, "WS_TABSTOP"},
};

// Splits the style in two: the upper 16 bits are window styles, named alike for any class, while
// the lower 16 are read by the control's class, since the same bit means different things in
// different classes.
std::string controlStyle(const DialogControl& c)
{
    const ULONG own = c.style & 0xFFFF;
    std::string out = flagNames(c.style & 0xFFFF0000, kWindowStyles);
    // The kind takes the low six bits and the flags get the remaining ones, so no bit is named
    // twice and none is lost.
    if (isClass(c, WC_STATIC))
        return out + kindName(own & 0x3F, {{SS_TEXT, "SS_TEXT"}, {SS_GROUPBOX, "SS_GROUPBOX"}, {SS_ICON, "SS_ICON"},
                                           {SS_BITMAP, "SS_BITMAP"}}) +
               flagNames(own & ~0x3Fu, {{DT_CENTER, "DT_CENTER"}, {DT_RIGHT, "DT_RIGHT"}, {DT_VCENTER, "DT_VCENTER"},
                                        {DT_BOTTOM, "DT_BOTTOM"}, {DT_WORDBREAK, "DT_WORDBREAK"}});
    if (isClass(c, WC_BUTTON))
        return out + kindName(own & 0x0F, {{BS_PUSHBUTTON, "BS_PUSHBUTTON"}, {BS_AUTOCHECKBOX, "BS_AUTOCHECKBOX"}}) +
               flagNames(own & ~0x0Fu, {{BS_DEFAULT, "BS_DEFAULT"}, {BS_HELP, "BS_HELP"}});
    if (isClass(c, WC_ENTRYFIELD))
        return out + flagNames(own, {{ES_CENTER, "ES_CENTER"}, {ES_RIGHT, "ES_RIGHT"}, {ES_AUTOSCROLL, "ES_AUTOSCROLL"},
                                     {ES_MARGIN, "ES_MARGIN"}, {ES_READONLY, "ES_READONLY"}});
    if (isClass(c, WC_SPINBUTTON))
        return out + flagNames(own, {{SPBS_MASTER, "SPBS_MASTER"}, {SPBS_NUMERICONLY, "SPBS_NUMERICONLY"},
                                     {SPBS_READONLY, "SPBS_READONLY"}});
    // For a class with no table, the empty list leaves the lower bits as one hexadecimal number.
    return out + flagNames(own, {});
}

std::string className(const DialogControl& c)
{
    for (PCSZ name : {WC_STATIC, WC_BUTTON, WC_ENTRYFIELD, WC_SPINBUTTON})
        if (isClass(c, name))
            return name == WC_STATIC ? "static" : name == WC_BUTTON ? "button" : name == WC_ENTRYFIELD ? "entry" : "spin";
    return c.className;
}

// The template as the golden file writes it: the dialog, then a line for
// each control in template order.
std::vector<std::string> shownTemplate(const DialogTemplate& t)
{
    std::vector<std::string> lines;
    std::ostringstream dialog;
    // The order of the flag lists decides the order of the names, so moving an entry can break the
    // comparison with the golden file though the dialog is unchanged.
    dialog << "dialog " << t.resourceId << " frame " << t.frameId << " \"" << t.title << "\" at " << t.x << " " << t.y
           << " size " << t.cx << " " << t.cy << " |"
           << flagNames(t.style, {{WS_VISIBLE, "WS_VISIBLE"},
                                  {WS_CLIPSIBLINGS, "WS_CLIPSIBLINGS"},
                                  {WS_SAVEBITS, "WS_SAVEBITS"},
                                  {WS_SYNCPAINT, "WS_SYNCPAINT"},
                                  {FS_DLGBORDER, "FS_DLGBORDER"},
                                  {FS_BORDER, "FS_BORDER"},
                                  {FS_SCREENALIGN, "FS_SCREENALIGN"},
                                  {FS_MOUSEALIGN, "FS_MOUSEALIGN"}})
           << " |"
           << flagNames(t.frameFlags, {{FCF_TITLEBAR, "FCF_TITLEBAR"},
                                       {FCF_SYSMENU, "FCF_SYSMENU"},
                                       {FCF_DLGBORDER, "FCF_DLGBORDER"},
                                       {FCF_BORDER, "FCF_BORDER"}});
    lines.push_back(dialog.str());
    for (const DialogControl& c : t.controls) {
        std::ostringstream line;
        line << className(c) << " " << c.id << " \"" << c.text << "\" at " << c.x << " " << c.y << " size " << c.cx
             << " " << c.cy << " |" << controlStyle(c);
        lines.push_back(line.str());
    }
    return lines;
}

TEST(DialogTemplatesTest, EditTemplateMatchesItsGoldenFile)
{
    const std::string path = std::string(TICKWISE_TEST_DATA) + "/dialogs/edit_template.txt";
    std::ifstream file(path);
    ASSERT_TRUE(file) << path;
    std::vector<std::string> expected;
    // Blank lines and lines starting with # are skipped, so the golden file can hold notes.
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != '#')
            expected.push_back(line);
    const std::vector<std::string> shown = shownTemplate(dialogTemplate(ids::kEditDialog));
    for (std::size_t i = 0; i < std::max(shown.size(), expected.size()); ++i)
        EXPECT_EQ(i < shown.size() ? shown[i] : "(none)", i < expected.size() ? expected[i] : "(none)")
            << "line " << i + 1 << " of the template";
}

TEST(DialogTemplatesTest, AboutNamesPicturesThatExist)
{
    // Needed here because this test does not go through dialogTemplate, which registers the
    // resources for the others.
    platform::setModuleResources(&tw::resources::programResources());
    ASSERT_NE(platform::findIcon(1), nullptr);
    ASSERT_NE(platform::findBitmap(2), nullptr);
    EXPECT_EQ(platform::findIcon(1)->width, 32);
    EXPECT_EQ(platform::findBitmap(2)->width, 64);
}

} // namespace
