// SPDX-License-Identifier: MIT
// Modal dialogs built from the program's dialog templates: a frame window
// with the dialog procedure, its controls in template order, WM_INITDLG, and
// a modal loop that only WinDismissDlg ends.
#include "qt_controls.h"
#include "qt_help.h"

#include "platform/pm_ctl.h"
#include "platform/pm_win.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <qdrawutil.h>

#include <unordered_map>

namespace platform::qt {
namespace {

struct DialogState {
    ULONG result = DID_ERROR;
    bool dismissed = false;
    bool running = false; // inside its modal loop
};

std::unordered_map<HWND, DialogState>& dialogs()
{
    static std::unordered_map<HWND, DialogState> map;
    return map;
}

DialogState* dialogState(HWND hwnd)
{
    auto it = dialogs().find(hwnd);
    return it == dialogs().end() ? nullptr : &it->second;
}

// The dialog's window on screen. Enter, Esc and the close box become
// messages to the dialog procedure; only WinDismissDlg closes the window.
class DialogWidget final : public QDialog {
public:
    DialogWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags, bool border)
        : QDialog(parent, flags), hwnd_(hwnd), border_(border)
    {
    }

    // QDialog calls this for Esc.
    void reject() override
    {
        if (dialogListening(hwnd_))
            WinSendMsg(hwnd_, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        const bool plain = e->modifiers() == Qt::NoModifier
                           || (e->modifiers() == Qt::KeypadModifier && e->key() == Qt::Key_Enter);
        if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            // Enter presses the focused push button, else the default one.
            HWND focused = windowOfWidget(focusWidget());
            HWND button = isPushButton(focused) && WinQueryWindow(focused, QW_PARENT) == hwnd_
                              ? focused
                              : defaultButton(hwnd_);
            if (button != NULLHANDLE)
                pressButton(button);
            e->accept();
            return;
        }
        if (plain && e->key() == Qt::Key_Escape) {
            reject();
            e->accept();
            return;
        }
        QDialog::keyPressEvent(e);
    }

    void closeEvent(QCloseEvent* e) override
    {
        if (!dialogListening(hwnd_)) { // closing because it was dismissed
            e->accept();
            return;
        }
        e->ignore();
        WinSendMsg(hwnd_, WM_CLOSE, MPVOID, MPVOID);
    }

    void paintEvent(QPaintEvent* e) override
    {
        QDialog::paintEvent(e);
        if (border_) {
            // A dark outline, so the window stands out from what lies
            // behind it, and a raised edge inside.
            QPainter painter(this);
            painter.setPen(palette().color(QPalette::Shadow));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
            qDrawWinPanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), false);
        }
    }

private:
    HWND hwnd_;
    bool border_; // drawn by the dialog itself when it has no title bar
};

Qt::WindowFlags windowFlagsOf(const DialogTemplate& t)
{
    Qt::WindowFlags flags = Qt::Dialog;
    if (t.frameFlags & FCF_TITLEBAR) {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (t.frameFlags & FCF_SYSMENU)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    } else {
        flags |= Qt::FramelessWindowHint;
    }
    return flags;
}

bool drawsOwnBorder(const DialogTemplate& t)
{
    return !(t.frameFlags & FCF_TITLEBAR)
           && ((t.frameFlags & (FCF_DLGBORDER | FCF_BORDER)) || (t.style & (FS_DLGBORDER | FS_BORDER)));
}

// The lower left corner that the template's position counts from, in
// global coordinates (y: the row just below the corner's window): the
// screen's with FS_SCREENALIGN, else the owner's.
QPoint originOf(const DialogTemplate& t, HWND owner)
{
    const bool screenAlign = (t.style & FS_SCREENALIGN) || (t.frameFlags & FCF_SCREENALIGN);
    if (!screenAlign) {
        for (HWND h = owner; h != NULLHANDLE && h != HWND_DESKTOP; h = WinQueryWindow(h, QW_PARENT)) {
            if (QWidget* w = peerWidget(h))
                return w->mapToGlobal(QPoint(0, w->height()));
        }
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect();
    return QPoint(area.left(), area.top() + area.height());
}

HWND firstTabStop(HWND dialog)
{
    if (const Window* d = findWindow(dialog)) {
        for (HWND child : d->children)
            if (isTabStop(child))
                return child;
    }
    return NULLHANDLE;
}

} // namespace

