// SPDX-License-Identifier: MIT
#include "run_mode.h"

#include "calendar_command.h"
#include "client_window.h"
#include "watcher.h"

#include "dialogs/dialogs.h"
#include "resources/program_resources.h"

#include "platform/desktop.h"
#include "platform/end_requests.h"
#include "platform/pm_help.h"
#include "platform/pm_win.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#ifndef TICKWISE_VERSION
// String literals only: --version joins this to its neighbours by literal concatenation, so a
// definition given from the build must carry its own quotes.
#define TICKWISE_VERSION "unknown"
#endif

namespace tw {
namespace {

// Holds the mode in a function-local static and hands out a reference, so start-up and the test
// seam set it by plain assignment. It reads Check until one of them has done so.
RunMode& currentMode()
{
    static RunMode mode = RunMode::Check;
    return mode;
}

// NULLHANDLE stands for "no help" throughout: association with the frame and the teardown both
// test for it, so a failed creation needs no flag of its own.
HWND& currentHelpInstance()
{
    static HWND instance = NULLHANDLE;
    return instance;
}

// Creates the help instance, or tells the user why there is none.
HWND createHelp(HAB hab)
{
    HELPINIT init{};
    init.cb = sizeof(HELPINIT);
    init.ulReturnCode = 0;
    init.pszTutorialName = nullptr;
    init.phtHelpTable = PHELPTABLEFROMID(resources::kHelpTable);
    init.hmodHelpTableModule = NULLHANDLE;
    init.hmodAccelActionBarModule = NULLHANDLE;
    init.idAccelTable = 0;
    init.idActionBar = 0;
    // Writable arrays rather than literals, because the structure's string fields are plain char
    // pointers; static, so the pointers stay good after this function returns.
    static char title[] = "TickWise Help Window";
    static char library[] = "TICKWISE.HLP";
    init.pszHelpWindowTitle = title;
    init.fShowPanelId = CMIC_HIDE_PANEL_ID;
    init.pszHelpLibraryName = library;
    HWND help = WinCreateHelpInstance(hab, &init);
    if (help == NULLHANDLE) {
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Help Not Available", "Help Creation Error", 1,
                      MB_OK | MB_MOVEABLE);
    } else if (init.ulReturnCode != 0) {
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Help NotAvailable", "Help Creation Error", 1,
                      MB_OK | MB_MOVEABLE);
        // Here a handle exists although its set-up reported an error. It is destroyed and replaced
        // by NULLHANDLE, so callers have a single failure value to test.
        WinDestroyHelpInstance(help);
        help = NULLHANDLE;
    }
    return help;
}

// Asks "Exit without saving?"; on OK the unsaved changes are let go (and
// edits kept from an earlier run removed). True on OK.
bool confirmedExitWithoutSaving(HWND client)
{
    if (WinMessageBox(HWND_DESKTOP, client, "Exit without saving?", kCaption, 0,
                      MB_OKCANCEL | MB_ICONQUESTION) != MBID_OK)
        return false;
    // Reached on OK only; Cancel has returned above with the changes untouched. Both the message
    // loop and endOnRequest rely on that.
    discardUnsavedChanges();
    return true;
}

// Runs until the user quits: a quit with unsaved changes must be confirmed.
void runMessageLoop(HAB hab, HMQ hmq, HWND client)
{
    QMSG qmsg{};
    while (true) {
        // WinGetMsg returns false for WM_QUIT, which ends this inner loop but not yet the program:
        // the test below decides that.
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);
        // The order of the operands matters: with nothing unsaved the user is not asked at all.
        if (!mainState().unsavedChanges || confirmedExitWithoutSaving(client))
            return;
        // The user chose Cancel, so the quit is withdrawn and the outer loop goes back to fetching
        // messages; the window would otherwise stay up with nobody serving it.
        WinCancelShutdown(hmq, FALSE);
    }
}

} // namespace

