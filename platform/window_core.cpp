// SPDX-License-Identifier: MIT
// Window and message core: classes, windows, the message queue and the
// default procedure. It needs no display; windows that are shown get their
// peers from the desktop driver.
#include "desktop.h"
#include "pm_ctl.h"
#include "pm_win.h"
#include "tone.h"
#include "utf8.h"
#include "window.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace platform {
namespace {

// Keeps window classes, windows and one message queue in a shared store and runs the Win calls on
// it. Creating a window copies its class's procedure and style into a record, which later calls
// find by handle. Sending calls the procedure at once; posting appends to the queue, which the
// program's loop empties through WinGetMsg and WinDispatchMsg. Closing by default posts WM_QUIT,
// on which WinGetMsg returns FALSE. The desktop driver is told of changes to show, but the records
// here decide which windows exist.
struct WindowClass {
    PFNWP proc = nullptr;
    ULONG style = 0;
};

// Handles count up and nothing gives one back, so a stale handle finds no window rather than a
// newer one. Each Window sits behind a unique_ptr, so a pointer from findWindow stays good while
// the map grows, until that window is destroyed.
struct Core {
    std::map<std::string, WindowClass> classes;
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    HWND nextHandle = 0x1000; // below it: HWND_DESKTOP, HWND_OBJECT
    std::deque<QMSG> queue;
    HAB anchor = NULLHANDLE;
    HMQ messageQueue = NULLHANDLE;
};

Core& core()
{
    static Core instance;
    return instance;
}

} // namespace

Window* findWindow(HWND hwnd)
{
    auto& windows = core().windows;
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second.get();
}

namespace {

constexpr PCSZ kFrameClass = WC_FRAME;

// The frame hands WM_CLOSE, the commands of its menus and the scrolling of
// its scroll bars to its client, so the program decides; without a client
// WM_CLOSE quits the loop itself.
MRESULT frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_VSCROLL:
    case WM_HSCROLL:
        if (HWND client = WinWindowFromID(hwnd, FID_CLIENT); client != NULLHANDLE)
            return WinSendMsg(client, msg, mp1, mp2);
        break;
    case WM_SYSCOMMAND:
        if (SHORT1FROMMP(mp1) == SC_CLOSE) {
            // Posted, not sent, so the system command is finished before the close runs and may
            // destroy the frame.
            WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
            return MRVOID;
        }
        break;
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

HWND createWindowRecord(HWND parent, const std::string& className, PFNWP proc, ULONG classStyle, PCSZ text,
                        ULONG style, HWND owner, ULONG id)
{
    Core& c = core();
    auto window = std::make_unique<Window>();
    window->handle = c.nextHandle++;
    window->className = className;
    window->proc = proc;
    window->classStyle = classStyle;
    window->style = style;
    window->id = id;
    window->parent = parent;
    window->owner = owner;
    window->text = text ? text : "";
    HWND handle = window->handle;
    // New children go to the back, so the list runs from bottom to top: after creating A and then
    // B, QW_BOTTOM gives A and QW_TOP gives B.
    if (Window* p = findWindow(parent))
        p->children.push_back(handle);
    c.windows.emplace(handle, std::move(window));
    return handle;
}

void unlinkFromParent(Window& window)
{
    if (Window* p = findWindow(window.parent)) {
        auto& kids = p->children;
        for (auto it = kids.begin(); it != kids.end(); ++it) {
            if (*it == window.handle) {
                kids.erase(it);
                break;
            }
        }
    }
}

} // namespace

void registerFrameClass()
{
    if (core().classes.find(kFrameClass) == core().classes.end())
        core().classes[kFrameClass] = {frameProc, CS_FRAME};
}

} // namespace platform

using platform::core;
using platform::findWindow;

HAB WinInitialize(ULONG)
{
    auto& c = core();
    // A repeated call returns the same anchor without opening the sound sink again.
    if (c.anchor == NULLHANDLE) {
        c.anchor = 0x10;
        platform::openSoundSink();
    }
    return c.anchor;
}

