// SPDX-License-Identifier: MIT
// The standard frame on the desktop: a top-level window with its title and
// icon, the system menu, the menu bar, the vertical scroll bar, the
// accelerators and the client area.
#include "qt_driver.h"
#include "qt_help.h"

#include "platform/pm_ctl.h"
#include "platform/pm_win.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::qt {
namespace {

// ---------------------------------------------------------------- menus

struct MenuItem {
    MENUITEM item;
    std::string text;
};

enum class MenuKind { Bar, System, Popup };

// What shows one item of a menu bar: an action in the bar.
struct BarItem {
    USHORT id;
    QPointer<QAction> action;
};

struct Menu {
    MenuKind kind = MenuKind::Popup;
    HWND frame = NULLHANDLE; // whose commands the menu sends
    std::vector<MenuItem> items;
    QPointer<QMenuBar> bar;        // Bar
    QPointer<QToolButton> button;  // System
    QPointer<QMenu> popup;         // Popup
    std::vector<BarItem> barItems; // Bar
};

std::unordered_map<HWND, Menu>& menus()
{
    static std::unordered_map<HWND, Menu> map;
    return map;
}

Menu* findMenu(HWND hwnd)
{
    auto it = menus().find(hwnd);
    return it == menus().end() ? nullptr : &it->second;
}

void postCommand(HWND frame, const MENUITEM& item, USHORT source)
{
    const ULONG msg = (item.afStyle & MIS_SYSCOMMAND) ? WM_SYSCOMMAND : WM_COMMAND;
    WinPostMsg(frame, msg, MPFROMSHORT(item.id), MPFROM2SHORT(source, FALSE));
}

void fillPopup(HWND hwnd, QMenu* popup);

// F1 on an open pull-down (or the system menu) asks for the frame's context
// help, which the frame's own F1 key cannot do while a pull-down has the
// keyboard. The pull-downs close when help shows.
class PullDownHelpKey final : public QObject {
public:
    using QObject::QObject;

    static PullDownHelpKey* instance()
    {
        static QPointer<PullDownHelpKey> filter;
        if (!filter)
            filter = new PullDownHelpKey(qApp);
        return filter;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        const Menu* menu = findMenu(windowOfWidget(qobject_cast<QWidget*>(watched)));
        if (menu == nullptr || helpInstanceFor(menu->frame) == NULLHANDLE)
            return false;
        const HWND frame = menu->frame;
        showFrameHelp(frame, takeMenuBarHighlight(frame));
        return true;
    }
};

// The system menu's own commands act on the window at once; Close goes
// through the frame, so the program hears of it.
void systemCommand(HWND frame, USHORT id)
{
    QWidget* w = peerWidget(frame);
    if (w == nullptr)
        return;
    switch (id) {
    case SC_RESTORE: w->showNormal(); break;
    case SC_MINIMIZE: w->showMinimized(); break;
    case SC_MAXIMIZE: w->showMaximized(); break;
    // Moving and sizing are the window system's, which follows the pointer
    // from here; where it cannot, the window just comes to the front.
    case SC_MOVE:
        w->activateWindow();
        if (QWindow* window = w->windowHandle())
            window->startSystemMove();
        break;
    case SC_SIZE:
        w->activateWindow();
        if (QWindow* window = w->windowHandle())
            window->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        break;
    default: WinPostMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE)); break;
    }
}

// The system menu offers Restore, Maximize and Minimize (and Move and
// Size) only when they would do something to the window as it is now.
void enableWindowCommands(QMenu* popup, const QWidget* window)
{
    const bool maximized = window->isMaximized();
    const bool minimized = window->isMinimized();
    for (QAction* action : popup->actions()) {
        switch (action->data().toInt()) {
        case SC_RESTORE: action->setEnabled(maximized || minimized); break;
        case SC_MAXIMIZE: action->setEnabled(!maximized); break;
        case SC_MINIMIZE: action->setEnabled(!minimized); break;
        case SC_MOVE:
        case SC_SIZE: action->setEnabled(!maximized && !minimized); break;
        default: break;
        }
    }
}

QAction* addItemAction(QWidget* container, const MenuItem& entry, HWND frame)
{
    auto* action = new QAction(mnemonicText(entry.text.c_str()), container);
    action->setData(static_cast<int>(entry.item.id));
    action->setEnabled(!(entry.item.afAttribute & MIA_DISABLED));
    if (entry.item.afAttribute & MIA_CHECKED) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    const MENUITEM item = entry.item;
    QObject::connect(action, &QAction::triggered, container, [frame, item] {
        if ((item.afStyle & MIS_SYSCOMMAND) && item.id != SC_CLOSE)
            systemCommand(frame, item.id);
        else
            postCommand(frame, item, CMDSRC_MENU);
    });
    container->addAction(action);
    return action;
}

