// SPDX-License-Identifier: MIT
// What the four dialogs share and what the two small ones do: the Help
// buttons, commands that are not theirs, and the default handling of
// everything else.
#include "fake_dialog.h"

#include "dialogs/dialogs.h"
#include "events/event.h"
#include "events/options.h"
#include "platform/pm_win.h"
#include "platform/window.h"
#include "resources/dialog_ids.h"
#include "support/recorder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using twtest::FakeDialog;
namespace ids = tw::resources;

// The name only labels failures. The template and the procedure must belong together, since the
// fake builds the controls from the one and runs the other on them.
struct DialogUnderTest {
    const char* name;
    ULONG templateId;
    PFNWP procedure;
};

constexpr DialogUnderTest kEdit{"edit", tw::kEditDialog, tw::EDITDLGPROC};
constexpr DialogUnderTest kOptions{"options", tw::kOptionsDialog, tw::OPTIONSDLGPROC};
// Here kSave is the whole dialog; the buttons of that name are written ids::save::kSave and
// ids::options::kSave.
constexpr DialogUnderTest kSave{"save", tw::kSaveDialog, tw::FILEDLGPROC};
constexpr DialogUnderTest kAbout{"about", tw::kAboutDialog, tw::ABOUTDLGPROC};

// Opens the dialog as WinDlgBox would, with creation data where it takes
// some.
struct OpenDialog {
    // The clock is pinned before the event is made, which is why the event is an optional filled
    // in the body: a plain member would be constructed before setClock runs. The dialog gets
    // pointers to this object's own members, so they must stay in place while it is open.
    explicit OpenDialog(const DialogUnderTest& d) : dialog(d.templateId, d.procedure)
    {
        twtest::setClock(1996, 3, 7, 12, 0, 0);
        event.emplace();
        void* data = d.templateId == tw::kEditDialog      ? static_cast<void*>(&*event)
                     : d.templateId == tw::kOptionsDialog ? static_cast<void*>(&options)
                                                          : nullptr;
        dialog.init(data);
        // Drops what the opening itself recorded, so that a test's log holds only the steps it
        // causes.
        dialog.clearLog();
    }
    FakeDialog dialog;
    std::optional<tw::Event> event;
    tw::Options options;
};

TEST(DialogCommandsTest, EachCommandEndsTheDialogOrNot)
{
    struct Case {
        const char* why;
        DialogUnderTest dialog;
        USHORT id;
        std::vector<std::string> log; // what happens, "dismiss N" among it
    };
    // The same ids mean different things to different dialogs: DID_CANCEL ends About with 1 but
    // does nothing to Save, which listens to its own two button ids. An empty log means more than
    // staying open: no control was touched and no help was asked for either.
    const Case cases[] = {
        {"save: Save is 1", kSave, ids::save::kSave, {"dismiss 1"}},
        {"save: Cancel is 0", kSave, ids::save::kCancel, {"dismiss 0"}},
        {"save: Enter's DID_OK is not Save", kSave, DID_OK, {}},
        {"save: Esc's DID_CANCEL leaves it open", kSave, DID_CANCEL, {}},
        {"save: an id of another dialog", kSave, ids::options::kSave, {}},
        {"about: OK", kAbout, DID_OK, {"dismiss 1"}},
        {"about: Esc", kAbout, DID_CANCEL, {"dismiss 1"}},
        {"about: any id at all", kAbout, 4711, {"dismiss 1"}},
        {"about: id 0", kAbout, 0, {"dismiss 1"}},
        {"edit: an unknown id gets no default handling", kEdit, 4711, {}},
        {"options: an unknown id gets no default handling", kOptions, 771, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        OpenDialog open(c.dialog);
        EXPECT_EQ(LONGFROMMR(open.dialog.command(c.id)), 0u);
        EXPECT_EQ(open.dialog.log(), c.log);
    }
}

TEST(DialogCommandsTest, HelpButtonsAskForTheirPanelsOnlyWithAHelpInstance)
{
    const struct {
        DialogUnderTest dialog;
        USHORT id;
        std::string request;
    } cases[] = {
        {kEdit, ids::edit::kHelp, "help 3200 0"},
        {kOptions, ids::options::kHelp, "help 3300 0"},
        {kSave, ids::save::kHelp, "help 3140 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog.name);
        {
            // The inner scope destroys this dialog before the next one opens, so the two runs
            // share no window and no log.
            OpenDialog open(c.dialog);
            EXPECT_EQ(LONGFROMMR(open.dialog.command(c.id)), 0u);
            EXPECT_TRUE(open.dialog.log().empty()) << "no help instance: nothing happens";
        }
        OpenDialog open(c.dialog);
        // The help instance arrives after the opening, so the dialog has to look for it when the
        // button is pressed.
        open.dialog.giveHelpInstance();
        open.dialog.command(c.id);
        EXPECT_EQ(open.dialog.log(), std::vector<std::string>{c.request}) << "and the dialog stays open";
    }
}

// The close box sends WM_CLOSE, which the default procedure turns into
// DID_CANCEL; each dialog then answers it as its own.
TEST(DialogCommandsTest, OtherMessagesGetTheDefaultHandling)
{
    // These follow from how each dialog takes DID_CANCEL: Edit and Options end with 0, About ends
    // with 1, and Save ignores it, so its close box does nothing.
    const struct {
        DialogUnderTest dialog;
        std::vector<std::string> log;
    } cases[] = {
        {kEdit, {"dismiss 0"}},
        {kOptions, {"dismiss 0"}},
        {kSave, {}},
        {kAbout, {"dismiss 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog.name);
        OpenDialog open(c.dialog);
        open.dialog.send(WM_CLOSE, MPVOID, MPVOID);
        EXPECT_TRUE(open.dialog.log().empty()) << "nothing before the queued command runs";
        // WM_CLOSE only queues the command, so the queue has to be run before the dialog can
        // answer it.
        platform::dispatchWaitingMessages();
        EXPECT_EQ(open.dialog.log(), c.log);
    }
}

TEST(DialogCommandsTest, UnknownControlNotificationsAreIgnored)
{
    // Both notifications go to all four dialogs, so most of them hear from a control they do not
    // have. Each must answer 0 and leave its controls alone.
    for (const DialogUnderTest& d : {kEdit, kOptions, kSave, kAbout}) {
        SCOPED_TRACE(d.name);
        OpenDialog open(d);
        EXPECT_EQ(LONGFROMMR(open.dialog.control(ids::options::kDosCompatibility, 1)), 0u);
        EXPECT_EQ(LONGFROMMR(open.dialog.control(ids::edit::kDay, 0x020F)), 0u);
        EXPECT_TRUE(open.dialog.log().empty());
    }
}

} // namespace
