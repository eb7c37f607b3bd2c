// SPDX-License-Identifier: MIT
#include "fake_dialog.h"

#include "dialogs/dialogs.h"
#include "platform/desktop.h"
#include "platform/pm_ctl.h"
#include "platform/pm_win.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "resources/program_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace twtest {
namespace {

// Runs a dialog procedure without a screen by building real core windows from the dialog's
// template and giving its controls one common window procedure. The FakeDialog constructor
// installs a recording desktop and creates the windows; init, command and control then send the
// messages a user's actions would cause. The controls and the desktop write what reaches them into
// one static State, which the FakeDialog methods read back. Each constructor resets that State and
// each destructor removes the desktop, so only one FakeDialog can be in use at a time.
constexpr PCSZ kControlClass = "TestControl";
constexpr PCSZ kHelpClass = "TestHelpInstance";

// Controls are keyed by window handle because a window procedure is given nothing else to find its
// data by. Being a std::map, it keeps references to its elements valid while others are added.
struct State {
    std::map<HWND, FakeControl> controls;
    std::vector<std::string> log;
    std::vector<std::pair<HWND, ULONG>> dismissals;
};

State& state()
{
    static State s;
    return s;
}

// Index -1 is QWS_ID, the window's id. A template id of -1 is stored as a USHORT and so appears in
// the log as 65535.
std::string idOf(HWND hwnd)
{
    return std::to_string(WinQueryWindowUShort(hwnd, -1));
}

// Goes through LONG so that negative values read as such: 0xFFFFFFFF is logged as "-1".
std::string number(MPARAM mp)
{
    return std::to_string(static_cast<LONG>(LONGFROMMP(mp)));
}

// Serves every control whatever its kind in the template, so the message alone decides what is
// done. Anything not handled here is still logged by number, and an unexpected message therefore
// shows up in a test's log comparison.
MRESULT controlProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The lookup creates an entry when there is none, so a message that arrives while the window
    // is still being created is answered too.
    FakeControl& c = state().controls[hwnd];
    auto& log = state().log;
    switch (msg) {
    case SPBM_SETARRAY: {
        const char* const* entries = static_cast<const char* const*>(PVOIDFROMMP(mp1));
        // Copies the strings, so the sender's array need not outlive the message. The selection
        // and the window text stay as they are.
        c.entries.assign(entries, entries + LONGFROMMP(mp2));
        log.push_back(idOf(hwnd) + " SPBM_SETARRAY " + number(mp2));
        return MRFROMLONG(TRUE);
    }
    case SPBM_SETCURRENTVALUE:
        // Keeps the index exactly as sent, while the text below is limited to the list. With 12
        // entries, index 20 shows the last one, but shown() gives "?", which reveals the bad
        // index.
        c.current = static_cast<LONG>(LONGFROMMP(mp1));
        log.push_back(idOf(hwnd) + " SPBM_SETCURRENTVALUE " + number(mp1));
        // Like the real control, it shows its nearest entry; the window
        // text is what WinQueryDlgItemText reads of a spin button.
        if (platform::Window* w = platform::findWindow(hwnd); w != nullptr && !c.entries.empty()) {
            const LONG last = static_cast<LONG>(c.entries.size()) - 1;
            // Assigns the text directly, without going through the desktop's textChanged, so a
            // selection adds no "text" line to the log.
            w->text = c.entries[static_cast<std::size_t>(std::clamp<LONG>(*c.current, 0, last))];
        }
        return MRFROMLONG(TRUE);
    case SPBM_QUERYVALUE:
        *static_cast<LONG*>(PVOIDFROMMP(mp1)) = c.reportedIndex.value_or(c.current.value_or(0));
        // The answer is written as a LONG whatever mp2 holds. An index set by the test wins over
        // the one the dialog set, and with neither it is 0.
        log.push_back(idOf(hwnd) + " SPBM_QUERYVALUE " + number(mp2));
        return MRFROMLONG(TRUE);
    case EM_SETTEXTLIMIT:
        c.textLimit = LONGFROMMP(mp1);
        log.push_back(idOf(hwnd) + " EM_SETTEXTLIMIT " + number(mp1));
        return MRFROMLONG(TRUE);
    case BM_SETCHECK:
        c.check = LONGFROMMP(mp1);
        log.push_back(idOf(hwnd) + " BM_SETCHECK " + number(mp1));
        return MRVOID;
    case BM_QUERYCHECK:
        log.push_back(idOf(hwnd) + " BM_QUERYCHECK");
        // As with the spin buttons, a state set by the test stands in for the user's click and
        // wins over the one the dialog set.
        return MRFROMLONG(c.reportedCheck.value_or(c.check));
    default:
        log.push_back(idOf(hwnd) + " message " + std::to_string(msg));
        return MRVOID;
    }
}