void fillPopup(HWND hwnd, QMenu* popup)
{
    Menu* menu = findMenu(hwnd);
    if (menu == nullptr || popup == nullptr)
        return;
    popup->clear();
    popup->installEventFilter(PullDownHelpKey::instance());
    menu->popup = popup;
    for (const MenuItem& entry : menu->items) {
        if (entry.item.afStyle & MIS_SEPARATOR) {
            popup->addSeparator();
        } else if ((entry.item.afStyle & MIS_SUBMENU) && entry.item.hwndSubMenu != NULLHANDLE) {
            QMenu* sub = popup->addMenu(mnemonicText(entry.text.c_str()));
            fillPopup(entry.item.hwndSubMenu, sub);
        } else {
            addItemAction(popup, entry, menu->frame);
        }
    }
}

// A menu bar whose items after a separator stand at its right end, as a
// button separator puts them, while the keyboard still reaches them along
// the bar like any other item.
class RightAlignedBarStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_DrawMenuBarSeparator)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void rebuildBar(Menu& menu)
{
    QMenuBar* bar = menu.bar;
    if (bar == nullptr)
        return;
    bar->clear();
    menu.barItems.clear();
    bool right = false;
    for (const MenuItem& entry : menu.items) {
        // A button separator puts this item and the ones after it at the
        // right end of the bar.
        if ((entry.item.afStyle & MIS_BUTTONSEPARATOR) && !right) {
            right = true;
            if (dynamic_cast<RightAlignedBarStyle*>(bar->style()) == nullptr) {
                auto* style = new RightAlignedBarStyle(QApplication::style()->name());
                style->setParent(bar);
                bar->setStyle(style);
            }
            bar->addSeparator();
        }
        if ((entry.item.afStyle & MIS_SUBMENU) && entry.item.hwndSubMenu != NULLHANDLE) {
            QMenu* sub = bar->addMenu(mnemonicText(entry.text.c_str()));
            fillPopup(entry.item.hwndSubMenu, sub);
            menu.barItems.push_back(BarItem{entry.item.id, sub->menuAction()});
        } else if (entry.item.afStyle & MIS_SEPARATOR) {
            if (!right)
                bar->addSeparator();
        } else {
            menu.barItems.push_back(BarItem{entry.item.id, addItemAction(bar, entry, menu.frame)});
        }
    }
}

// Brings the menu on screen up to date after a change of its items.
void refresh(HWND hwnd)
{
    Menu* menu = findMenu(hwnd);
    if (menu == nullptr)
        return;
    switch (menu->kind) {
    case MenuKind::Bar: rebuildBar(*menu); break;
    case MenuKind::System:
        if (!menu->items.empty() && menu->button && menu->button->menu())
            fillPopup(menu->items.front().item.hwndSubMenu, menu->button->menu());
        break;
    case MenuKind::Popup:
        fillPopup(hwnd, menu->popup);
        break;
    }
}

// The menu (this one or an ancestor) whose peer shows `hwnd`'s items.
void refreshUpwards(HWND hwnd)
{
    for (HWND h = hwnd; h != NULLHANDLE; h = WinQueryWindow(h, QW_OWNER)) {
        Menu* menu = findMenu(h);
        if (menu == nullptr)
            break;
        if (menu->kind != MenuKind::Popup || menu->popup) {
            refresh(h);
            return;
        }
    }
}

bool queryItem(HWND hwnd, USHORT id, bool searchSubmenus, MENUITEM* out)
{
    Menu* menu = findMenu(hwnd);
    if (menu == nullptr)
        return false;
    for (const MenuItem& entry : menu->items) {
        if (entry.item.id == id) {
            if (out)
                *out = entry.item;
            return true;
        }
    }
    if (searchSubmenus)
        for (const MenuItem& entry : menu->items)
            if (entry.item.hwndSubMenu != NULLHANDLE && queryItem(entry.item.hwndSubMenu, id, true, out))
                return true;
    return false;
}