BOOL WinTerminate(HAB hab)
{
    auto& c = core();
    if (hab == NULLHANDLE || hab != c.anchor)
        return FALSE;
    c.anchor = NULLHANDLE;
    return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG)
{
    auto& c = core();
    if (hab == NULLHANDLE || hab != c.anchor)
        return NULLHANDLE;
    if (c.messageQueue == NULLHANDLE)
        c.messageQueue = 0x20;
    return c.messageQueue;
}

BOOL WinDestroyMsgQueue(HMQ hmq)
{
    auto& c = core();
    if (hmq == NULLHANDLE || hmq != c.messageQueue)
        return FALSE;
    c.queue.clear();
    c.messageQueue = NULLHANDLE;
    return TRUE;
}

BOOL WinRegisterClass(HAB, PCSZ className, PFNWP windowProc, ULONG classStyle, ULONG)
{
    if (className == nullptr || windowProc == nullptr)
        return FALSE;
    // A name registered twice takes the new procedure and style; windows already made keep the
    // ones copied into their records.
    core().classes[className] = {windowProc, classStyle};
    return TRUE;
}

HWND WinCreateWindow(HWND parent, PCSZ className, PCSZ text, ULONG style, LONG, LONG, LONG, LONG, HWND owner,
                     HWND, ULONG id, void* controlData, void*)
{
    HWND hwnd = platform::createWindow(parent, className, text, style, owner, id);
    if (hwnd == NULLHANDLE)
        return NULLHANDLE;
    // The window is already in the store, so its procedure can use its own handle. A non-null
    // answer refuses creation: the window gets WM_DESTROY and the caller NULLHANDLE.
    MRESULT refused = WinSendMsg(hwnd, WM_CREATE, controlData, MPVOID);
    if (refused != nullptr) {
        WinDestroyWindow(hwnd);
        return NULLHANDLE;
    }
    return hwnd;
}

HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* frameFlags, PCSZ clientClass, PCSZ title,
                        ULONG clientStyle, HMODULE, ULONG id, HWND* client)
{
    using namespace platform;
    registerFrameClass();
    // Only a frame that is shown needs the desktop; an invisible one lives
    // in the core alone.
    DesktopDriver& desktop = (frameStyle & WS_VISIBLE) ? openDesktop() : currentDesktop();
    // The frame starts hidden even when WS_VISIBLE was asked for; WinShowWindow sets the style at
    // the end, once the client has handled WM_CREATE.
    HWND frame = WinCreateWindow(parent, kFrameClass, title, frameStyle & ~WS_VISIBLE, 0, 0, 0, 0, NULLHANDLE,
                                 NULLHANDLE, id, nullptr, nullptr);
    HWND clientHandle = NULLHANDLE;
    if (frame != NULLHANDLE)
        desktop.createFrame(frame, frameFlags ? *frameFlags : 0, id);
    if (frame != NULLHANDLE && clientClass != nullptr && *clientClass != '\0') {
        // The client's peer exists before its WM_CREATE, which may ask for
        // its presentation space.
        clientHandle = createWindow(frame, clientClass, nullptr, clientStyle, frame, FID_CLIENT);
        if (clientHandle != NULLHANDLE)
            desktop.attachClient(frame, clientHandle);
        // A client that refuses is destroyed alone: the frame stays and is returned, and *client
        // receives NULLHANDLE.
        if (clientHandle != NULLHANDLE && WinSendMsg(clientHandle, WM_CREATE, MPVOID, MPVOID) != nullptr) {
            WinDestroyWindow(clientHandle);
            clientHandle = NULLHANDLE;
        }
    }
    if (frame != NULLHANDLE && (frameStyle & WS_VISIBLE))
        WinShowWindow(frame, TRUE);
    if (client != nullptr)
        *client = clientHandle;
    return frame;
}

