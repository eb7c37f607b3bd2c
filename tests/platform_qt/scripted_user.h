// SPDX-License-Identifier: MIT
// A scripted user for dialog and message box tests: each modal window that
// opens gets the next script, which reads the window and acts on it with
// the mouse and keyboard the way a person would.
//
//     twtest::ScriptedUser user;
//     user.then([](twtest::OpenWindow& w) {
//         w.type(544, "hello");
//         w.pressEnter();
//     });
//     EXPECT_EQ(WinDlgBox(HWND_DESKTOP, NULLHANDLE, proc, NULLHANDLE, 512, nullptr), 592u);
#pragma once

#include "platform/qt/qt_driver.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <string>

namespace twtest {

// One modal window while it is open.
class OpenWindow {
public:
    explicit OpenWindow(const platform::qt::ModalWindow& window);

    bool isDialog() const { return kind_ == platform::qt::ModalWindow::Kind::Dialog; }
    bool isMessageBox() const { return kind_ == platform::qt::ModalWindow::Kind::MessageBox; }
    HWND dialog() const { return hwnd_; }
    QWidget* widget() const { return widget_; }
    // Still on screen: false once the window was dismissed.
    bool isOpen() const;
    // What the window shows, for failure messages.
    std::string describe() const;

    // A message box's text, caption and style.
    std::string text() const;
    std::string caption() const;
    ULONG style() const;

    // A dialog's controls, read through the layer's calls.
    std::string itemText(USHORT id, LONG bufferLength = 512) const; // WinQueryDlgItemText
    USHORT checkState(USHORT id) const;                              // BM_QUERYCHECK
    LONG spinIndex(USHORT id) const;   // SPBM_QUERYVALUE, leaving typed text alone
    QString shownText(USHORT id) const; // the text an entry field or spin button shows
    QWidget* control(USHORT id) const;  // the control's widget, or null
    QLineEdit* field(USHORT id) const;  // an entry field, or a spin button's field; or null
    USHORT focusedId() const;           // the control with the focus; 0 for none

    // Acting as the user. Each action lets the events it causes arrive.
    void click(USHORT id);                      // left click on the control
    void type(USHORT id, const QString& text);  // click the control, go to its end, type
    void replaceText(USHORT id, const QString& text); // click, select all (Ctrl+A), type
    void typeHere(const QString& text);         // type into whatever has the focus
    void spinUp(USHORT id, int times = 1);      // Up arrow in the spin button
    void spinDown(USHORT id, int times = 1);    // Down arrow in the spin button
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void pressEnter() { pressKey(Qt::Key_Return); }
    void pressEsc() { pressKey(Qt::Key_Escape); }
    void pressTab() { pressKey(Qt::Key_Tab); }
    void pressBacktab() { pressKey(Qt::Key_Backtab, Qt::ShiftModifier); }
    void closeWindow();                 // the close box
    void pressBoxButton(ULONG mbid);    // a message box's MBID_OK or MBID_CANCEL button
    void settle();                      // lets posted messages and events arrive

private:
    void focusControl(USHORT id);

    platform::qt::ModalWindow::Kind kind_;
    HWND hwnd_;
    QPointer<QWidget> widget_;
    const platform::MessageBoxRequest* box_;
};

using Script = std::function<void(OpenWindow&)>;

// Answers modal windows while it lives. A window that opens with no script
// left, or that is still open `timeoutMs` after its script ended, fails the
// test and is closed, so a test never hangs in a modal loop.
class ScriptedUser {
public:
    explicit ScriptedUser(int timeoutMs = 5000);
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // The script for the next modal window that opens.
    ScriptedUser& then(Script script);
    int windowsSeen() const { return seen_; }

private:
    void run(const platform::qt::ModalWindow& window);

    std::deque<Script> scripts_;
    int timeoutMs_;
    int seen_ = 0;
};

} // namespace twtest
