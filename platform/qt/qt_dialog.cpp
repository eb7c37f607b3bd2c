// SPDX-License-Identifier: MIT
// Modal dialogs built from the program's dialog templates: a frame window
// with the dialog procedure, its controls in template order, WM_INITDLG, and
// a modal loop that only WinDismissDlg ends. Assistive technologies hear
// each control by the static text that labels it in the template.
#include "qt_dialog_controls.h"
#include "qt_help.h"
#include "qt_screen_fit.h"

#include "platform/pm_ctl.h"
#include "platform/pm_win.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <qdrawutil.h>

#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// ------------------------------------------------- names for screen readers

using Controls = std::span<const DialogControl>;

bool isStatic(const DialogControl& c)
{
    return c.className != nullptr && std::string_view(c.className) == WC_STATIC;
}

bool isTextLabel(const DialogControl& c)
{
    return isStatic(c) && (c.style & 0x3F) == SS_TEXT && c.text != nullptr && *c.text != '\0';
}

bool isGroupBox(const DialogControl& c)
{
    return isStatic(c) && (c.style & 0x3F) == SS_GROUPBOX;
}

// Spin buttons and entry fields show no name of their own.
bool needsLabel(const DialogControl& c)
{
    const std::string_view cls = c.className != nullptr ? c.className : "";
    return cls == WC_SPINBUTTON || cls == WC_ENTRYFIELD;
}

bool overlapsAcross(const DialogControl& a, const DialogControl& b)
{
    return a.x < b.x + b.cx && b.x < a.x + a.cx;
}

bool overlapsUpDown(const DialogControl& a, const DialogControl& b)
{
    return a.y < b.y + b.cy && b.y < a.y + a.cy;
}

// The doubled middle of a control across and up, so that it stays whole.
int middleAcross(const DialogControl& c)
{
    return 2 * c.x + c.cx;
}

int middleUp(const DialogControl& c)
{
    return 2 * c.y + c.cy;
}

// True when a control other than a static has its middle between `control`
// and `label` (above it, or else on its left), so that the label is that
// control's.
bool controlBetween(Controls controls, const DialogControl& control, const DialogControl& label, bool above)
{
    for (const DialogControl& k : controls) {
        if (&k == &control || isStatic(k))
            continue;
        if (above && overlapsAcross(k, control) && middleUp(k) > 2 * (control.y + control.cy)
            && middleUp(k) < 2 * label.y)
            return true;
        if (!above && overlapsUpDown(k, control) && middleAcross(k) > 2 * (label.x + label.cx)
            && middleAcross(k) < 2 * control.x)
            return true;
    }
    return false;
}

// The static text that labels `c`, as a reader of the template would take
// it: the nearest one directly above it that overlaps it across (it may
// reach down into the control's upper half), or else the nearest on its
// left on the same row. Null when none does.
const DialogControl* labelOf(Controls controls, const DialogControl& c)
{
    const DialogControl* above = nullptr;
    const DialogControl* left = nullptr;
    for (const DialogControl& l : controls) {
        if (&l == &c || !isTextLabel(l))
            continue;
        if (overlapsAcross(l, c) && 2 * l.y >= middleUp(c)) {
            if (above == nullptr || l.y < above->y)
                above = &l;
        } else if (overlapsUpDown(l, c) && l.x < c.x && 2 * (l.x + l.cx) <= middleAcross(c)) {
            if (left == nullptr || l.x + l.cx > left->x + left->cx)
                left = &l;
        }
    }
    if (above != nullptr && !controlBetween(controls, c, *above, true))
        return above;
    if (left != nullptr && !controlBetween(controls, c, *left, false))
        return left;
    return nullptr;
}

// The innermost group box around the middle of `c`; null for none.
const DialogControl* groupOf(Controls controls, const DialogControl& c)
{
    const DialogControl* group = nullptr;
    for (const DialogControl& g : controls) {
        const bool around = middleAcross(c) > 2 * g.x && middleAcross(c) < 2 * (g.x + g.cx)
                            && middleUp(c) > 2 * g.y && middleUp(c) < 2 * (g.y + g.cy);
        if (&g != &c && isGroupBox(g) && around && (group == nullptr || g.cx * g.cy < group->cx * group->cy))
            group = &g;
    }
    return group;
}

QString windowText(HWND hwnd)
{
    const Window* w = findWindow(hwnd);
    return w != nullptr ? fromUtf8(w->text) : QString();
}