MRESULT helpProc(HWND, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == HM_DISPLAY_HELP)
        state().log.push_back("help " + number(mp1) + " " + number(mp2));
    return MRVOID;
}

// A desktop that shows nothing: it records dismissals and text changes and
// refuses everything else.
class RecordingDesktop final : public platform::DesktopDriver {
public:
    ULONG messageBox(const platform::MessageBoxRequest&) override { return MBID_ERROR; }
    void createFrame(HWND, ULONG, ULONG) override {}
    void attachClient(HWND, HWND) override {}
    BOOL showWindow(HWND, BOOL) override { return FALSE; }
    void destroyPeer(HWND) override {}
    void textChanged(HWND hwnd) override
    {
        // The log line shows the text as it stands after the change. A handle that belongs to no
        // window is skipped.
        if (platform::Window* w = platform::findWindow(hwnd))
            state().log.push_back(idOf(hwnd) + " text " + w->text);
    }
    BOOL waitForMessages() override { return FALSE; }
    void wakeUp() override {}
    BOOL invalidateRect(HWND, const RECTL*, BOOL) override { return FALSE; }
    HPS beginPaint(HWND, RECTL*) override { return NULLHANDLE; }
    BOOL endPaint(HPS) override { return FALSE; }
    HPS getPS(HWND) override { return NULLHANDLE; }
    BOOL releasePS(HPS) override { return FALSE; }
    BOOL queryFontMetrics(HPS, LONG, FONTMETRICS*) override { return FALSE; }
    BOOL erase(HPS) override { return FALSE; }
    BOOL setCharColor(HPS, LONG) override { return FALSE; }
    LONG charStringAt(HPS, const POINTL*, LONG, PCSZ) override { return 0; }
    BOOL move(HPS, const POINTL*) override { return FALSE; }
    LONG box(HPS, LONG, const POINTL*) override { return 0; }
    ULONG dialogBox(HWND, HWND, PFNWP, HMODULE, ULONG, void*) override { return DID_ERROR; }
    BOOL dismissDialog(HWND dialog, ULONG result) override
    {
        // Only records the result and destroys nothing, so a test can still read the controls or
        // send another command. The handle is kept so that dismissals can be told apart by dialog.
        state().dismissals.emplace_back(dialog, result);
        state().log.push_back("dismiss " + std::to_string(result));
        return TRUE;
    }
    BOOL setFocus(HWND) override { return FALSE; }
    HWND queryFocus() override { return NULLHANDLE; }
    BOOL enableWindow(HWND, BOOL) override { return FALSE; }
    HWND createHelpInstance(HAB, HELPINIT*) override { return NULLHANDLE; }
    BOOL destroyHelpInstance(HWND) override { return FALSE; }
    BOOL associateHelpInstance(HWND, HWND) override { return FALSE; }
};

RecordingDesktop& recordingDesktop()
{
    // Static because the platform layer holds a pointer to it across many calls; it outlives every
    // FakeDialog.
    static RecordingDesktop desktop;
    return desktop;
}

} // namespace

std::string FakeControl::shown() const
{
    // Looks at the index the dialog set, not at a test's pick. An index that is unset, negative or
    // past the end gives "?" instead of reading outside the list.
    if (!current || *current < 0 || static_cast<std::size_t>(*current) >= entries.size())
        return "?";
    return entries[static_cast<std::size_t>(*current)];
}