bool dialogListening(HWND dialog)
{
    const Window* w = findWindow(dialog);
    if (w == nullptr || w->destroying)
        return false;
    const DialogState* state = dialogState(dialog);
    return state == nullptr || !state->dismissed;
}

ULONG dialogBox(HWND parent, HWND owner, PFNWP dialogProc, HMODULE module, ULONG dialogId, void* createParams)
{
    // The program's own resources are the only module there is.
    const DialogTemplate* t = module == NULLHANDLE ? findDialog(dialogId) : nullptr;
    if (t == nullptr)
        return DID_ERROR;
    registerFrameClass();
    registerControlClasses();
    const HWND hwnd = createWindow(parent, WC_FRAME, t->title, t->style & ~WS_VISIBLE, owner, t->frameId);
    if (hwnd == NULLHANDLE)
        return DID_ERROR;
    findWindow(hwnd)->proc = dialogProc != nullptr ? dialogProc : WinDefDlgProc;
    dialogs()[hwnd] = DialogState{};

    QPointer<DialogWidget> widget = new DialogWidget(hwnd, ownerTopLevel(owner), windowFlagsOf(*t), drawsOwnBorder(*t));
    widget->setWindowTitle(QString::fromUtf8(t->title ? t->title : ""));
    widget->setWindowModality(Qt::ApplicationModal);
    // The window going hides the dialog, which ends its modal loop even
    // when its procedure destroys it.
    Peer& peer = addPeer(hwnd, widget);
    peer.onTextChanged = [hwnd, widget] {
        if (const Window* w = findWindow(hwnd); w != nullptr && widget)
            widget->setWindowTitle(fromUtf8(w->text));
    };

    const DialogUnits units(widget->font());
    const QSize size(units.x(t->cx), units.y(t->cy));
    const QPoint origin = originOf(*t, owner);
    widget->setFixedSize(size);
    widget->setGeometry(QRect(QPoint(origin.x() + units.x(t->x), origin.y() - units.y(t->y) - size.height()), size));

    for (const DialogControl& control : t->controls)
        createControl(hwnd, widget, control, units);
    addDialogHelpKey(hwnd, widget);

    const HWND first = firstTabStop(hwnd);
    const MRESULT focusTaken = WinSendMsg(hwnd, WM_INITDLG, MPFROMHWND(first), createParams);
    if (findWindow(hwnd) != nullptr) {
        if (focusTaken == MRVOID && first != NULLHANDLE)
            if (QWidget* w = peerWidget(first))
                w->setFocus(Qt::TabFocusReason);
        // WinDismissDlg during WM_INITDLG ends the dialog before it shows.
        if (DialogState* state = dialogState(hwnd); state != nullptr && !state->dismissed && widget) {
            state->running = true;
            findWindow(hwnd)->style |= WS_VISIBLE;
            runModal(widget, ModalWindow{ModalWindow::Kind::Dialog, hwnd, widget, nullptr});
        }
    }

    ULONG result = DID_ERROR;
    if (DialogState* state = dialogState(hwnd)) {
        if (state->dismissed)
            result = state->result;
        state->dismissed = true; // its controls stop reporting while it goes
        state->running = false;
    }
    WinDestroyWindow(hwnd);
    dialogs().erase(hwnd);
    delete widget.data(); // now rather than later, with its controls
    return result;
}

BOOL dismissDialog(HWND dialog, ULONG result)
{
    DialogState* state = dialogState(dialog);
    if (state == nullptr || findWindow(dialog) == nullptr)
        return FALSE;
    state->result = result;
    state->dismissed = true;
    if (auto* widget = static_cast<QDialog*>(peerWidget(dialog))) {
        if (state->running)
            widget->done(QDialog::Accepted);
        else
            widget->hide();
    }
    return TRUE;
}

} // namespace platform::qt