MRESULT menuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Menu* menu = findMenu(hwnd);
    if (menu == nullptr)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case MM_QUERYITEMCOUNT:
        return MRFROMSHORT(static_cast<USHORT>(menu->items.size()));
    case MM_ITEMIDFROMPOSITION: {
        SHORT position = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (position < 0 || static_cast<std::size_t>(position) >= menu->items.size())
            return MRFROMSHORT(static_cast<USHORT>(MIT_NONE));
        return MRFROMSHORT(menu->items[static_cast<std::size_t>(position)].item.id);
    }
    case MM_ITEMPOSITIONFROMID: {
        USHORT id = SHORT1FROMMP(mp1);
        for (std::size_t i = 0; i < menu->items.size(); ++i)
            if (menu->items[i].item.id == id)
                return MRFROMSHORT(static_cast<USHORT>(i));
        return MRFROMSHORT(static_cast<USHORT>(MIT_NONE));
    }
    case MM_QUERYITEM:
        return MRFROMLONG(queryItem(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0,
                                    static_cast<MENUITEM*>(PVOIDFROMMP(mp2)))
                              ? TRUE
                              : FALSE);
    case MM_INSERTITEM: {
        const auto* item = static_cast<const MENUITEM*>(PVOIDFROMMP(mp1));
        if (item == nullptr)
            return MRFROMSHORT(static_cast<USHORT>(MIT_ERROR));
        MenuItem entry{*item, static_cast<const char*>(PVOIDFROMMP(mp2)) ? static_cast<const char*>(PVOIDFROMMP(mp2)) : ""};
        std::size_t position = item->iPosition < 0 || static_cast<std::size_t>(item->iPosition) > menu->items.size()
                                   ? menu->items.size()
                                   : static_cast<std::size_t>(item->iPosition);
        entry.item.iPosition = static_cast<SHORT>(position);
        menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(position), entry);
        refreshUpwards(hwnd);
        return MRFROMSHORT(static_cast<USHORT>(position));
    }
    case MM_DELETEITEM: {
        USHORT id = SHORT1FROMMP(mp1);
        for (auto it = menu->items.begin(); it != menu->items.end(); ++it) {
            if (it->item.id == id) {
                menu->items.erase(it);
                refreshUpwards(hwnd);
                return MRFROMSHORT(static_cast<USHORT>(menu->items.size()));
            }
        }
        return MRFROMSHORT(static_cast<USHORT>(menu->items.size()));
    }
    case WM_DESTROY:
        menus().erase(hwnd);
        return MRVOID;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Creates the menu window of a pull-down and its own pull-downs.
HWND createPopupMenu(HWND owner, HWND frame, USHORT id, std::span<const MenuItemTemplate> items)
{
    HWND hwnd = createWindow(owner, WC_MENU, nullptr, 0, owner, id);
    Menu& menu = menus()[hwnd];
    menu.kind = MenuKind::Popup;
    menu.frame = frame;
    for (const MenuItemTemplate& t : items) {
        MENUITEM item{static_cast<SHORT>(menu.items.size()), t.style, t.attribute, static_cast<USHORT>(t.id),
                      NULLHANDLE, 0};
        if ((t.style & MIS_SUBMENU) && !t.submenu.empty())
            item.hwndSubMenu = createPopupMenu(hwnd, frame, static_cast<USHORT>(t.id), t.submenu);
        menus()[hwnd].items.push_back(MenuItem{item, t.text ? t.text : ""});
    }
    return hwnd;
}

MRESULT scrollBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

void registerClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    WinRegisterClass(NULLHANDLE, WC_MENU, menuProc, 0, 0);
    WinRegisterClass(NULLHANDLE, WC_SCROLLBAR, scrollBarProc, 0, 0);
}

constexpr MenuItemTemplate kSystemItems[] = {
    {"~Restore", static_cast<SHORT>(SC_RESTORE), MIS_TEXT | MIS_SYSCOMMAND, 0, {}},
    {"~Move", static_cast<SHORT>(SC_MOVE), MIS_TEXT | MIS_SYSCOMMAND, 0, {}},
    {"~Size", static_cast<SHORT>(SC_SIZE), MIS_TEXT | MIS_SYSCOMMAND, 0, {}},
    {"Mi~nimize", static_cast<SHORT>(SC_MINIMIZE), MIS_TEXT | MIS_SYSCOMMAND, 0, {}},
    {"Ma~ximize", static_cast<SHORT>(SC_MAXIMIZE), MIS_TEXT | MIS_SYSCOMMAND, 0, {}},
    {nullptr, -1, MIS_SEPARATOR, 0, {}},
    {"~Close\tAlt+F4", static_cast<SHORT>(SC_CLOSE), MIS_TEXT | MIS_SYSCOMMAND, 0, {}},
};

// ------------------------------------------------------------ scroll bar

