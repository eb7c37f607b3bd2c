// SPDX-License-Identifier: MIT
#include "test_dialogs.h"

#include "platform/pm_ctl.h"
#include "platform/pm_win.h"

#include <array>
#include <string>
#include <utility>

namespace twtest {
namespace {

using platform::DialogControl;
using platform::DialogTemplate;
using platform::PictureResource;

// Builds what the dialog tests run on: templates made of control lists, two generated pictures,
// and a dialog procedure that logs its messages. testResources ties the templates and pictures
// into one table on its first call. recordingProc appends each message to the list behind
// seenMessages, then tries the answer set by respondWith, and falls back to WinDefDlgProc. That
// list and that answer last as long as the process, so call resetRecording to start from an empty
// log and no answer.
constexpr ULONG kText = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT | DT_TOP;
constexpr ULONG kSpinStyle = WS_VISIBLE | WS_GROUP | WS_TABSTOP | SPBS_MASTER | SPBS_ALLCHARACTERS;
constexpr ULONG kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// The group box spans y 60 to 115 and encloses the label, spin buttons, entry field and check
// boxes; the push buttons, y 5 to 19, stay outside it.
const std::array formControls = {
    DialogControl{WC_STATIC, WS_VISIBLE | SS_GROUPBOX, "Group", kGroup, 5, 60, 190, 55},
    DialogControl{WC_STATIC, kText, "Label", kLabel, 10, 95, 40, 8},
    DialogControl{WC_SPINBUTTON, kSpinStyle, "", kSpin, 10, 80, 48, 12},
    DialogControl{WC_SPINBUTTON, kSpinStyle | WS_DISABLED, "", kDisabledSpin, 60, 80, 48, 12},
    DialogControl{WC_ENTRYFIELD, WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL, "", kEntry, 115, 82, 75, 8},
    DialogControl{WC_BUTTON, WS_VISIBLE | BS_AUTOCHECKBOX, "Plain box", kPlainCheck, 10, 65, 80, 10},
    DialogControl{WC_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, "Tab box", kCheck, 100, 65, 80, 10},
    DialogControl{WC_BUTTON, kPush | BS_DEFAULT, "~OK", kOk, 10, 5, 40, 14},
    DialogControl{WC_BUTTON, kPush, "Cancel", kCancel, 60, 5, 40, 14},
    DialogControl{WC_BUTTON, kPush | WS_DISABLED, "Help", kHelp, 110, 5, 40, 14},
};

// The texts "#1" and "#2" match the numbers 1 and 2 that testResources gives the icon and the
// bitmap, so change them together.
const std::array pictureControls = {
    DialogControl{WC_STATIC, WS_VISIBLE | SS_ICON, "#1", kIcon, 10, 78, 0, 0},
    DialogControl{WC_STATIC, WS_VISIBLE | SS_BITMAP, "#2", kBitmap, 50, 35, 20, 16},
    DialogControl{WC_STATIC, kText, "Pictures & text", 63, 35, 90, 65, 8},
    DialogControl{WC_BUTTON, kPush | WS_GROUP | BS_DEFAULT, "OK", DID_OK, 45, 4, 40, 14},
};

const std::array titleOnlyControls = {
    DialogControl{WC_ENTRYFIELD, WS_VISIBLE | WS_TABSTOP | ES_MARGIN, "", kEntry, 10, 30, 80, 8},
    DialogControl{WC_BUTTON, kPush, "Cancel", kCancel, 10, 5, 40, 14},
};

const std::array dialogs = {
    DialogTemplate{kFormDialog, 100, "Form", WS_VISIBLE | FS_DLGBORDER | FS_SCREENALIGN,
                   FCF_TITLEBAR | FCF_SYSMENU, 20, 30, 200, 120, formControls},
    DialogTemplate{kPictureDialog, 0, "", WS_VISIBLE | FS_DLGBORDER, FCF_DLGBORDER, 12, 6, 127, 104,
                   pictureControls},
    DialogTemplate{kTitleOnlyDialog, 300, "Title only", WS_VISIBLE | FS_DLGBORDER, FCF_TITLEBAR, 10, 10, 100, 50,
                   titleOnlyControls},
};

// Sixteen entries, to match the sixteen digits that Picture can write in a row.
constexpr std::uint32_t kPalette[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                        0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                        0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// A picture of diagonal colour bands, with a round mask for the icon.
struct Picture {
    // The strings own the text and the two pointer lists below point into them, so a copied
    // Picture would still point at the original's text.
    std::vector<std::string> rowText;
    std::vector<std::string> maskText;
    std::vector<const char*> rows;
    std::vector<const char*> mask;

    Picture(int width, int height, bool masked)
    {
        for (int y = 0; y < height; ++y) {
            std::string row, m;
            for (int x = 0; x < width; ++x) {
                // Bands are four pixels wide along x + y: sums 0 to 3 give '0', and the far corner
                // of the 32 x 32 icon, 62 / 4 = 15, gives 'F'.
                row += "0123456789ABCDEF"[((x + y) / 4) % 16];
                // Doubled coordinates keep the centre between pixels in whole numbers. At width
                // 32, x = 0 gives -31 and x = 16 gives 1; the corner's 961 + 961 exceeds 1024 and
                // is left blank.
                const int dx = 2 * x - width + 1, dy = 2 * y - height + 1;
                m += dx * dx + dy * dy <= width * height ? '.' : ' ';
            }
            rowText.push_back(row);
            maskText.push_back(m);
        }
        // Pointers are taken only once all strings are in place, because a growing vector moves
        // its strings and can invalidate c_str().
        for (const auto& r : rowText)
            rows.push_back(r.c_str());
        for (const auto& r : maskText)
            mask.push_back(r.c_str());
        if (!masked)
            mask.clear();
    }
};

} // namespace

const platform::ModuleResources& testResources()
{
    // The tables below take raw pointers into these pictures, so both must be static to outlive
    // the call.
    static const Picture icon(32, 32, true);
    static const Picture bitmap(kBitmapWidth, kBitmapHeight, false);
    static const std::array icons = {PictureResource{1, 32, 32, kPalette, icon.rows.data(), icon.mask.data()}};
    static const std::array bitmaps = {
        PictureResource{2, kBitmapWidth, kBitmapHeight, kPalette, bitmap.rows.data(), nullptr}};
    static const platform::ModuleResources resources{{}, {}, dialogs, icons, bitmaps, {}, {}};
    return resources;
}

namespace {

Respond& respond()
{
    static Respond r;
    return r;
}

} // namespace

std::vector<Seen>& seenMessages()
{
    static std::vector<Seen> seen;
    return seen;
}

void respondWith(Respond r)
{
    respond() = std::move(r);
}

void resetRecording()
{
    seenMessages().clear();
    respond() = nullptr;
}

MRESULT recordingProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Logged before anything handles it, so the order stays that of arrival even if the answer or
    // the default procedure sends further messages.
    seenMessages().push_back(Seen{msg, mp1, mp2});
    if (respond()) {
        // This tests whether there is a value, not what it is: an answer of 0 still keeps the
        // message from WinDefDlgProc.
        if (std::optional<MRESULT> answer = respond()(dialog, msg, mp1, mp2))
            return *answer;
    }
    return WinDefDlgProc(dialog, msg, mp1, mp2);
}

} // namespace twtest
