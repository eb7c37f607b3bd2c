// SPDX-License-Identifier: MIT
#include "scripted_user.h"

#include "platform/pm_ctl.h"
#include "platform/pm_win.h"
#include "platform/window.h"

#define QTEST_QPA_MOUSE_HANDLING
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace twtest {
namespace {

using platform::qt::ModalWindow;

// Ends a modal window whatever its procedure thinks of it; hiding a dialog
// whose window is gone ends its loop too.
void forceClose(ModalWindow::Kind kind, HWND hwnd, QWidget* widget)
{
    // A message box, or a dialog that WinDismissDlg refuses, falls through to the toolkit's own
    // way of ending it. A null widget fails the cast below and nothing is done.
    if (kind == ModalWindow::Kind::Dialog && WinDismissDlg(hwnd, DID_ERROR))
        return;
    if (auto* window = qobject_cast<QDialog*>(widget))
        window->done(0);
}

// A spin button is no line edit itself but holds one as a child, so both kinds of control lead to
// the field that shows the text. A null control gives null, since qobject_cast accepts it.
QLineEdit* fieldOf(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit;
    if (qobject_cast<QAbstractSpinBox*>(control) != nullptr)
        return control->findChild<QLineEdit*>();
    return nullptr;
}

} // namespace

// The widget is held by a QPointer, which turns null when the widget is destroyed. The box request
// is only borrowed, so text(), caption() and style() must be read while that request still exists.
OpenWindow::OpenWindow(const ModalWindow& window)
    : kind_(window.kind), hwnd_(window.hwnd), widget_(window.widget), box_(window.box)
{
}

bool OpenWindow::isOpen() const
{
    return widget_ && widget_->isVisible();
}

std::string OpenWindow::describe() const
{
    if (isMessageBox())
        return "message box \"" + caption() + "\": \"" + text() + "\"";
    // The window may already be gone; the description then falls back to id 0 and an empty title.
    const platform::Window* w = platform::findWindow(hwnd_);
    return "dialog " + std::to_string(w ? w->id : 0) + " \"" + (w ? w->text : std::string()) + "\"";
}

std::string OpenWindow::text() const
{
    return box_ ? box_->text : std::string();
}

std::string OpenWindow::caption() const
{
    return box_ ? box_->caption : std::string();
}

ULONG OpenWindow::style() const
{
    return box_ ? box_->style : 0;
}

std::string OpenWindow::itemText(USHORT id, LONG bufferLength) const
{
    std::vector<char> buffer(static_cast<std::size_t>(bufferLength > 0 ? bufferLength : 1), 'X');
    WinQueryDlgItemText(hwnd_, id, bufferLength, buffer.data());
    return std::string(buffer.data());
}

USHORT OpenWindow::checkState(USHORT id) const
{
    return SHORT1FROMMR(WinSendDlgItemMsg(hwnd_, id, BM_QUERYCHECK, MPVOID, MPVOID));
}

LONG OpenWindow::spinIndex(USHORT id) const
{
    // If the message writes nothing, this value comes back and stands out in a failed comparison,
    // where 0 could pass for a real index.
    LONG index = -12345;
    WinSendDlgItemMsg(hwnd_, id, SPBM_QUERYVALUE, MPFROMP(&index), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
    return index;
}

QString OpenWindow::shownText(USHORT id) const
{
    // Read straight from the widget, not through a layer call as in itemText, so a test can
    // compare what is on screen with what the layer reports.
    QLineEdit* field = fieldOf(control(id));
    return field ? field->text() : QString();
}

QLineEdit* OpenWindow::field(USHORT id) const
{
    return fieldOf(control(id));
}

QWidget* OpenWindow::control(USHORT id) const
{
    return platform::qt::peerWidget(WinWindowFromID(hwnd_, id));
}

USHORT OpenWindow::focusedId() const
{
    const HWND focus = WinQueryFocus(HWND_DESKTOP);
    const platform::Window* w = platform::findWindow(focus);
    // Only a direct child of this dialog counts; focus in another window gives 0.
    return w != nullptr && w->parent == hwnd_ ? static_cast<USHORT>(w->id) : 0;
}

// A check box is clicked at most 8 pixels from its left edge: one 100 wide is hit at x = 8, one 10
// wide at x = 5. Other controls are hit in the centre. A missing control fails the test without
// ending the script.
void OpenWindow::click(USHORT id)
{
    QWidget* w = control(id);
    if (w == nullptr) {
        ADD_FAILURE() << "no control " << id << " in " << describe();
        return;
    }
    // A check box reacts to clicks on its box and label, not on the empty
    // rest of its rectangle.
    const QPoint at = qobject_cast<QCheckBox*>(w) ? QPoint(std::min(8, w->width() / 2), w->height() / 2)
                                                  : w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
    settle();
}

void OpenWindow::focusControl(USHORT id)
{
    // A control that already has the focus is not clicked again, since a click can do more than
    // move the focus, such as toggling a check box.
    if (focusedId() != id)
        click(id);
}

void OpenWindow::type(USHORT id, const QString& text)
{
    focusControl(id);
    // The click may have put the cursor in the middle of the text, so it is moved to the end
    // before typing.
    pressKey(Qt::Key_End);
    typeHere(text);
}

void OpenWindow::replaceText(USHORT id, const QString& text)
{
    focusControl(id);
    // The first character typed replaces the selection. With an empty `text` nothing is typed, so
    // the old contents stay, selected.
    pressKey(Qt::Key_A, Qt::ControlModifier);
    typeHere(text);
}

void OpenWindow::typeHere(const QString& text)
{
    // Chosen once for the whole text: if a key moves the focus, the remaining characters still go
    // to the first target.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : widget_.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F) {
            QTest::keyClick(target, static_cast<char>(ch.unicode()));
            continue;
        }
        // A character beyond the first plane is one key, both its halves.
        const qsizetype units = ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        // Characters outside printable ASCII have no key code to look up, so the event carries
        // only their text.
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text.mid(i, units), Qt::NoModifier);
        // With a letter, a surrogate pair and another letter, the pair at index 1 has two units:
        // `i` becomes 2 here and the loop's own step takes it to 3, the last letter.
        i += units - 1;
    }
    settle();
}