BOOL WinDestroyWindow(HWND hwnd)
{
    using namespace platform;
    Window* window = findWindow(hwnd);
    if (window == nullptr || window->destroying)
        return FALSE;
    // Set before WM_DESTROY goes out, so a procedure that destroys its own window again from there
    // gets FALSE instead of endless recursion, and the record lasts until the erase below.
    window->destroying = true;
    WinSendMsg(hwnd, WM_DESTROY, MPVOID, MPVOID);
    // The procedure may have destroyed children already; take a fresh copy.
    std::vector<HWND> children = findWindow(hwnd)->children;
    // A child unlinks itself from this window's list as it goes, so the loop needs the copy. A
    // handle already gone by then just yields FALSE.
    for (HWND child : children)
        WinDestroyWindow(child);
    currentDesktop().destroyPeer(hwnd);
    window = findWindow(hwnd);
    unlinkFromParent(*window);
    auto& queue = core().queue;
    // Erasing invalidates the deque's iterators, so the walk goes on from the one returned.
    // Messages posted to NULLHANDLE stay, so the WM_QUIT that follows a WM_CLOSE outlives the
    // window.
    for (auto it = queue.begin(); it != queue.end();)
        it = it->hwnd == hwnd ? queue.erase(it) : it + 1;
    core().windows.erase(hwnd);
    return TRUE;
}

BOOL WinIsWindow(HAB, HWND hwnd)
{
    return findWindow(hwnd) != nullptr ? TRUE : FALSE;
}

HWND WinQueryWindow(HWND hwnd, LONG relation)
{
    platform::Window* window = findWindow(hwnd);
    if (window == nullptr)
        return NULLHANDLE;
    switch (relation) {
    case QW_PARENT:
        return window->parent;
    case QW_OWNER:
        return window->owner;
    case QW_TOP:
        return window->children.empty() ? NULLHANDLE : window->children.back();
    case QW_BOTTOM:
        return window->children.empty() ? NULLHANDLE : window->children.front();
    default:
        return NULLHANDLE;
    }
}

HWND WinWindowFromID(HWND parent, ULONG id)
{
    platform::Window* window = findWindow(parent);
    if (window == nullptr)
        return NULLHANDLE;
    // Direct children only, oldest first; with a duplicate id the first created wins.
    for (HWND child : window->children) {
        platform::Window* c = findWindow(child);
        if (c != nullptr && c->id == id)
            return child;
    }
    return NULLHANDLE;
}

ULONG WinQueryWindowUShort(HWND hwnd, LONG index)
{
    constexpr LONG QWS_ID = -1;
    platform::Window* window = findWindow(hwnd);
    if (window == nullptr || index != QWS_ID)
        return 0;
    return window->id & 0xFFFF;
}

BOOL WinSetWindowText(HWND hwnd, PCSZ text)
{
    platform::Window* window = findWindow(hwnd);
    if (window == nullptr)
        return FALSE;
    window->text = text ? text : "";
    platform::currentDesktop().textChanged(hwnd);
    return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG bufferLength, PSZ buffer)
{
    platform::Window* window = findWindow(hwnd);
    if (window == nullptr || buffer == nullptr || bufferLength <= 0)
        return 0;
    const std::string& text = window->text;
    // bufferLength counts the terminating zero: 4 leaves room for 3 bytes. In "Grün", 5 bytes of
    // UTF-8, a cut at 3 would split the ü, so it moves back to 2 and the caller gets "Gr" and the
    // result 2.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(bufferLength - 1));
    if (n < text.size()) // never end inside a character
        n = platform::utf8::characterStart(text, n);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<LONG>(n);
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    platform::Window* window = findWindow(hwnd);
    if (window == nullptr || window->proc == nullptr)
        return MRVOID;
    // The procedure may destroy the window, so the pointer must not be used after this call.
    return window->proc(hwnd, msg, mp1, mp2);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // NULLHANDLE is accepted for messages that belong to no window, such as WM_QUIT; dispatching
    // one reaches no procedure.
    if (hwnd != NULLHANDLE && findWindow(hwnd) == nullptr)
        return FALSE;
    core().queue.push_back(QMSG{hwnd, msg, mp1, mp2, 0, {0, 0}, 0});
    platform::currentDesktop().wakeUp();
    return TRUE;
}