// Calls `update` now and each time the window text of `source` changes.
void followText(HWND source, std::function<void(const QString&)> update)
{
    update(windowText(source));
    Peer* peer = findPeer(source);
    if (peer == nullptr)
        return;
    peer->onTextChanged = [source, shown = std::move(peer->onTextChanged), update = std::move(update)] {
        if (shown)
            shown();
        update(windowText(source));
    };
}

// Gives each control its label's text as its accessible name and its group
// box's title as its description, kept in step with the statics' texts.
// `made` holds the window of each control, in template order.
void nameControls(Controls controls, const std::vector<HWND>& made)
{
    auto windowOf = [&](const DialogControl* c) {
        return c != nullptr ? made[static_cast<std::size_t>(c - controls.data())] : NULLHANDLE;
    };
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const DialogControl& c = controls[i];
        QPointer<QWidget> widget = made[i] != NULLHANDLE ? peerWidget(made[i]) : nullptr;
        if (!widget || isStatic(c))
            continue;
        if (const HWND label = needsLabel(c) ? windowOf(labelOf(controls, c)) : NULLHANDLE; label != NULLHANDLE) {
            followText(label, [widget](const QString& text) {
                if (widget)
                    widget->setAccessibleName(text);
            });
            // The label's relation to the control, for readers that follow
            // it; a text with "&" would also become a key.
            auto* shown = qobject_cast<QLabel*>(peerWidget(label));
            if (shown != nullptr && !shown->text().contains(u'&'))
                shown->setBuddy(widget);
        }
        if (const HWND group = windowOf(groupOf(controls, c)); group != NULLHANDLE)
            followText(group, [widget](const QString& text) {
                if (widget)
                    widget->setAccessibleDescription(text);
            });
    }
}

// A dialog goes by its title; one without, such as a plain bordered box,
// by its first text.
QString dialogName(HWND dialog, Controls controls, const std::vector<HWND>& made)
{
    QString name = windowText(dialog);
    for (std::size_t i = 0; name.isEmpty() && i < controls.size(); ++i)
        if (isTextLabel(controls[i]) && made[i] != NULLHANDLE)
            name = windowText(made[i]);
    return name;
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

ULONG QtDriver::dialogBox(HWND parent, HWND owner, PFNWP dialogProc, HMODULE module, ULONG dialogId, void* createParams)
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
    // An untitled dialog would go by the application's id on the desktop.
    widget->setWindowTitle(desktopTitle(QString::fromUtf8(t->title ? t->title : "")));
    widget->setWindowModality(Qt::ApplicationModal);
    // The window going hides the dialog, which ends its modal loop even
    // when its procedure destroys it.
    addPeer(hwnd, widget);

    // The dialog stays inside the screen: too large for it in its font, it
    // takes the largest smaller font that fits; at a template position that
    // would leave it, it moves inside, and elsewhere it stays where the
    // template puts it.
    const QPoint origin = originOf(*t, owner);
    const QRect area = usableArea(origin - QPoint(0, 1), decorationAllowance((t->frameFlags & FCF_TITLEBAR) != 0));
    const QFont font = largestFittingFont(widget->font(), [&](const QFont& f) {
        const DialogUnits u(f);
        return area.isEmpty() || (u.x(t->cx) <= area.width() && u.y(t->cy) <= area.height());
    });
    if (font != widget->font())
        widget->setFont(font);
    const DialogUnits units(font);
    const QSize size(units.x(t->cx), units.y(t->cy));
    widget->setFixedSize(size);
    widget->setGeometry(moveInside(
        QRect(QPoint(origin.x() + units.x(t->x), origin.y() - units.y(t->y) - size.height()), size), area));

    std::vector<HWND> made;
    for (const DialogControl& control : t->controls)
        made.push_back(createControl(hwnd, widget, control, units));
    nameControls(t->controls, made);
    widget->setAccessibleName(dialogName(hwnd, t->controls, made));
    // The title follows the window text, and the name with it.
    if (Peer* shown = findPeer(hwnd))
        shown->onTextChanged = [hwnd, widget, controls = t->controls, made] {
            if (!widget)
                return;
            widget->setWindowTitle(desktopTitle(windowText(hwnd)));
            widget->setAccessibleName(dialogName(hwnd, controls, made));
        };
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

BOOL QtDriver::dismissDialog(HWND dialog, ULONG result)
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