bool endOnRequest(const platform::EndRequest& request, HWND client)
{
    // A signal leaves no time for a question, so mayAsk is not looked at and no WM_QUIT is posted;
    // the true result alone tells the caller to end.
    if (request.kind == platform::EndRequest::Kind::Signal) {
        keepUnsavedChangesForNextStart();
        return true;
    }
    if (mainState().unsavedChanges) {
        // An empty mayAsk counts as a refusal; testing it first keeps it from being called.
        if (request.mayAsk && request.mayAsk()) {
            if (!confirmedExitWithoutSaving(client))
                return false;
        } else {
            keepUnsavedChangesForNextStart();
        }
    }
    // Posted only once the changes are settled, so that runMessageLoop does not ask a second time.
    // A Cancel has returned before this point, leaving the loop running.
    WinPostMsg(NULLHANDLE, WM_QUIT, MPVOID, MPVOID);
    return true;
}

namespace {

constexpr ULONG kFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON |
                              FCF_MAXBUTTON | FCF_VERTSCROLL | FCF_SHELLPOSITION | FCF_TASKLIST | FCF_ICON |
                              FCF_ACCELTABLE;
// Stops the build if a flag is dropped or a constant differs: the first seven flags give 0x7F,
// shell position and task list 0xC00, icon and accelerator table 0xC000.
static_assert(kFrameFlags == 0xCC7F);

constexpr const char* kUsage =
    "Usage: tickwise [-c | -e]\n"
    "       tickwise --watch\n"
    "       tickwise --export-ics [FILE] | --import-ics FILE\n"
    "       tickwise --help | --version\n"
    "\n"
    "A personal reminder program.\n"
    "\n"
    "  -c         check mode, the default: play the tune and show the message of\n"
    "             every event that is due, then end\n"
    "  -e         edit mode: a window that lists the events and edits them\n"
    "             (needs a display)\n"
    "  --watch    the watcher: alert what is due now, as -c does, then stay\n"
    "             running without a window and alert each event at the second\n"
    "             it turns due; the files are read again when they change.\n"
    "             One watcher per data file; SIGTERM or SIGHUP ends it\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n"
    "  --export-ics [FILE]  write the events as an iCalendar file (standard\n"
    "             output without FILE)\n"
    "  --import-ics FILE    add the events of an iCalendar file to the data file\n"
    "\n"
    "Only the letter after the \"-\" counts, in either case; the last switch wins.\n"
    "\n"
    "Environment:\n"
    "  TICKWISE_DAT    the data file (tickwise.dat in the current folder if unset)\n"
    "  TICKWISE_INI    the initialization file (tickwise.ini if unset)\n"
    "  TICKWISE_SOUND  auto (the default sound device), none, or wav:PATH\n"
    "\n"
    "Files:\n"
    "  the data file            one event a line: sec min hour day month year\n"
    "                           delay song message; # starts a comment\n"
    "  the initialization file  the seven option bytes that Options saves\n"
    "  TICKWISE.HLP             the help library, beside the program or installed\n"
    "\n"
    "See tickwise(1).\n";

// --help and --version, as whole arguments, answer and end the run before
// anything else is looked at. True when one of them was given and answered.
bool answeredHelpOrVersion(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        // A string_view must not be built from a null pointer.
        if (argv[i] == nullptr)
            continue;
        const std::string_view arg = argv[i];
        // The first match in argument order answers: "--version --help" prints the version only. A
        // longer word such as "--helpme" matches neither.
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (arg == "--version") {
            std::fputs("tickwise " TICKWISE_VERSION "\n", stdout);
            return true;
        }
    }
    return false;
}

} // namespace

RunMode scanSwitches(int argc, const char* const* argv)
{
    RunMode mode = RunMode::Check;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        // Once arg[0] is known to be '-', arg[1] can be read even for a lone "-", where it is the
        // terminating zero and matches no letter.
        if (arg == nullptr || arg[0] != '-')
            continue;
        // Later switches overwrite earlier ones: "-c -Edit" gives Edit, "-e -x" stays Edit. In a
        // "--" argument the second character is '-', so it changes nothing.
        if (arg[1] == 'e' || arg[1] == 'E')
            mode = RunMode::Edit;
        else if (arg[1] == 'c' || arg[1] == 'C')
            mode = RunMode::Check;
    }
    return mode;
}