BOOL WinGetMsg(HAB, QMSG* qmsg, HWND, ULONG, ULONG)
{
    auto& queue = core().queue;
    if (queue.empty()) {
        // Without a display nothing outside the program can post: an empty
        // queue stays empty, so the loop ends instead of waiting forever.
        if (!platform::currentDesktop().waitForMessages() || queue.empty()) {
            *qmsg = QMSG{NULLHANDLE, WM_QUIT, MPVOID, MPVOID, 0, {0, 0}, 0};
            return FALSE;
        }
    }
    *qmsg = queue.front();
    queue.pop_front();
    return qmsg->msg == WM_QUIT ? FALSE : TRUE;
}

MRESULT WinDispatchMsg(HAB, QMSG* qmsg)
{
    if (qmsg == nullptr)
        return MRVOID;
    return WinSendMsg(qmsg->hwnd, qmsg->msg, qmsg->mp1, qmsg->mp2);
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM, MPARAM)
{
    if (msg == WM_CLOSE)
        WinPostMsg(NULLHANDLE, WM_QUIT, MPVOID, MPVOID);
    (void)hwnd;
    return MRVOID;
}

BOOL WinCancelShutdown(HMQ hmq, BOOL)
{
    auto& c = core();
    if (hmq == NULLHANDLE || hmq != c.messageQueue)
        return FALSE;
    return TRUE;
}

namespace platform {

// Sends no WM_CREATE; the caller does, which lets WinCreateStdWindow attach the client's peer
// first. An unknown class uses up no handle.
HWND createWindow(HWND parent, PCSZ className, PCSZ text, ULONG style, HWND owner, ULONG id)
{
    auto& classes = core().classes;
    auto cls = classes.find(className ? className : "");
    if (cls == classes.end())
        return NULLHANDLE;
    return createWindowRecord(parent, className, cls->second.proc, cls->second.style, text, style, owner, id);
}

// With besidesQuit set, a queue that holds just WM_QUIT counts as empty, in line with
// dispatchWaitingMessages, which leaves that message for WinGetMsg.
bool messageWaiting(bool besidesQuit)
{
    for (const QMSG& m : core().queue)
        if (!besidesQuit || m.msg != WM_QUIT)
            return true;
    return false;
}

void dispatchWaitingMessages()
{
    auto& queue = core().queue;
    // The limit ends the call even if handlers keep posting: with 3 messages waiting, at most 1027
    // are dispatched and the rest stay queued.
    for (std::size_t guard = queue.size() + 1024; guard > 0; --guard) {
        auto it = queue.begin();
        while (it != queue.end() && it->msg == WM_QUIT)
            ++it;
        if (it == queue.end())
            return;
        // Copied and removed before the dispatch, because the handler may post messages or destroy
        // windows and so change the queue. The next pass searches from the front for the same
        // reason.
        QMSG m = *it;
        queue.erase(it);
        WinDispatchMsg(NULLHANDLE, &m);
    }
}

} // namespace platform

BOOL WinShowWindow(HWND hwnd, BOOL show)
{
    platform::Window* window = findWindow(hwnd);
    if (window == nullptr)
        return FALSE;
    if (show)
        window->style |= WS_VISIBLE;
    else
        window->style &= ~WS_VISIBLE;
    // Only showing a window needs the desktop; hiding one never loads it.
    platform::DesktopDriver& desktop = show ? platform::openDesktop() : platform::currentDesktop();
    return desktop.showWindow(hwnd, show);
}
