// SPDX-License-Identifier: MIT
// The Help Manager on the desktop. A help instance is a window of the core
// (so it can be sent HM_DISPLAY_HELP) that holds the help library read at
// its creation and the help table; its help window, a top-level window of
// its own, shows one panel at a time and opens on the first request.
//
// Creation gives no instance at all when there is nothing to build one
// from: no HELPINIT record, a record too small, or no help table (the
// table named by phtHelpTable is not among the program's resources). With
// a help table there is always an instance, and the record's ulReturnCode
// says whether its library can serve panels: 0, HMERR_OPEN_LIB when the
// library was not found or could not be opened, HMERR_READ_LIB when it is
// damaged or not a help library. Such an instance shows "no help" texts.
//
// Context help: F1 in a window that an instance serves (an associated
// frame, and the windows below it or owned by it), by the instance's help
// table (resources.h says which entry serves which window):
// - In a frame, F1 on the frame's menu bar, with a pull-down open or an
//   item highlighted, shows the panel that the entry's subtable gives that
//   menu bar item; F1 in the system menu, with no menu bar item
//   highlighted, or on an item the subtable lacks, shows the entry's
//   extended help. A pull-down closes when its help shows.
// - A dialog with a Help button (a push button with BS_HELP or the text
//   "Help") needs no entry: F1 presses that button, so the dialog's own
//   procedure asks for the panel it shows from its Help button. A disabled
//   Help button leaves F1 doing nothing.
// - A dialog without a Help button shows its entry's extended help.
// Without a help instance serving the window, F1 does nothing at all.
#include "qt_help.h"

#include "qt_dialog_controls.h"
#include "qt_driver.h"

#include "platform/help/help_format.h"
#include "platform/help/help_search.h"
#include "platform/pm_ctl.h"
#include "platform/pm_help.h"
#include "platform/pm_win.h"

#include <QApplication>
#include <QHideEvent>
#include <QPointer>
#include <QKeySequence>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWindow>