FakeDialog::FakeDialog(ULONG templateId, PFNWP procedure)
{
    // The desktop and the resources must be in place before the template is looked up and windows
    // are created. The State is cleared here too, ahead of the first window.
    platform::installDesktopDriver(&recordingDesktop());
    platform::setModuleResources(&tw::resources::programResources());
    state() = State{};
    tw::setDialogHelpInstance(NULLHANDLE);

    const platform::DialogTemplate* t = platform::findDialog(templateId);
    if (t == nullptr) {
        // ADD_FAILURE marks the test as failed but lets it run on, so the object stays without
        // windows.
        ADD_FAILURE() << "no dialog template " << templateId;
        return;
    }
    // The template id is part of the class name, so dialogs with different procedures do not share
    // a window class.
    const std::string dialogClass = "TestDialog" + std::to_string(templateId);
    WinRegisterClass(NULLHANDLE, dialogClass.c_str(), procedure, 0, 0);
    WinRegisterClass(NULLHANDLE, kControlClass, controlProc, 0, 0);
    WinRegisterClass(NULLHANDLE, kHelpClass, helpProc, 0, 0);
    dialog_ = platform::createWindow(HWND_DESKTOP, dialogClass.c_str(), t->title, t->style & ~WS_VISIBLE,
                                     NULLHANDLE, t->frameId);
    for (const platform::DialogControl& c : t->controls) {
        const ULONG id = static_cast<USHORT>(c.id);
        HWND hwnd = platform::createWindow(dialog_, kControlClass, c.text, c.style & ~WS_VISIBLE, dialog_, id);
        // Replaces whatever an early message may have left, so each control starts empty.
        state().controls[hwnd] = FakeControl{};
        if (c.id != -1)
            items_[id] = hwnd;
    }
}

FakeDialog::~FakeDialog()
{
    // The dialog code must drop the help handle before its window is destroyed. The desktop goes
    // last because destroying windows may still call it.
    tw::setDialogHelpInstance(NULLHANDLE);
    if (help_ != NULLHANDLE)
        WinDestroyWindow(help_);
    if (dialog_ != NULLHANDLE)
        WinDestroyWindow(dialog_);
    platform::installDesktopDriver(nullptr);
}

MRESULT FakeDialog::send(ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // WinSendMsg returns only after the procedure has handled the message, so its effects can be
    // checked on the next line.
    return WinSendMsg(dialog_, msg, mp1, mp2);
}

MRESULT FakeDialog::init(void* createParams)
{
    return send(WM_INITDLG, MPFROMHWND(NULLHANDLE), MPFROMP(createParams));
}

MRESULT FakeDialog::command(USHORT id)
{
    return send(WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
}

MRESULT FakeDialog::control(USHORT id, USHORT notification)
{
    // The id is in the low half of mp1 and the notification in the high half, as WM_CONTROL
    // defines them. An id missing from the template is sent with a null handle.
    return send(WM_CONTROL, MPFROM2SHORT(id, notification), MPFROMHWND(items_.count(id) ? items_[id] : 0));
}

FakeControl& FakeDialog::item(ULONG id)
{
    auto it = items_.find(id);
    if (it == items_.end()) {
        ADD_FAILURE() << "the template has no control " << id;
        // Returned so that the caller has something to refer to after the failure is recorded. It
        // is shared, so values written to it remain for the next missing id.
        static FakeControl none;
        return none;
    }
    return state().controls[it->second];
}

void FakeDialog::pick(ULONG id, LONG index)
{
    FakeControl& c = item(id);
    // Imitates the user on both sides: the index answers SPBM_QUERYVALUE and the text matches the
    // entry. The dialog's own selection is left alone, so shown() does not follow a pick.
    c.reportedIndex = index;
    if (index >= 0 && static_cast<std::size_t>(index) < c.entries.size())
        setText(id, c.entries[static_cast<std::size_t>(index)]);
    else
        ADD_FAILURE() << "control " << id << " has no entry " << index;
}

void FakeDialog::setText(ULONG id, const std::string& text)
{
    // Writes past the control's limit and the log, as typing would not be a message from the
    // dialog. An unknown id is ignored here.
    if (platform::Window* w = platform::findWindow(WinWindowFromID(dialog_, id)))
        w->text = text;
}

std::string FakeDialog::text(ULONG id) const
{
    platform::Window* w = platform::findWindow(WinWindowFromID(dialog_, id));
    return w ? w->text : std::string("<no control>");
}

const std::vector<std::string>& FakeDialog::log() const
{
    return state().log;
}

void FakeDialog::clearLog()
{
    // Leaves the dismissals in place, so they still count from the construction of the dialog.
    state().log.clear();
}

std::vector<ULONG> FakeDialog::dismissals() const
{
    std::vector<ULONG> out;
    for (const auto& [hwnd, result] : state().dismissals)
        if (hwnd == dialog_)
            out.push_back(result);
    return out;
}

void FakeDialog::giveHelpInstance()
{
    // The window is made on the first call and reused later. The constructor starts without a help
    // instance, so a test that expects "help" lines has to call this first.
    if (help_ == NULLHANDLE)
        help_ = platform::createWindow(HWND_DESKTOP, kHelpClass, "", 0, NULLHANDLE, 0);
    tw::setDialogHelpInstance(help_);
}

} // namespace twtest