MRESULT scrollBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* bar = qobject_cast<QScrollBar*>(peerWidget(hwnd));
    if (bar == nullptr)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    const QSignalBlocker quiet(bar);
    switch (msg) {
    case SBM_SETSCROLLBAR: {
        const SHORT first = static_cast<SHORT>(SHORT1FROMMP(mp2));
        const SHORT last = static_cast<SHORT>(SHORT2FROMMP(mp2));
        bar->setRange(first, std::max(first, last));
        bar->setValue(static_cast<SHORT>(SHORT1FROMMP(mp1)));
        bar->setEnabled(last > first);
        return MRFROMLONG(TRUE);
    }
    case SBM_SETPOS:
        bar->setValue(static_cast<SHORT>(SHORT1FROMMP(mp1)));
        return MRFROMLONG(TRUE);
    case SBM_QUERYPOS:
        return MRFROMSHORT(static_cast<USHORT>(bar->value()));
    case SBM_QUERYRANGE:
        return MPFROM2SHORT(static_cast<USHORT>(bar->minimum()), static_cast<USHORT>(bar->maximum()));
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Tells the frame of a scroll command, as the bar itself does: the command,
// then the end of scrolling.
void postScroll(HWND frame, ULONG message, USHORT id, int position, USHORT command)
{
    auto post = [&](USHORT what) {
        WinPostMsg(frame, message, MPFROMSHORT(id),
                   MPFROM2SHORT(static_cast<USHORT>(static_cast<SHORT>(position)), what));
    };
    post(command);
    post(SB_ENDSCROLL);
}

// The wheel scrolls by lines through the bar's own line commands, the
// desktop's number of lines a notch, so the list and the slider move
// together. A touchpad's small steps add up to whole lines.
class WheelLines final : public QObject {
public:
    WheelLines(HWND frame, QScrollBar* bar) : QObject(bar), frame_(frame), bar_(bar) {}

    void wheel(QWheelEvent* e)
    {
        e->accept();
        if (!bar_->isEnabled())
            return;
        pending_ += e->angleDelta().y();
        const int perNotch = std::max(1, QApplication::wheelScrollLines());
        // 120 is one notch of a wheel.
        while (pending_ >= 120 / perNotch || pending_ <= -120 / perNotch) {
            const bool up = pending_ > 0;
            pending_ += up ? -(120 / perNotch) : 120 / perNotch;
            postScroll(frame_, WM_VSCROLL, FID_VERTSCROLL, bar_->value(), up ? SB_LINEUP : SB_LINEDOWN);
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::Wheel)
            return false;
        wheel(static_cast<QWheelEvent*>(e));
        return true;
    }

private:
    HWND frame_;
    QScrollBar* bar_;
    int pending_ = 0;
};

// The frame's vertical scroll bar, when it has one on screen.
QScrollBar* verticalBarOf(HWND frame)
{
    return qobject_cast<QScrollBar*>(peerWidget(WinWindowFromID(frame, FID_VERTSCROLL)));
}

// A scroll bar that, like the system's, only reports what the user does:
// the slider moves when the program sets its position.
QScrollBar* makeScrollBar(HWND frame, HWND hwnd, Qt::Orientation orientation)
{
    auto* bar = new QScrollBar(orientation);
    bar->setTracking(false);
    bar->setRange(0, 0);
    bar->setPageStep(1);
    bar->setEnabled(false);
    const ULONG message = orientation == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
    const USHORT id = orientation == Qt::Vertical ? FID_VERTSCROLL : FID_HORZSCROLL;
    auto post = [frame, message, id](int position, USHORT command) {
        WinPostMsg(frame, message, MPFROMSHORT(id),
                   MPFROM2SHORT(static_cast<USHORT>(static_cast<SHORT>(position)), command));
    };
    QObject::connect(bar, &QScrollBar::actionTriggered, bar, [bar, post, frame, message, id](int action) {
        USHORT command = 0;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: command = SB_LINEUP; break;
        case QAbstractSlider::SliderSingleStepAdd: command = SB_LINEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: command = SB_PAGEUP; break;
        case QAbstractSlider::SliderPageStepAdd: command = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderMove:
            post(bar->sliderPosition(), SB_SLIDERTRACK);
            return;
        case QAbstractSlider::SliderToMinimum:
        case QAbstractSlider::SliderToMaximum:
            post(bar->sliderPosition(), SB_SLIDERPOSITION);
            post(bar->sliderPosition(), SB_ENDSCROLL);
            return;
        default:
            return;
        }
        // Undo the toolkit's own step; the program moves the slider.
        bar->setSliderPosition(bar->value());
        postScroll(frame, message, id, bar->value(), command);
    });
    QObject::connect(bar, &QScrollBar::sliderReleased, bar, [bar, post] {
        post(bar->sliderPosition(), SB_SLIDERPOSITION);
        post(bar->sliderPosition(), SB_ENDSCROLL);
    });
    if (orientation == Qt::Vertical)
        bar->installEventFilter(new WheelLines(frame, bar));
    addPeer(hwnd, bar).deleteWithWindow = false; // the frame's widget owns it
    return bar;
}