#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace platform::qt {
namespace {

constexpr PCSZ kHelpInstanceClass = "TickWise.HelpInstance";

// The program states the record's size as 44 bytes, its size where the
// program was first written; ours has wider pointers. Either will do.
constexpr ULONG kSmallestHelpInit = 44;
static_assert(sizeof(HELPINIT) >= kSmallestHelpInit);

class HelpWindow final : public QWidget {
public:
    HelpWindow()
    {
        setObjectName(QStringLiteral("tickwiseHelpWindow"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        browser_ = new QTextBrowser(this);
        browser_->setObjectName(QStringLiteral("tickwiseHelpPanel"));
        browser_->setOpenLinks(false);
        browser_->document()->setDocumentMargin(12);
        browser_->document()->setDefaultStyleSheet(
            QStringLiteral("h1 { font-size: x-large; } h2 { font-size: large; margin-top: 14px; }"));
        layout->addWidget(browser_);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        QObject::connect(escape, &QShortcut::activated, this, &QWidget::close);
        resize(560, 440);
    }

    QTextBrowser* browser() const { return browser_; }

    // Notes where the keyboard is before the help window takes it, unless
    // the help window has it already.
    void noteWhereTheKeyboardIs()
    {
        QWidget* active = QApplication::activeWindow();
        if (active == nullptr || active == this)
            return;
        returnTo_ = active;
        returnFocus_ = QApplication::focusWidget();
    }

protected:
    // The keyboard goes back to where it was when help was asked for (or,
    // that window gone, to the modal window still open): without a window
    // manager nobody else gives it back.
    void hideEvent(QHideEvent* e) override
    {
        QWidget::hideEvent(e);
        const bool hadKeyboard = QApplication::activeWindow() == this || QApplication::activeWindow() == nullptr;
        QWidget* target = returnTo_ != nullptr && returnTo_->isVisible() ? returnTo_.data()
                                                                          : QApplication::activeModalWidget();
        QPointer<QWidget> focus = returnFocus_;
        returnTo_ = nullptr;
        returnFocus_ = nullptr;
        if (!hadKeyboard || target == nullptr || target == this)
            return;
        target->activateWindow();
        if (focus != nullptr && focus->window() == target && focus->isVisible())
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }

private:
    QTextBrowser* browser_;
    QPointer<QWidget> returnTo_;
    QPointer<QWidget> returnFocus_;
};

struct HelpInstance {
    std::string windowTitle;
    bool showPanelIds = false;
    const HelpTable* table = nullptr;
    help::Library library;
    QPointer<HelpWindow> window;
    std::map<HWND, QPointer<QShortcut>> frames; // the frames it serves, with their F1 keys
};

std::unordered_map<HWND, std::unique_ptr<HelpInstance>>& instances()
{
    static std::unordered_map<HWND, std::unique_ptr<HelpInstance>> map;
    return map;
}

HelpInstance* findInstance(HWND hwnd)
{
    auto it = instances().find(hwnd);
    return it == instances().end() ? nullptr : it->second.get();
}

QString escaped(const std::string& text)
{
    return fromUtf8(text).toHtmlEscaped();
}

QString panelHtml(const help::Panel& panel, bool showPanelId)
{
    QString heading = escaped(panel.title);
    if (showPanelId)
        heading = QString::number(panel.number) + QStringLiteral("&nbsp;&nbsp;") + heading;
    QString html = QStringLiteral("<h1>") + heading + QStringLiteral("</h1>");
    bool inList = false;
    for (const help::Block& block : panel.body) {
        const bool item = block.kind == help::Block::Kind::Item;
        if (item != inList) {
            html += item ? QStringLiteral("<ul>") : QStringLiteral("</ul>");
            inList = item;
        }
        switch (block.kind) {
        case help::Block::Kind::Heading: html += QStringLiteral("<h2>") + escaped(block.text) + QStringLiteral("</h2>"); break;
        case help::Block::Kind::Paragraph: html += QStringLiteral("<p>") + escaped(block.text) + QStringLiteral("</p>"); break;
        case help::Block::Kind::Item: html += QStringLiteral("<li>") + escaped(block.text) + QStringLiteral("</li>"); break;
        }
    }
    if (inList)
        html += QStringLiteral("</ul>");
    return html;
}

// Shows panel `number` in the instance's help window, opening the window
// when needed. 0 when the panel was shown; HMERR_RES_NOT_FOUND when the
// library has no such panel, and the window then says so.
ULONG displayPanel(HelpInstance& instance, ULONG number)
{
    if (!instance.window) {
        instance.window = new HelpWindow;
        instance.window->setWindowTitle(fromUtf8(instance.windowTitle));
    }
    HelpWindow* window = instance.window;
    window->noteWhereTheKeyboardIs();
    const help::Panel* panel = instance.library.find(number);
    if (panel != nullptr)
        window->browser()->setHtml(panelHtml(*panel, instance.showPanelIds));
    else
        window->browser()->setHtml(QStringLiteral("<p>There is no help for panel %1.</p>").arg(number));
    window->setProperty("tickwisePanel", QVariant::fromValue<qulonglong>(number));
    // Help asked for from a modal dialog belongs to the dialog while it is
    // open, so the dialog does not keep the user from reading and closing
    // it; otherwise the help window stands on its own.
    QWidget* modal = QApplication::activeModalWidget();
    window->winId();
    if (QWindow* handle = window->windowHandle())
        handle->setTransientParent(modal != nullptr && modal != window ? modal->windowHandle() : nullptr);
    window->show();
    window->raise();
    window->activateWindow();
    return panel != nullptr ? 0 : HMERR_RES_NOT_FOUND;
}

void forgetInstance(HWND hwnd)
{
    auto it = instances().find(hwnd);
    if (it == instances().end())
        return;
    std::unique_ptr<HelpInstance> instance = std::move(it->second);
    instances().erase(it);
    for (auto& [frame, shortcut] : instance->frames)
        if (shortcut)
            shortcut->deleteLater();
    if (instance->window) {
        instance->window->hide();
        instance->window->deleteLater();
    }
}

MRESULT helpInstanceProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case HM_DISPLAY_HELP: {
        HelpInstance* instance = findInstance(hwnd);
        // Panels are known by number only; the library has no panel names.
        if (instance == nullptr || SHORT1FROMMP(mp2) != HM_RESOURCEID)
            return MRFROMLONG(HMERR_RES_NOT_FOUND);
        return MRFROMLONG(displayPanel(*instance, LONGFROMMP(mp1)));
    }
    case WM_DESTROY:
        forgetInstance(hwnd);
        return MRVOID;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// The library named `name`, read from where the program looks for it; the
// Help Manager status of the attempt, with a diagnostic on failure.
ULONG loadLibrary(PCSZ name, help::Library& library)
{
    const std::string wanted = name ? name : "";
    const std::vector<std::string> dirs = help::librarySearchDirs();
    const std::string path = help::findLibrary(wanted, dirs);
    if (path.empty()) {
        std::string where;
        for (const std::string& dir : dirs)
            where += (where.empty() ? "" : ", ") + dir;
        std::fprintf(stderr, "tickwise: help library \"%s\" not found (looked in %s)\n", wanted.c_str(),
                     where.c_str());
        return HMERR_OPEN_LIB;
    }
    help::ReadResult read = help::readLibrary(path);
    if (read.status != help::ReadStatus::Ok) {
        if (read.line > 0)
            std::fprintf(stderr, "tickwise: help library %s %s (line %d: %s)\n", path.c_str(),
                         help::describe(read.status), read.line, read.detail.c_str());
        else
            std::fprintf(stderr, "tickwise: help library %s %s (%s)\n", path.c_str(), help::describe(read.status),
                         read.detail.c_str());
        return read.status == help::ReadStatus::CannotOpen ? HMERR_OPEN_LIB : HMERR_READ_LIB;
    }
    library = std::move(read.library);
    return 0;
}

// The help table named by the record: a resource of the program's own
// module, given as 0xFFFF in the high word and its id in the low word.
const HelpTable* namedHelpTable(const HELPINIT& init)
{
    const auto raw = reinterpret_cast<std::uintptr_t>(init.phtHelpTable);
    if (init.hmodHelpTableModule != NULLHANDLE || (raw >> 16) != 0xFFFF)
        return nullptr;
    return findHelpTable(static_cast<ULONG>(raw & 0xFFFF));
}

void requestPanel(HWND instance, USHORT panel)
{
    WinSendMsg(instance, HM_DISPLAY_HELP, MPFROMLONG(panel), MPFROM2SHORT(HM_RESOURCEID, 0));
}

USHORT windowIdOf(HWND hwnd)
{
    constexpr LONG kQueryId = -1; // QWS_ID
    return static_cast<USHORT>(WinQueryWindowUShort(hwnd, kQueryId));
}

// The panel that the entry's subtable gives item `itemId`; 0 for none.
USHORT subtablePanel(const HelpTableEntry& entry, USHORT itemId)
{
    if (const HelpSubtable* subtable = findHelpSubtable(entry.subtableId))
        for (const HelpSubtableEntry& item : subtable->entries)
            if (item.itemId == itemId)
                return item.panel;
    return 0;
}

bool isHelpButton(HWND control)
{
    const Window* w = findWindow(control);
    if (w == nullptr || !isPushButton(control))
        return false;
    if (w->style & BS_HELP)
        return true;
    QString text = fromUtf8(w->text);
    text.remove(u'~');
    return text.compare(QStringLiteral("Help"), Qt::CaseInsensitive) == 0;
}

// The first Help button of the dialog, in template order; NULLHANDLE for
// none.
HWND helpButtonOf(HWND dialog)
{
    if (const Window* d = findWindow(dialog))
        for (HWND child : d->children)
            if (isHelpButton(child))
                return child;
    return NULLHANDLE;
}

// F1 in a dialog, by the rule at the top of this file.
void showDialogHelp(HWND dialog)
{
    const HWND instance = helpInstanceFor(dialog);
    if (instance == NULLHANDLE || !dialogListening(dialog))
        return;
    if (const HWND button = helpButtonOf(dialog); button != NULLHANDLE) {
        pressButton(button);
        return;
    }
    const HelpTableEntry* entry = helpTableEntryFor(instance, windowIdOf(dialog));
    if (entry != nullptr && entry->windowId != windowIdOf(dialog))
        entry = helpTableEntryFor(instance, helpTableOf(instance)->dialogWindowId);
    if (entry != nullptr)
        requestPanel(instance, entry->extendedHelpPanel);
}

void dissociate(HWND frame)
{
    for (auto& [hwnd, instance] : instances()) {
        auto it = instance->frames.find(frame);
        if (it == instance->frames.end())
            continue;
        if (it->second)
            it->second->deleteLater();
        instance->frames.erase(it);
    }
}

} // namespace

HWND QtDriver::createHelpInstance(HAB hab, HELPINIT* init)
{
    if (init == nullptr || init->cb < kSmallestHelpInit)
        return NULLHANDLE;
    const HelpTable* table = namedHelpTable(*init);
    if (table == nullptr) {
        init->ulReturnCode = HMERR_NO_HELP_TABLE;
        return NULLHANDLE;
    }
    WinRegisterClass(hab, kHelpInstanceClass, helpInstanceProc, 0, 0);
    HWND hwnd = createWindow(HWND_OBJECT, kHelpInstanceClass, init->pszHelpWindowTitle, 0, NULLHANDLE, 0);
    if (hwnd == NULLHANDLE) {
        init->ulReturnCode = HMERR_NOT_ENOUGH_MEMORY;
        return NULLHANDLE;
    }
    auto instance = std::make_unique<HelpInstance>();
    instance->windowTitle = init->pszHelpWindowTitle ? init->pszHelpWindowTitle : "";
    if (instance->windowTitle.empty())
        instance->windowTitle = "Help";
    instance->showPanelIds = (init->fShowPanelId & CMIC_SHOW_PANEL_ID) != 0;
    instance->table = table;
    init->ulReturnCode = loadLibrary(init->pszHelpLibraryName, instance->library);
    instances()[hwnd] = std::move(instance);
    return hwnd;
}

BOOL QtDriver::destroyHelpInstance(HWND helpInstance)
{
    if (findInstance(helpInstance) == nullptr)
        return FALSE;
    return WinDestroyWindow(helpInstance);
}

BOOL QtDriver::associateHelpInstance(HWND helpInstance, HWND frame)
{
    if (findWindow(frame) == nullptr)
        return FALSE;
    if (helpInstance == NULLHANDLE) {
        dissociate(frame);
        return TRUE;
    }
    HelpInstance* instance = findInstance(helpInstance);
    if (instance == nullptr)
        return FALSE;
    dissociate(frame);
    QShortcut* shortcut = nullptr;
    if (QWidget* widget = peerWidget(frame)) {
        shortcut = new QShortcut(QKeySequence(Qt::Key_F1), widget);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, shortcut,
                         [frame] { showFrameHelp(frame, takeMenuBarHighlight(frame)); });
    }
    instance->frames[frame] = shortcut;
    return TRUE;
}

HWND helpInstanceFor(HWND hwnd)
{
    // A frame's dialogs are owned by its client, so owners lead back to it.
    int guard = 0;
    for (HWND start = hwnd; start != NULLHANDLE && guard < 64; start = WinQueryWindow(start, QW_OWNER), ++guard) {
        for (HWND h = start; h != NULLHANDLE && guard < 64; h = WinQueryWindow(h, QW_PARENT), ++guard)
            for (auto& [instanceHwnd, instance] : instances())
                if (instance->frames.count(h) != 0)
                    return instanceHwnd;
    }
    return NULLHANDLE;
}

const HelpTable* helpTableOf(HWND helpInstance)
{
    HelpInstance* instance = findInstance(helpInstance);
    return instance ? instance->table : nullptr;
}

const HelpTableEntry* helpTableEntryFor(HWND helpInstance, USHORT windowId)
{
    const HelpTable* table = helpTableOf(helpInstance);
    if (table == nullptr || table->entries.empty())
        return nullptr;
    for (const HelpTableEntry& entry : table->entries)
        if (entry.windowId == windowId)
            return &entry;
    return &table->entries.front();
}

bool showFrameHelp(HWND frame, USHORT itemId)
{
    const HWND instance = helpInstanceFor(frame);
    const HelpTableEntry* entry = helpTableEntryFor(instance, windowIdOf(frame));
    if (entry == nullptr)
        return false;
    const USHORT panel = itemId != static_cast<USHORT>(MIT_NONE) ? subtablePanel(*entry, itemId) : 0;
    requestPanel(instance, panel != 0 ? panel : entry->extendedHelpPanel);
    return true;
}

void addDialogHelpKey(HWND dialog, QWidget* window)
{
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, key, [dialog] { showDialogHelp(dialog); });
}

} // namespace platform::qt
