#include "client_window.h"

#include "list_view.h"
#include "run_mode.h"

#include "resources/program_resources.h"

#include "events/check_pass.h"
#include "files/data_file.h"
#include "files/options_file.h"
#include "files/safe_file.h"

#include "platform/pm_ctl.h"
#include "platform/pm_gpi.h"
#include "platform/pm_help.h"
#include "platform/pm_win.h"

#include <cstdlib>

namespace tw {
namespace {

// The path a variable names, or the default name after a warning box.
std::string pathFromEnvironment(HWND owner, const char* variable, const char* defaultName)
{
    if (const char* value = std::getenv(variable))
        return value;
    const std::string text = formatText("Error retrieving %s from environmant...Using .\\%s", variable, defaultName);
    WinMessageBox(HWND_DESKTOP, owner, text.c_str(), kCaption, 0, MB_OK | MB_ICONEXCLAMATION);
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

MRESULT onSize(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    ListViewState& view = listView();
    // In check mode the view is never set up or shown.
    if (runMode() == RunMode::Edit) {
        view.selectionY = -1;
        view.clientWidth = SHORT1FROMMP(mp2);
        view.clientHeight = SHORT2FROMMP(mp2);
        view.scrollLimit = setScrollRange(view.topLine, view.clientHeight, view.lineHeight, mainState().events.count());
        if (view.topLine > view.scrollLimit)
            view.topLine = view.scrollLimit;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT onCommand(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    const USHORT command = SHORT1FROMMP(mp1);
    ListViewState& view = listView();
    if (command != resources::kCmdReload)
        view.pointerY = view.selectionY;
    switch (command) {
    case resources::kCmdHelp:
        if (helpInstance() != NULLHANDLE)
            WinSendMsg(helpInstance(), HM_DISPLAY_HELP, MPFROMLONG(2000), MPFROMSHORT(HM_RESOURCEID));
        return MRVOID;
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
    readOptionsFile(state.iniPath, state.options);
    state.events = readDataFile(hwnd, kCaption, state.dataPath, state.options);
    if (runMode() == RunMode::Check) {
        runCheckPass(hwnd, state.events, state.options);
        return MRVOID;
    }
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
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace tw