RunMode chooseRunMode(int argc, const char* const* argv)
{
    // Looked for before the switch scan, so "--watch" wins wherever it stands: "--watch -e" is
    // still the watcher.
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr && std::string_view(argv[i]) == "--watch")
            return RunMode::Watch;
    return scanSwitches(argc, argv);
}

RunMode runMode()
{
    return currentMode();
}

void setRunModeForTesting(RunMode mode)
{
    currentMode() = mode;
}

HWND helpInstance()
{
    return currentHelpInstance();
}

int runTickWise(int argc, const char* const* argv)
{
    if (answeredHelpOrVersion(argc, argv))
        return 0;
    // A negative status means that the arguments hold no calendar command and start-up goes on;
    // zero or more is the exit code.
    if (const int status = runCalendarCommand(argc, argv); status >= 0)
        return status;
    currentMode() = chooseRunMode(argc, argv);
    if (currentMode() == RunMode::Watch) {
        const char* data = std::getenv("TICKWISE_DAT");
        // Taken before any window exists, so a second watcher of the same data file ends without
        // alerting anything. That counts as success, hence 0. Where the lock cannot be set up,
        // takeWatcherLock returns true and the watcher runs without it.
        if (!takeWatcherLock(data != nullptr ? data : "tickwise.dat"))
            return 0;
    }
    platform::setModuleResources(&resources::programResources());
    // Caught before the desktop starts any thread of its own, so that every
    // thread leaves them to the one that hands them over.
    static HWND client = NULLHANDLE;
    if (currentMode() == RunMode::Edit) {
        // The lambda captures nothing: `client` is static, so it is read when a request arrives
        // and gives the window created further down, not the NULLHANDLE of this moment.
        platform::setEndRequestHandler([](const platform::EndRequest& request) { return endOnRequest(request, client); });
        platform::catchEndSignals();
    }
    // Checked ahead of WinInitialize, so this early return has nothing to tear down.
    if (currentMode() == RunMode::Edit && !platform::hasDisplay()) {
        std::fprintf(stderr, "tickwise: edit mode needs a display (DISPLAY or WAYLAND_DISPLAY); "
                             "check mode (tickwise -c) works without one\n");
        return 1;
    }

    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, kClientClass, CLIENTWNDPROC, CS_SIZEREDRAW, 0);

    // A copy, because window creation takes a pointer to flags it may write to, and kFrameFlags is
    // constant.
    ULONG flags = kFrameFlags;
    client = NULLHANDLE;
    HWND frame = NULLHANDLE;
    if (currentMode() == RunMode::Check) {
        // Creating the window reads the files and alerts every due event.
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kClientClass, kCaption, 0, NULLHANDLE,
                                   resources::kMainWindowResources, &client);
    } else if (currentMode() == RunMode::Watch) {
        // Creating the window takes the two paths; each pass reads the files.
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kClientClass, kCaption, 0, NULLHANDLE,
                                   resources::kMainWindowResources, &client);
        // Must follow the creation of the window, which fills in both paths. The call blocks until
        // the watcher ends, with `client` as the owner of its message boxes.
        runWatchMode(client, mainState().iniPath, mainState().dataPath);
    } else {
        // Stored before the frame is created, so helpInstance() already answers while the window
        // is being set up; the association has to wait until there is a frame.
        currentHelpInstance() = createHelp(hab);
        setDialogHelpInstance(currentHelpInstance());
        frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, kClientClass, kCaption, 0, NULLHANDLE,
                                   resources::kMainWindowResources, &client);
        if (currentHelpInstance() != NULLHANDLE)
            WinAssociateHelpInstance(currentHelpInstance(), frame);
        runMessageLoop(hab, hmq, client);
    }

    // Skipped in check and watch mode, which create no help. The stored handles are cleared as
    // well, so neither helpInstance() nor the dialogs keep one that was destroyed.
    if (currentHelpInstance() != NULLHANDLE) {
        WinDestroyHelpInstance(currentHelpInstance());
        currentHelpInstance() = NULLHANDLE;
        setDialogHelpInstance(NULLHANDLE);
    }
    // All three modes meet here. The release runs against the order of creation: the window before
    // its queue, the queue before the anchor block it was made with.
    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}

} // namespace tw
