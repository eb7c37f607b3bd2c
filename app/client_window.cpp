// SPDX-License-Identifier: MIT
#include "client_window.h"

#include "list_view.h"
#include "run_mode.h"

#include "resources/program_resources.h"

#include "events/check_pass.h"
#include "files/data_file.h"
#include "files/options_file.h"
#include "files/recovery_file.h"
#include "files/message_boxes.h"

#include "dialogs/dialogs.h"

#include "platform/pm_ctl.h"
#include "platform/pm_dos.h"
#include "platform/pm_gpi.h"
#include "platform/pm_help.h"
#include "platform/pm_win.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace tw {
namespace {

// The path a variable names, or the default name after a warning box.
std::string pathFromEnvironment(HWND owner, const char* variable, const char* defaultName)
{
    if (const char* value = std::getenv(variable))
        return value;
    const std::string text = formatText("Error retrieving %s from environmant...Using .\\%s", variable, defaultName);
    showMessage(owner, kCaption, text);
    return defaultName;
}

// Edit mode's part of the window's creation: the autosort, the system
// menu's About item, the font metrics and the scroll bar.
void prepareEditMode(HWND hwnd)
{
    MainState& state = mainState();
    if (state.options.autosortOnLoad && state.events.sortByDeadline())
        state.unsavedChanges = true;

    HWND frame = WinQueryWindow(hwnd, QW_PARENT);
    HWND sysMenu = WinWindowFromID(frame, FID_SYSMENU);
    const USHORT topId = SHORT1FROMMR(WinSendMsg(sysMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(0), MPVOID));
    MENUITEM top{};
    WinSendMsg(sysMenu, MM_QUERYITEM, MPFROM2SHORT(topId, TRUE), MPFROMP(&top));
    MENUITEM separator{MIT_END, MIS_SEPARATOR, 0, 0, NULLHANDLE, 0};
    WinSendMsg(top.hwndSubMenu, MM_INSERTITEM, MPFROMP(&separator), MPFROMP(""));
    MENUITEM about{MIT_END, MIS_TEXT, 0, resources::kCmdAbout, NULLHANDLE, 0};
    WinSendMsg(top.hwndSubMenu, MM_INSERTITEM, MPFROMP(&about), MPFROMP("~About"));

    ListViewState& view = listView();
    HPS hps = WinGetPS(hwnd);
    FONTMETRICS metrics{};
    GpiQueryFontMetrics(hps, sizeof metrics, &metrics);
    view.columnUnit = static_cast<std::uint16_t>(metrics.lEmInc);
    view.lineHeight = static_cast<std::uint16_t>(metrics.lMaxBaselineExt);
    view.descender = static_cast<std::uint16_t>(metrics.lMaxDescender);
    WinReleasePS(hps);

    view.selectionY = -1;
    view.pointerY = -1;
    view.verticalScrollBar = WinWindowFromID(frame, FID_VERTSCROLL);
    view.horizontalScrollBar = WinWindowFromID(frame, FID_HORZSCROLL);
    view.scrollLimit = setScrollRange(view.topLine, view.clientHeight, view.lineHeight, state.events.count());
}

// After a resize, or when the list was emptied or read anew: the scroll
// range of the count and the client, and the top line kept within it, so
// that what the list holds, or gets next, is on screen.
void fitViewToList()
{
    ListViewState& view = listView();
    view.scrollLimit = setScrollRange(view.topLine, view.clientHeight, view.lineHeight, mainState().events.count());
    if (view.topLine > view.scrollLimit)
        view.topLine = view.scrollLimit;
}

MRESULT onSize(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    ListViewState& view = listView();
    // In check mode the view is never set up or shown.
    if (runMode() == RunMode::Edit) {
        view.selectionY = -1;
        view.clientWidth = SHORT1FROMMP(mp2);
        view.clientHeight = SHORT2FROMMP(mp2);
        fitViewToList();
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A question box; true when the user chose OK.
bool askToGoOn(HWND owner, const std::string& question)
{
    return WinMessageBox(HWND_DESKTOP, owner, question.c_str(), kCaption, 0, MB_OKCANCEL | MB_ICONQUESTION) ==
           MBID_OK;
}

// Asks before a command throws away unsaved changes; true to go on.
bool mayDiscardChanges(HWND owner)
{
    return !mainState().unsavedChanges || askToGoOn(owner, "WARNING:  Changes have not been saved!");
}

// Asks, before the save's lock is taken, whether a save may drop the
// lines of the file that the last read did not reach. True to save.
bool mayDropUnreadLines(HWND owner)
{
    const MainState& state = mainState();
    return state.readStoppedAtLine == 0 ||
           askToGoOn(owner, formatText("WARNING:  Reading %s stopped at line %d.  Saving drops that line and every "
                                       "line after it.  Save anyway?",
                                       state.dataPath.c_str(), state.readStoppedAtLine));
}

// Reads the data file into the list, noting how far the read got, once a
// save of it that was interrupted has been finished. Check mode shows only
// the due events, so it keeps only those.
void readEvents(HWND owner)
{
    MainState& state = mainState();
    finishInterruptedDataFileSave(owner, kCaption, state.dataPath);
    DataFileRead read;
    state.events = readDataFile(owner, kCaption, state.dataPath, state.options, &read,
                                runMode() == RunMode::Check ? isDue : nullptr);
    state.readStoppedAtLine = read.stoppedAtLine;
    state.dataFileIdentity = read.identity;
}

// Offers the edits kept when the program was last told to end with them
// unsaved. OK makes them the list, with the unsaved-changes flag set, and
// keeps them until they are saved or discarded; Cancel removes them.
void offerKeptEdits(HWND hwnd)
{
    MainState& state = mainState();
    const std::string kept = keptEditsOf(state.dataPath);
    if (kept.empty())
        return;
    if (!askToGoOn(hwnd, formatText("WARNING:  TickWise ended without saving changes to %s.  They were kept in %s.  "
                                    "Load them?",
                                    state.dataPath.c_str(), kept.c_str()))) {
        forgetKeptEdits(state.dataPath);
        return;
    }
    // Kept with their songs, whatever the data file's format.
    Options format = state.options;
    format.dosCompatibility = 0;
    state.events.freeAll();
    state.events = readDataFile(hwnd, kCaption, kept, format);
    state.unsavedChanges = true;
}

// True when the user confirmed the dialog; a dialog that could not be
// shown at all (DID_ERROR) confirms nothing.
bool confirmed(ULONG result)
{
    return result != 0 && result != DID_ERROR;
}

ULONG editEvent(HWND owner, Event& event)
{
    const ULONG result = WinDlgBox(HWND_DESKTOP, owner, EDITDLGPROC, NULLHANDLE, kEditDialog, &event);
    return confirmed(result) ? result : 0;
}

void invalidateAll(HWND hwnd)
{
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

// Saves the list after the save dialog, asking first whatever the file
// makes necessary.
// The boxes of a save that failed before anything was written: the write
// error, then the summary. Shown even when memory has run out, as far as a
// box can be.
void tellSaveFailed(HWND hwnd)
{
    const std::string& path = mainState().dataPath;
    try {
        showMessage(hwnd, kCaption, formatText("Error: unable to write data file %s", path.c_str()));
    } catch (const std::bad_alloc&) {
        WinMessageBox(HWND_DESKTOP, hwnd, "Error: unable to write data file", kCaption, 0,
                      MB_OK | MB_ICONEXCLAMATION);
    }
    WinMessageBox(HWND_DESKTOP, hwnd, "Error:  Unable to save data file", kCaption, 0, MB_OK | MB_ICONEXCLAMATION);
}

MRESULT onSave(HWND hwnd)
{
    MainState& state = mainState();
    if (!mayDropUnreadLines(hwnd))
        return MRVOID;
    // Asked while the save waits with its lock let go: a file written
    // by somebody else since it was read, or one whose status cannot be
    // taken, is replaced only on the user's word.
    DataFileSave save;
    save.expected = state.dataFileIdentity;
    save.mayReplace = [&] {
        return askToGoOn(hwnd, formatText("WARNING:  %s has changed since it was read.  Saving replaces those "
                                          "changes.  Save anyway?",
                                          state.dataPath.c_str()));
    };
    save.prepare = [&] {
        if (state.options.autosortOnSave) {
            state.events.sortByDeadline();
            invalidateAll(hwnd);
        }
    };
    const int status = saveDataFile(hwnd, kCaption, state.dataPath, state.events, state.options, &save);
    state.dataFileIdentity = save.expected;
    if (status == 1)
        showMessage(hwnd, kCaption, "Error:  Unable to save data file");
    else if (status == 0) {
        state.readStoppedAtLine = 0;
        discardUnsavedChanges(); // they are in the data file now
    }
    return MRVOID;
}

MRESULT onCommand(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    MainState& state = mainState();
    ListViewState& view = listView();
    const USHORT command = SHORT1FROMMP(mp1);
    // A click with no pointer movement after a command acts at the
    // selected line's position.
    if (command != resources::kCmdReload)
        view.pointerY = view.selectionY;
    switch (command) {
    case resources::kCmdClear:
        if (!mayDiscardChanges(hwnd))
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        view.selectionY = -1;
        state.events.freeAll();
        state.readStoppedAtLine = 0; // nothing of the file is meant to be kept
        fitViewToList();
        invalidateAll(hwnd);
        discardUnsavedChanges();
        return MRVOID;
    case resources::kCmdReload:
        view.selectionY = -1; // even when the question is cancelled
        if (!mayDiscardChanges(hwnd))
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        state.events.freeAll();
        readEvents(hwnd);
        fitViewToList();
        invalidateAll(hwnd);
        discardUnsavedChanges();
        return MRVOID;
    case resources::kCmdSave: {
        DosBeep(523, 100);
        const ULONG answer = WinDlgBox(HWND_DESKTOP, hwnd, FILEDLGPROC, NULLHANDLE, kSaveDialog, nullptr);
        if (answer == DID_ERROR) {
            // The dialog could not be made (memory ran out): nothing saved.
            tellSaveFailed(hwnd);
            return MRVOID;
        }
        if (!confirmed(answer))
            return MRVOID;
        try {
            return onSave(hwnd);
        } catch (const std::bad_alloc&) {
            // Out of memory on the way: the data file is as it was.
            tellSaveFailed(hwnd);
            return MRVOID;
        }
    }
    case resources::kCmdDelete: {
        if (view.selectionY < 0) {
            showMessage(hwnd, kCaption, "Please select data to delete by clicking on the line before selecting delete");
            return MRVOID;
        }
        const std::int32_t i = lineAt(view.selectionY).index;
        state.events.removeAt(i);
        state.unsavedChanges = true;
        if (view.topLine > 0)
            --view.topLine;
        view.scrollLimit = setScrollRange(view.topLine, view.clientHeight, view.lineHeight, state.events.count());
        if (i >= state.events.count())
            view.selectionY = -1;
        invalidateAll(hwnd);
        return MRVOID;
    }
    case resources::kCmdAddAfter: {
        const std::int32_t i = view.selectionY >= 0 ? lineAt(view.selectionY).index : state.events.count() - 1;
        Event* event = state.events.insertAfter(i);
        if (event == nullptr) // the selected line shows no event
            return MRVOID;
        state.eventBeingAdded = i + 1;
        const ULONG added = editEvent(hwnd, *event);
        state.eventBeingAdded = -1;
        if (added != 0) {
            view.scrollLimit =
                setScrollRange(view.topLine, view.clientHeight, view.lineHeight, state.events.count());
            invalidateAll(hwnd);
            state.unsavedChanges = true;
        } else {
            state.events.removeAt(i + 1);
        }
        return MRVOID;
    }
    case resources::kCmdChange: {
        if (view.selectionY < 0) {
            showMessage(hwnd, kCaption, "Please select data to edit by clicking on the line before selecting edit");
            return MRVOID;
        }
        const LineHit hit = lineAt(view.selectionY);
        if (hit.index < 0 || hit.index >= state.events.count())
            return MRVOID;
        if (editEvent(hwnd, state.events.at(hit.index)) != 0) {
            WinInvalidateRect(hwnd, &hit.rect, FALSE);
            state.unsavedChanges = true;
        }
        return MRVOID;
    }
    case resources::kCmdOptions:
        try {
            if (confirmed(WinDlgBox(HWND_DESKTOP, hwnd, OPTIONSDLGPROC, NULLHANDLE, kOptionsDialog, &state.options)) &&
                (writeOptionsFile(hwnd, kCaption, state.iniPath, state.options) & 0xFFFF) != 0)
                showMessage(hwnd, kCaption, "Error:  Unable to save options to initialization file");
        } catch (const std::bad_alloc&) {
            WinMessageBox(HWND_DESKTOP, hwnd, "Error:  Unable to save options to initialization file", kCaption, 0,
                          MB_OK | MB_ICONEXCLAMATION);
        }
        return MRVOID;
    case resources::kCmdHelp:
        if (helpInstance() != NULLHANDLE)
            WinSendMsg(helpInstance(), HM_DISPLAY_HELP, MPFROMLONG(2000), MPFROMSHORT(HM_RESOURCEID));
        return MRVOID;
    case resources::kCmdAbout:
        WinDlgBox(HWND_DESKTOP, hwnd, ABOUTDLGPROC, NULLHANDLE, kAboutDialog, nullptr);
        return MRVOID;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// A click acts where it happened: its own position is the pointer's, even
// when a command has since put the selection's position there.
void takeClickPosition(MPARAM mp1)
{
    listView().pointerY = static_cast<std::int16_t>(SHORT2FROMMP(mp1));
}

MRESULT onButton1Down(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    ListViewState& view = listView();
    takeClickPosition(mp1);
    const LineHit hit = lineAt(view.pointerY);
    if (hit.index < mainState().events.count()) {
        WinInvalidateRect(hwnd, &hit.rect, FALSE);
        const LineHit previous = lineAt(view.selectionY);
        WinInvalidateRect(hwnd, &previous.rect, FALSE);
        view.selectionY = view.pointerY;
    } else {
        DosBeep(523, 100);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT onButton1DoubleClick(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    MainState& state = mainState();
    takeClickPosition(mp1);
    const LineHit hit = lineAt(listView().pointerY);
    if (hit.index >= state.events.count()) {
        DosBeep(523, 100);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    if (editEvent(hwnd, state.events.at(hit.index)) != 0) {
        WinInvalidateRect(hwnd, &hit.rect, FALSE);
        state.unsavedChanges = true;
    }
    return MRVOID;
}

// Up and Down move the box a line, Enter runs Change and Delete runs
// Delete on the boxed line, as a list's keys do; the list keeps every other
// key. TRUE for a key it took.
MRESULT onChar(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    const USHORT flags = SHORT1FROMMP(mp1);
    if ((flags & (KC_VIRTUALKEY | KC_KEYUP | KC_SHIFT | KC_CTRL | KC_ALT)) != KC_VIRTUALKEY)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (SHORT2FROMMP(mp2)) {
    case VK_UP:
        moveSelection(hwnd, mainState().events.count(), -1);
        return MRFROMLONG(TRUE);
    case VK_DOWN:
        moveSelection(hwnd, mainState().events.count(), 1);
        return MRFROMLONG(TRUE);
    case VK_NEWLINE:
    case VK_ENTER:
        onCommand(hwnd, WM_COMMAND, MPFROMSHORT(resources::kCmdChange), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return MRFROMLONG(TRUE);
    case VK_DELETE:
        onCommand(hwnd, WM_COMMAND, MPFROMSHORT(resources::kCmdDelete), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return MRFROMLONG(TRUE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT onCreate(HWND hwnd)
{
    MainState& state = mainState();
    state.unsavedChanges = false;
    state.iniPath = pathFromEnvironment(hwnd, "TICKWISE_INI", "tickwise.ini");
    state.dataPath = pathFromEnvironment(hwnd, "TICKWISE_DAT", "tickwise.dat");
    if (runMode() == RunMode::Watch)
        return MRVOID;
    readOptionsFile(state.iniPath, state.options);
    readEvents(hwnd);
    if (runMode() == RunMode::Check) {
        runCheckPass(hwnd, state.events, state.options);
        return MRVOID;
    }
    offerKeptEdits(hwnd);
    prepareEditMode(hwnd);
    return MRVOID;
}

MRESULT onDestroy()
{
    MainState& state = mainState();
    state.events.freeAll();
    state.iniPath.clear();
    state.iniPath.shrink_to_fit();
    state.dataPath.clear();
    state.dataPath.shrink_to_fit();
    return MRVOID;
}

} // namespace

MainState& mainState()
{
    static MainState state;
    return state;
}

void discardUnsavedChanges()
{
    MainState& state = mainState();
    state.unsavedChanges = false;
    forgetKeptEdits(state.dataPath);
}

void keepUnsavedChangesForNextStart()
{
    MainState& state = mainState();
    if (!state.unsavedChanges)
        return;
    std::string keptAt;
    // An event whose Edit dialog is still open is not the user's yet.
    if (keepUnsavedEdits(state.dataPath, state.events, keptAt, state.eventBeingAdded))
        std::fprintf(stderr, "tickwise: unsaved changes kept in %s for the next start\n", keptAt.c_str());
    state.unsavedChanges = false;
}

MRESULT CLIENTWNDPROC(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg & 0xFFFF) {
    case WM_CREATE:
        return onCreate(hwnd);
    case WM_DESTROY:
        return onDestroy();
    case WM_SIZE:
        return onSize(hwnd, msg, mp1, mp2);
    case WM_COMMAND:
        return onCommand(hwnd, msg, mp1, mp2);
    case WM_PAINT:
        paintList(hwnd, mainState().events);
        return MRVOID;
    case WM_VSCROLL:
        scrollList(hwnd, mp2);
        return MRVOID;
    case WM_HSCROLL:
        return MRVOID;
    case WM_MOUSEMOVE:
        listView().pointerY = static_cast<std::int16_t>(SHORT2FROMMP(mp1));
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
        return onButton1Down(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DBLCLK:
        return onButton1DoubleClick(hwnd, msg, mp1, mp2);
    case WM_CHAR:
        return onChar(hwnd, msg, mp1, mp2);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace tw
