// SPDX-License-Identifier: MIT
// The standard frame on the desktop: a top-level window with its title and
// icon, the system menu, the menu bar, the vertical scroll bar, the
// accelerators and the client area. The parts have files of their own
// (qt_menus.cpp, qt_scroll_bar.cpp, qt_client.cpp); this one puts them
// together.
#include "qt_frame_parts.h"
#include "qt_screen_fit.h"

#include "platform/pm_ctl.h"
#include "platform/pm_win.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenuBar>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace platform::qt {
namespace {

class FrameWidget final : public QWidget {
public:
    explicit FrameWidget(HWND hwnd) : hwnd_(hwnd)
    {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        body_ = new QHBoxLayout;
        body_->setContentsMargins(0, 0, 0, 0);
        body_->setSpacing(0);
        outer->addLayout(body_, 1);
        outer_ = outer;
    }

    QVBoxLayout* outerLayout() { return outer_; }
    QHBoxLayout* body() { return body_; }
    // Runs `work` once the window has been drawn for the first time.
    void afterFirstPaint(std::function<void()> work) { afterFirstPaint_ = std::move(work); }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QWidget::paintEvent(e);
        if (afterFirstPaint_) {
            // After this paint has reached the screen.
            QTimer::singleShot(0, this, std::move(afterFirstPaint_));
            afterFirstPaint_ = nullptr;
        }
    }

    // The close box asks the program, through WM_CLOSE, instead of closing.
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore();
        WinPostMsg(hwnd_, WM_CLOSE, MPVOID, MPVOID);
    }

private:
    HWND hwnd_;
    QVBoxLayout* outer_;
    QHBoxLayout* body_;
    std::function<void()> afterFirstPaint_;
};

QKeySequence acceleratorKey(const AccelEntry& entry)
{
    int modifiers = 0;
    if (entry.flags & AF_SHIFT)
        modifiers |= Qt::SHIFT;
    if (entry.flags & AF_CONTROL)
        modifiers |= Qt::CTRL;
    if (entry.flags & AF_ALT)
        modifiers |= Qt::ALT;
    int key = 0;
    if (entry.flags & AF_VIRTUALKEY) {
        if (entry.key >= VK_F1 && entry.key <= VK_F12)
            key = Qt::Key_F1 + (entry.key - VK_F1);
        else if (entry.key == VK_ENTER)
            key = Qt::Key_Return;
        else if (entry.key == VK_ESC)
            key = Qt::Key_Escape;
    } else {
        QChar ch(entry.key);
        key = ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - 'A') : ch.unicode();
    }
    return key == 0 ? QKeySequence() : QKeySequence(modifiers | key);
}

} // namespace

void QtDriver::createFrame(HWND frame, ULONG frameFlags, ULONG resourceId)
{
    registerMenuClass();
    registerScrollBarClass();
    auto* widget = new FrameWidget(frame);
    addPeer(frame, widget).onTextChanged = [frame] {
        if (QWidget* w = peerWidget(frame); w != nullptr)
            if (platform::Window* rec = findWindow(frame))
                w->setWindowTitle(QString::fromStdString(rec->text));
    };
    if (platform::Window* rec = findWindow(frame))
        widget->setWindowTitle(QString::fromStdString(rec->text));

    if (frameFlags & FCF_ICON) {
        if (const PictureResource* icon = platform::findIcon(resourceId)) {
            // The picture also at the sizes desktops ask for, scaled
            // without smoothing, so that it stays sharp. The first window
            // shows only the title bar's: every size goes to the X server
            // each time the icon is set, a third of a megabyte, so the
            // larger ones for task switchers and docks follow once the
            // window is on screen.
            const QPixmap picture = pictureToPixmap(*icon);
            const auto scaled = [picture](int size) {
                return picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            };
            QIcon titleBarIcon(picture);
            titleBarIcon.addPixmap(scaled(16));
            widget->setWindowIcon(titleBarIcon);
            widget->afterFirstPaint([widget, titleBarIcon, scaled] {
                QIcon everySize = titleBarIcon;
                for (int size : {48, 64, 128, 256})
                    everySize.addPixmap(scaled(size));
                widget->setWindowIcon(everySize);
                QApplication::setWindowIcon(everySize);
            });
        }
    }

    QMenuBar* bar = nullptr;
    if (frameFlags & (FCF_MENU | FCF_SYSMENU)) {
        bar = new QMenuBar(widget);
        bar->setNativeMenuBar(false);
        widget->outerLayout()->setMenuBar(bar);
    }

    if (frameFlags & FCF_SYSMENU)
        createSystemMenu(frame, bar, widget);

    if (frameFlags & FCF_MENU)
        if (const MenuTemplate* t = platform::findMenu(resourceId))
            createMenuBar(frame, bar, *t);

    if (bar != nullptr && (frameFlags & FCF_MENU)) {
        // F10 opens the menu bar at its first menu, for the keyboard to go
        // on from there.
        auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), widget);
        menuKey->setContext(Qt::WindowShortcut);
        QObject::connect(menuKey, &QShortcut::activated, bar, [bar] {
            for (QAction* action : bar->actions())
                if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
                    bar->setActiveAction(action);
                    return;
                }
        });
    }

    if (frameFlags & FCF_ACCELTABLE) {
        if (const AccelTable* table = platform::findAccelTable(resourceId)) {
            for (const AccelEntry& entry : table->entries) {
                QKeySequence keys = acceleratorKey(entry);
                if (keys.isEmpty())
                    continue;
                auto* shortcut = new QShortcut(keys, widget);
                shortcut->setContext(Qt::WindowShortcut);
                const USHORT command = entry.command;
                const ULONG msg = (entry.flags & AF_SYSCOMMAND) ? WM_SYSCOMMAND : WM_COMMAND;
                QObject::connect(shortcut, &QShortcut::activated, widget, [frame, command, msg] {
                    WinPostMsg(frame, msg, MPFROMSHORT(command), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
                });
            }
        }
    }

    if (frameFlags & FCF_SYSMENU) {
        // The system menu's Close key, also where no window manager offers it.
        auto* close = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), widget);
        close->setContext(Qt::WindowShortcut);
        QObject::connect(close, &QShortcut::activated, widget, [frame] {
            WinPostMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        });
    }

    if (frameFlags & FCF_VERTSCROLL) {
        HWND hwnd = createWindow(frame, WC_SCROLLBAR, nullptr, 0, frame, FID_VERTSCROLL);
        widget->body()->addWidget(makeScrollBar(frame, hwnd, Qt::Vertical));
    }

    // The shell picks the place; the size suits a list of reminders, as far
    // as the screen has room for it.
    const QRect area = usableArea(QPoint(), decorationAllowance((frameFlags & FCF_TITLEBAR) != 0));
    widget->resize(area.isEmpty() ? QSize(720, 480) : QSize(720, 480).boundedTo(area.size()));
}

void QtDriver::attachClient(HWND frame, HWND client)
{
    auto* frameWidget = dynamic_cast<FrameWidget*>(peerWidget(frame));
    if (frameWidget == nullptr)
        return;
    QWidget* widget = createClientWidget(client);
    frameWidget->body()->insertWidget(0, widget, 1);
    widget->setFocus();
}

} // namespace platform::qt