// ---------------------------------------------------------------- client

class ClientWidget;
void refreshAccessibleLines(ClientWidget* client);

class ClientWidget final : public QWidget {
public:
    explicit ClientWidget(HWND hwnd) : hwnd_(hwnd)
    {
        setMouseTracking(true);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
        setFocusPolicy(Qt::StrongFocus);
    }

    HWND hwnd() const { return hwnd_; }
    // Counts the paints, so that what a screen reader was told of the
    // client can be known to be out of date.
    unsigned paints() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter painter(this);
        enterPaintEvent(hwnd_, &painter, e->rect());
        WinSendMsg(hwnd_, WM_PAINT, MPVOID, MPVOID);
        leavePaintEvent(hwnd_);
        shownChanged();
    }
    void resizeEvent(QResizeEvent* e) override
    {
        shownChanged();
        WinSendMsg(hwnd_, WM_SIZE,
                   MPFROM2SHORT(static_cast<USHORT>(e->oldSize().width()), static_cast<USHORT>(e->oldSize().height())),
                   MPFROM2SHORT(static_cast<USHORT>(width()), static_cast<USHORT>(height())));
        if (platform::Window* w = findWindow(hwnd_); w && (w->classStyle & CS_SIZEREDRAW))
            update();
    }
    void mouseMoveEvent(QMouseEvent* e) override { pointerAt(e->position().toPoint(), true); }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        MPARAM where = pointerAt(e->position().toPoint(), false);
        WinSendMsg(hwnd_, WM_BUTTON1DOWN, where, MPFROM2SHORT(0, 0));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        MPARAM where = pointerAt(e->position().toPoint(), false);
        WinSendMsg(hwnd_, WM_BUTTON1UP, where, MPFROM2SHORT(0, 0));
    }
    // The wheel over the list scrolls it as the wheel over its scroll bar
    // does.
    void wheelEvent(QWheelEvent* e) override
    {
        QScrollBar* bar = verticalBarOf(frame());
        auto* lines = bar != nullptr ? bar->findChild<WheelLines*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        if (lines == nullptr) {
            QWidget::wheelEvent(e);
            return;
        }
        lines->wheel(e);
    }
    // The list's keys are its scroll bar's: a line, a page, the top and
    // the end, as the bar's own commands move it.
    void keyPressEvent(QKeyEvent* e) override
    {
        QScrollBar* bar = verticalBarOf(frame());
        if (bar == nullptr || e->modifiers() != Qt::NoModifier) {
            QWidget::keyPressEvent(e);
            return;
        }
        USHORT command = 0;
        int position = bar->value();
        switch (e->key()) {
        case Qt::Key_Up: command = SB_LINEUP; break;
        case Qt::Key_Down: command = SB_LINEDOWN; break;
        case Qt::Key_PageUp: command = SB_PAGEUP; break;
        case Qt::Key_PageDown: command = SB_PAGEDOWN; break;
        case Qt::Key_Home:
            command = SB_SLIDERPOSITION;
            position = bar->minimum();
            break;
        case Qt::Key_End:
            command = SB_SLIDERPOSITION;
            position = bar->maximum();
            break;
        default: QWidget::keyPressEvent(e); return;
        }
        e->accept();
        if (bar->isEnabled()) // a bar with nothing to scroll sends nothing
            postScroll(frame(), WM_VSCROLL, FID_VERTSCROLL, position, command);
    }
    // The toolkit would report the second press as well; the window gets
    // one double click.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        MPARAM where = pointerAt(e->position().toPoint(), false);
        WinSendMsg(hwnd_, WM_BUTTON1DBLCLK, where, MPFROM2SHORT(0, 0));
    }