void OpenWindow::spinUp(USHORT id, int times)
{
    focusControl(id);
    for (int i = 0; i < times; ++i)
        pressKey(Qt::Key_Up);
}

void OpenWindow::spinDown(USHORT id, int times)
{
    focusControl(id);
    for (int i = 0; i < times; ++i)
        pressKey(Qt::Key_Down);
}

void OpenWindow::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : widget_.data();
    // Once the window is gone and nothing has the focus, the key is dropped silently.
    if (target == nullptr)
        return;
    QTest::keyClick(target, key, modifiers);
    settle();
}

void OpenWindow::closeWindow()
{
    if (widget_)
        widget_->close();
    settle();
}

void OpenWindow::pressBoxButton(ULONG mbid)
{
    // Any value but MBID_CANCEL looks for the OK button. A button the box does not have, such as
    // Cancel on a box with only OK, is reported as a failure.
    auto* box = qobject_cast<QMessageBox*>(widget_.data());
    QAbstractButton* button =
        box ? box->button(mbid == MBID_CANCEL ? QMessageBox::Cancel : QMessageBox::Ok) : nullptr;
    if (button == nullptr) {
        ADD_FAILURE() << "no button " << mbid << " in " << describe();
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
}

void OpenWindow::settle()
{
    // Handling one event may post another, so a single pass is not enough. The fixed count keeps a
    // window that goes on posting from holding the script here.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

ScriptedUser::ScriptedUser(int timeoutMs) : timeoutMs_(timeoutMs)
{
    // The hook keeps `this` and the destructor clears it, so only one ScriptedUser should be alive
    // at a time.
    platform::qt::setModalHook([this](const ModalWindow& window) { run(window); });
}

ScriptedUser::~ScriptedUser()
{
    // Cleared first, so that no window opening later calls into a destroyed object.
    platform::qt::setModalHook({});
    if (!scripts_.empty())
        ADD_FAILURE() << scripts_.size() << " scripted window(s) never opened";
}

ScriptedUser& ScriptedUser::then(Script script)
{
    scripts_.push_back(std::move(script));
    return *this;
}

void ScriptedUser::run(const ModalWindow& window)
{
    ++seen_;
    OpenWindow open(window);
    // Taken now, because the window may no longer be able to describe itself when the timer
    // reports it.
    const std::string what = open.describe();
    QPointer<QWidget> widget = window.widget;
    const auto kind = window.kind;
    const HWND hwnd = window.hwnd;
    // The time runs from here, so it includes the wait for activation and the script itself. With
    // the widget as context the timer is dropped when the widget is destroyed, and the lambda does
    // without `this`, so it may fire after the ScriptedUser is gone.
    QTimer::singleShot(timeoutMs_, widget, [widget, kind, hwnd, what] {
        if (widget && widget->isVisible()) {
            ADD_FAILURE() << what << " still open after its script";
            forceClose(kind, hwnd, widget);
        }
    });
    if (scripts_.empty()) {
        ADD_FAILURE() << "unexpected " << what;
        forceClose(kind, hwnd, widget);
        return;
    }
    // Taken off the queue before it runs: a script may open a further modal window, and the nested
    // call to run() must then find the next script at the front.
    Script script = std::move(scripts_.front());
    scripts_.pop_front();
    // Focus changes need an active window.
    widget->activateWindow();
    // The toolkit may call the window active while its owner still has the
    // keyboard; wait until the keys really go to it.
    if (!QTest::qWaitForWindowActive(widget, 2000) ||
        !QTest::qWaitFor([widget] { return QApplication::activeWindow() == widget->window(); }, 2000))
        ADD_FAILURE() << what << " never became active";
    script(open);
}

} // namespace twtest
