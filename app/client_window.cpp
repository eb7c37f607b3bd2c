#include "client_window.h"

#include "run_mode.h"

#include "events/check_pass.h"
#include "files/data_file.h"
#include "files/options_file.h"
#include "files/safe_file.h"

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

MRESULT onCreate(HWND hwnd)
{
    MainState& state = mainState();
    state.unsavedChanges = false;
    state.iniPath = pathFromEnvironment(hwnd, "TICKWISE_INI", "tickwise.ini");
    state.dataPath = pathFromEnvironment(hwnd, "TICKWISE_DAT", "tickwise.dat");
    readOptionsFile(state.iniPath, state.options);
    state.events = readDataFile(hwnd, kCaption, state.dataPath, state.options);
    if (runMode() == RunMode::Check)
        runCheckPass(hwnd, state.events, state.options);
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
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace tw