private:
    HWND frame() const { return WinQueryWindow(hwnd_, QW_PARENT); }

    // With an assistive technology listening, it hears what changed once
    // the events of this round are done; otherwise nothing is looked at.
    void shownChanged()
    {
        ++paints_;
        if (refreshQueued_ || !QAccessible::isActive())
            return;
        refreshQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            refreshQueued_ = false;
            if (QAccessible::isActive())
                refreshAccessibleLines(this);
        });
    }

    // The pointer position in window coordinates (y up). A button message
    // is preceded by the WM_MOUSEMOVE of a position not yet reported, as
    // the pointer's arrival there would have sent it.
    MPARAM pointerAt(QPoint p, bool moved)
    {
        const USHORT x = static_cast<USHORT>(static_cast<SHORT>(p.x()));
        const USHORT y = static_cast<USHORT>(static_cast<SHORT>(height() - 1 - p.y()));
        MPARAM where = MPFROM2SHORT(x, y);
        if (moved || where != lastMove_) {
            lastMove_ = where;
            WinSendMsg(hwnd_, WM_MOUSEMOVE, where, MPFROM2SHORT(0, 0));
        }
        return where;
    }

    HWND hwnd_;
    MPARAM lastMove_ = reinterpret_cast<MPARAM>(~std::uintptr_t{0});
    unsigned paints_ = 0;
    bool refreshQueued_ = false;
};

// -------------------------------------------------------- accessibility

// One line of what a client shows, as a screen reader reads it.
struct ShownLine {
    QString text;
    QRect bounds; // across the client, in its coordinates
    bool selected = false;
};

// Between the pieces of a line: a screen reader pauses at a comma.
const QString kPieceSeparator = QStringLiteral(", ");

// The lines a paint shows inside `area`: the strings on one baseline make a
// line, read left to right, and a box around a line's middle, no taller
// than two lines, marks it selected. Lines come from the top down.
std::vector<ShownLine> linesOf(const PaintRecord& record, const QRect& area)
{
    std::map<int, std::vector<const PaintedText*>> byBaseline;
    for (const PaintedText& t : record.texts)
        if (!t.text.trimmed().isEmpty() && t.bounds.intersects(area))
            byBaseline[t.baseline.y()].push_back(&t);
    std::vector<ShownLine> lines;
    for (auto& [y, texts] : byBaseline) {
        std::stable_sort(texts.begin(), texts.end(),
                         [](const PaintedText* a, const PaintedText* b) { return a->baseline.x() < b->baseline.x(); });
        QStringList pieces;
        QRect cells;
        for (const PaintedText* t : texts) {
            pieces << t->text.trimmed();
            cells |= t->bounds;
        }
        ShownLine line{pieces.join(kPieceSeparator),
                       QRect(area.left(), cells.top(), area.width(), cells.height()).intersected(area), false};
        const int middle = cells.center().y();
        for (const QRect& box : record.boxes)
            if (box.top() <= middle && middle <= box.bottom() && box.height() <= 2 * cells.height()
                && box.left() <= cells.right() && cells.left() <= box.right())
                line.selected = true;
        lines.push_back(line);
    }
    return lines;
}

class ClientAccessible;

// A line of the client, by its place on screen: row 0 is the top line.
class LineAccessible final : public QAccessibleInterface {
public:
    LineAccessible(const ClientAccessible* list, int row) : list_(list), row_(row) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

private:
    const ShownLine* line() const;

    const ClientAccessible* list_;
    int row_;
};

