// SPDX-License-Identifier: MIT
// A frame's menus on the desktop: the menu bar and its pull-downs, and the
// system menu behind a button at the bar's left. Each is a WC_MENU window
// of the core that answers the MM_* messages from its own items, and its
// peer is rebuilt when the items change.
#include "qt_frame_parts.h"
#include "qt_help.h"

#include "platform/pm_ctl.h"
#include "platform/pm_win.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QToolButton>
#include <QWindow>

#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace platform::qt {
namespace {

struct MenuItem {
    MENUITEM item;
    std::string text;
};

// What shows one item of a menu bar: an action in the bar.
struct BarItem {
    USHORT id;
    QPointer<QAction> action;
};

// What shows each kind of menu on the desktop. A menu bar is its bar, with
// the action of each item, for the highlight that help asks about.
struct BarPeer {
    QPointer<QMenuBar> bar;
    std::vector<BarItem> items;
};

// A system menu is the button at the bar's left, whose own menu shows the
// system menu's one pull-down.
struct SystemPeer {
    QPointer<QToolButton> button;
};

// A pull-down is the QMenu it fills, once a bar, a button or the pull-down
// above it has given it one.
struct PopupPeer {
    QPointer<QMenu> menu;
};

// A WC_MENU window: its items, which the MM_* messages answer from, and
// the peer of its kind.
struct Menu {
    HWND frame = NULLHANDLE; // whose commands the menu sends
    std::vector<MenuItem> items;
    std::variant<PopupPeer, BarPeer, SystemPeer> peer;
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
    if (auto* peer = std::get_if<PopupPeer>(&menu->peer))
        peer->menu = popup;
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

void rebuildBar(const Menu& menu, BarPeer& peer)
{
    QMenuBar* bar = peer.bar;
    if (bar == nullptr)
        return;
    bar->clear();
    peer.items.clear();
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
            peer.items.push_back(BarItem{entry.item.id, sub->menuAction()});
        } else if (entry.item.afStyle & MIS_SEPARATOR) {
            if (!right)
                bar->addSeparator();
        } else {
            peer.items.push_back(BarItem{entry.item.id, addItemAction(bar, entry, menu.frame)});
        }
    }
}

// Brings the menu on screen up to date after a change of its items.
void refresh(HWND hwnd)
{
    Menu* menu = findMenu(hwnd);
    if (menu == nullptr)
        return;
    if (auto* bar = std::get_if<BarPeer>(&menu->peer)) {
        rebuildBar(*menu, *bar);
    } else if (auto* system = std::get_if<SystemPeer>(&menu->peer)) {
        if (!menu->items.empty() && system->button && system->button->menu())
            fillPopup(menu->items.front().item.hwndSubMenu, system->button->menu());
    } else {
        fillPopup(hwnd, std::get<PopupPeer>(menu->peer).menu);
    }
}

// The menu (this one or an ancestor) whose peer shows `hwnd`'s items.
void refreshUpwards(HWND hwnd)
{
    for (HWND h = hwnd; h != NULLHANDLE; h = WinQueryWindow(h, QW_OWNER)) {
        Menu* menu = findMenu(h);
        if (menu == nullptr)
            break;
        // A pull-down with no QMenu of its own leaves that to the menu
        // above it.
        const auto* popup = std::get_if<PopupPeer>(&menu->peer);
        if (popup == nullptr || popup->menu) {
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

constexpr MenuItemTemplate kSystemItems[] = {
    {"~Restore", static_cast<SHORT>(SC_RESTORE), MIS_TEXT | MIS_SYSCOMMAND, 0, {}},
    {"~Move", static_cast<SHORT>(SC_MOVE), MIS_TEXT | MIS_SYSCOMMAND, 0, {}},
    {"~Size", static_cast<SHORT>(SC_SIZE), MIS_TEXT | MIS_SYSCOMMAND, 0, {}},
    {"Mi~nimize", static_cast<SHORT>(SC_MINIMIZE), MIS_TEXT | MIS_SYSCOMMAND, 0, {}},
    {"Ma~ximize", static_cast<SHORT>(SC_MAXIMIZE), MIS_TEXT | MIS_SYSCOMMAND, 0, {}},
    {nullptr, -1, MIS_SEPARATOR, 0, {}},
    {"~Close\tAlt+F4", static_cast<SHORT>(SC_CLOSE), MIS_TEXT | MIS_SYSCOMMAND, 0, {}},
};

} // namespace

void registerMenuClass()
{
    static const BOOL registered = WinRegisterClass(NULLHANDLE, WC_MENU, menuProc, 0, 0);
    (void)registered;
}

void createSystemMenu(HWND frame, QMenuBar* bar, QWidget* window)
{
    HWND sysMenu = createWindow(frame, WC_MENU, nullptr, 0, frame, FID_SYSMENU);
    Menu& menu = menus()[sysMenu];
    menu.frame = frame;
    menu.peer = SystemPeer{};
    HWND pullDown = createPopupMenu(sysMenu, frame, SC_SYSMENU, kSystemItems);
    menus()[sysMenu].items.push_back(
        MenuItem{MENUITEM{0, MIS_SUBMENU | MIS_BITMAP, 0, SC_SYSMENU, pullDown, 0}, std::string()});
    auto* button = new QToolButton(bar);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setIcon(window->windowIcon());
    button->setToolTip(QStringLiteral("System menu"));
    button->setFocusPolicy(Qt::NoFocus);
    auto* popup = new QMenu(button);
    button->setMenu(popup);
    std::get<SystemPeer>(menus()[sysMenu].peer).button = button;
    fillPopup(pullDown, popup);
    QObject::connect(popup, &QMenu::aboutToShow, popup, [popup, window] { enableWindowCommands(popup, window); });
    bar->setCornerWidget(button, Qt::TopLeftCorner);
    addPeer(sysMenu, button).deleteWithWindow = false;
}

void createMenuBar(HWND frame, QMenuBar* bar, const MenuTemplate& menuTemplate)
{
    HWND menuBar = createWindow(frame, WC_MENU, nullptr, 0, frame, FID_MENU);
    Menu& menu = menus()[menuBar];
    menu.frame = frame;
    menu.peer = BarPeer{bar, {}};
    for (const MenuItemTemplate& item : menuTemplate.items) {
        MENUITEM mi{static_cast<SHORT>(menus()[menuBar].items.size()), item.style, item.attribute,
                    static_cast<USHORT>(item.id), NULLHANDLE, 0};
        if ((item.style & MIS_SUBMENU) && !item.submenu.empty())
            mi.hwndSubMenu = createPopupMenu(menuBar, frame, static_cast<USHORT>(item.id), item.submenu);
        menus()[menuBar].items.push_back(MenuItem{mi, item.text ? item.text : ""});
    }
    Menu& built = menus()[menuBar];
    rebuildBar(built, std::get<BarPeer>(built.peer));
    addPeer(menuBar, bar).deleteWithWindow = false;
}

USHORT takeMenuBarHighlight(HWND frame)
{
    USHORT highlighted = static_cast<USHORT>(MIT_NONE);
    const Menu* menu = findMenu(WinWindowFromID(frame, FID_MENU));
    const BarPeer* peer = menu != nullptr ? std::get_if<BarPeer>(&menu->peer) : nullptr;
    QMenuBar* bar = peer != nullptr ? peer->bar.data() : nullptr;
    if (bar != nullptr) {
        const QAction* active = bar->activeAction();
        for (const BarItem& item : peer->items) {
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

} // namespace platform::qt