// A client that the program paints, offered to assistive technologies as a
// list of the lines it shows. The lines come from a paint into an image
// that notes what was drawn, made only when somebody asks after the client
// last painted; each refresh tells what changed since the one before.
class ClientAccessible final : public QAccessibleWidget {
public:
    explicit ClientAccessible(ClientWidget* client) : QAccessibleWidget(client, QAccessible::List) {}
    ~ClientAccessible() override
    {
        for (QAccessible::Id id : ids_)
            if (id != 0)
                QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return static_cast<int>(lines().size()); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= lines().size())
            return nullptr;
        QAccessible::Id& id = ids_[static_cast<std::size_t>(index)];
        if (id == 0)
            id = QAccessible::registerAccessibleInterface(new LineAccessible(this, index));
        return QAccessible::accessibleInterface(id);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        auto* asked = const_cast<QAccessibleInterface*>(child);
        const QAccessible::Id id = asked != nullptr ? QAccessible::uniqueId(asked) : 0;
        for (std::size_t row = 0; id != 0 && row < ids_.size() && row < lines().size(); ++row)
            if (ids_[row] == id)
                return static_cast<int>(row);
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint at = client()->mapFromGlobal(QPoint(x, y));
        for (std::size_t row = 0; row < lines().size(); ++row)
            if (lines()[row].bounds.contains(at))
                return child(static_cast<int>(row));
        return nullptr;
    }

    // The selected line while the client has the keyboard.
    QAccessibleInterface* focusChild() const override
    {
        if (!client()->hasFocus())
            return nullptr;
        for (std::size_t row = 0; row < lines().size(); ++row)
            if (lines()[row].selected)
                return child(static_cast<int>(row));
        return nullptr;
    }

    // Unnamed, the list goes by its window's title.
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            if (const platform::Window* frame = findWindow(WinQueryWindow(client()->hwnd(), QW_PARENT)))
                text = fromUtf8(frame->text);
        return text;
    }

    const std::vector<ShownLine>& lines() const
    {
        refresh();
        return lines_;
    }
    ClientWidget* client() const { return static_cast<ClientWidget*>(widget()); }

    // Reads the lines again when the client has painted since, and tells of
    // the lines that went, came, changed their text or their selection.
    void refresh() const
    {
        if (refreshing_ || (read_ && seen_ == client()->paints()))
            return;
        refreshing_ = true;
        const bool told = read_; // nobody heard of lines never read
        read_ = true;
        seen_ = client()->paints();
        std::vector<ShownLine> now = linesOf(recordPaint(client()->hwnd()), client()->rect());
        // The lines that went are told of while they still stand.
        for (std::size_t row = now.size(); row < ids_.size(); ++row) {
            if (ids_[row] == 0)
                continue;
            QAccessibleEvent gone(QAccessible::accessibleInterface(ids_[row]), QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&gone);
            QAccessible::deleteAccessibleInterface(ids_[row]);
        }
        ids_.resize(now.size(), 0);
        const std::vector<ShownLine> before = std::exchange(lines_, std::move(now));
        const bool focused = client()->hasFocus();
        for (std::size_t row = 0; told && row < lines_.size(); ++row) {
            const ShownLine& line = lines_[row];
            const int index = static_cast<int>(row);
            if (row >= before.size()) {
                tell(index, QAccessible::ObjectCreated);
                if (line.selected)
                    tell(index, QAccessible::SelectionAdd);
                continue;
            }
            const bool renamed = line.text != before[row].text;
            if (renamed && ids_[row] != 0) // an item nobody asked for has no name to update
                tell(index, QAccessible::NameChanged);
            if (line.selected != before[row].selected)
                tell(index, line.selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
            // The keyboard is on the list: the selected line is where it is.
            if (focused && line.selected && (!before[row].selected || renamed))
                tell(index, QAccessible::Focus);
        }
        refreshing_ = false;
    }

private:
    void tell(int row, QAccessible::Event what) const
    {
        QAccessibleEvent event(child(row), what);
        QAccessible::updateAccessibility(&event);
    }

    mutable std::vector<ShownLine> lines_;
    mutable std::vector<QAccessible::Id> ids_; // by row; 0: not asked for yet
    mutable unsigned seen_ = 0;                 // the paint that lines_ stand for
    mutable bool read_ = false;
    mutable bool refreshing_ = false;
};

const ShownLine* LineAccessible::line() const
{
    const std::vector<ShownLine>& lines = list_->lines();
    return static_cast<std::size_t>(row_) < lines.size() ? &lines[static_cast<std::size_t>(row_)] : nullptr;
}

bool LineAccessible::isValid() const
{
    return list_->isValid() && line() != nullptr;
}

QWindow* LineAccessible::window() const
{
    return list_->window();
}

QAccessibleInterface* LineAccessible::parent() const
{
    return const_cast<ClientAccessible*>(list_);
}

QString LineAccessible::text(QAccessible::Text t) const
{
    const ShownLine* shown = line();
    return t == QAccessible::Name && shown != nullptr ? shown->text : QString();
}

QRect LineAccessible::rect() const
{
    const ShownLine* shown = line();
    if (shown == nullptr)
        return QRect();
    return QRect(list_->client()->mapToGlobal(shown->bounds.topLeft()), shown->bounds.size());
}

QAccessible::State LineAccessible::state() const
{
    QAccessible::State state;
    const ShownLine* shown = line();
    if (shown == nullptr) {
        state.invalid = true;
        return state;
    }
    state.selectable = true;
    state.focusable = true;
    state.selected = shown->selected;
    state.focused = shown->selected && list_->client()->hasFocus();
    state.invisible = !list_->client()->isVisible();
    return state;
}

void refreshAccessibleLines(ClientWidget* client)
{
    if (auto* list = dynamic_cast<ClientAccessible*>(QAccessible::queryAccessibleInterface(client)))
        list->refresh();
}

QAccessibleInterface* clientAccessible(const QString&, QObject* object)
{
    auto* client = dynamic_cast<ClientWidget*>(object);
    return client != nullptr ? new ClientAccessible(client) : nullptr;
}

// ----------------------------------------------------------------- frame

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

protected:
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
    registerClasses();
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
            // without smoothing, so that it stays sharp.
            const QPixmap picture = pictureToPixmap(*icon);
            QIcon qicon(picture);
            for (int size : {16, 48, 64, 128, 256})
                qicon.addPixmap(picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            widget->setWindowIcon(qicon);
            QApplication::setWindowIcon(qicon);
        }
    }

    QMenuBar* bar = nullptr;
    if (frameFlags & (FCF_MENU | FCF_SYSMENU)) {
        bar = new QMenuBar(widget);
        bar->setNativeMenuBar(false);
        widget->outerLayout()->setMenuBar(bar);
    }

    if (frameFlags & FCF_SYSMENU) {
        HWND sysMenu = createWindow(frame, WC_MENU, nullptr, 0, frame, FID_SYSMENU);
        Menu& menu = menus()[sysMenu];
        menu.kind = MenuKind::System;
        menu.frame = frame;
        HWND pullDown = createPopupMenu(sysMenu, frame, SC_SYSMENU, kSystemItems);
        menus()[sysMenu].items.push_back(
            MenuItem{MENUITEM{0, MIS_SUBMENU | MIS_BITMAP, 0, SC_SYSMENU, pullDown, 0}, std::string()});
        auto* button = new QToolButton(bar);
        button->setAutoRaise(true);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setIcon(widget->windowIcon());
        button->setToolTip(QStringLiteral("System menu"));
        button->setFocusPolicy(Qt::NoFocus);
        auto* popup = new QMenu(button);
        button->setMenu(popup);
        menus()[sysMenu].button = button;
        fillPopup(pullDown, popup);
        QObject::connect(popup, &QMenu::aboutToShow, popup, [popup, widget] { enableWindowCommands(popup, widget); });
        bar->setCornerWidget(button, Qt::TopLeftCorner);
        addPeer(sysMenu, button).deleteWithWindow = false;
    }

    if (frameFlags & FCF_MENU) {
        if (const MenuTemplate* t = platform::findMenu(resourceId)) {
            HWND menuBar = createWindow(frame, WC_MENU, nullptr, 0, frame, FID_MENU);
            Menu& menu = menus()[menuBar];
            menu.kind = MenuKind::Bar;
            menu.frame = frame;
            menu.bar = bar;
            for (const MenuItemTemplate& item : t->items) {
                MENUITEM mi{static_cast<SHORT>(menus()[menuBar].items.size()), item.style, item.attribute,
                            static_cast<USHORT>(item.id), NULLHANDLE, 0};
                if ((item.style & MIS_SUBMENU) && !item.submenu.empty())
                    mi.hwndSubMenu = createPopupMenu(menuBar, frame, static_cast<USHORT>(item.id), item.submenu);
                menus()[menuBar].items.push_back(MenuItem{mi, item.text ? item.text : ""});
            }
            rebuildBar(menus()[menuBar]);
            addPeer(menuBar, bar).deleteWithWindow = false;
        }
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

    // The shell picks the place; the size suits a list of reminders.
    widget->resize(720, 480);
}

USHORT takeMenuBarHighlight(HWND frame)
{
    USHORT highlighted = static_cast<USHORT>(MIT_NONE);
    const Menu* menu = findMenu(WinWindowFromID(frame, FID_MENU));
    QMenuBar* bar = menu != nullptr && menu->kind == MenuKind::Bar ? menu->bar.data() : nullptr;
    if (bar != nullptr) {
        const QAction* active = bar->activeAction();
        for (const BarItem& item : menu->barItems) {
            if (item.action && item.action == active) {
                highlighted = item.id;
                break;
            }
        }
    }
    for (int guard = 0; QApplication::activePopupWidget() != nullptr && guard < 16; ++guard)
        QApplication::activePopupWidget()->close();
    // A highlight left behind would still be there when the user comes back
    // from help; Esc, the bar's own way out, ends it and hands the keyboard
    // back to where it was.
    if (bar != nullptr && bar->activeAction() != nullptr) {
        QKeyEvent cancel(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &cancel);
    }
    return highlighted;
}

void QtDriver::attachClient(HWND frame, HWND client)
{
    auto* frameWidget = dynamic_cast<FrameWidget*>(peerWidget(frame));
    if (frameWidget == nullptr)
        return;
    static const bool factoryInstalled = (QAccessible::installFactory(clientAccessible), true);
    (void)factoryInstalled;
    auto* widget = new ClientWidget(client);
    addPeer(client, widget).deleteWithWindow = false;
    frameWidget->body()->insertWidget(0, widget, 1);
    widget->setFocus();
}

} // namespace platform::qt
