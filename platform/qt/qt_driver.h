// SPDX-License-Identifier: MIT
// The desktop driver over Qt Widgets: shared pieces of its parts (frames,
// painting, dialogs and controls, help).
#pragma once

#include "platform/desktop.h"
#include "platform/resources.h"
#include "platform/window.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QDialog;
class QPainter;
class QRect;
class QPixmap;
class QString;

namespace platform::qt {

// The widget that shows a window, and how the core's changes reach it.
struct Peer {
    QPointer<QWidget> widget;
    std::function<void()> onTextChanged;        // the core's window text changed
    std::function<void(bool)> onEnabledChanged; // WinEnableWindow
    bool deleteWithWindow = true;               // destroyPeer deletes the widget
};

// Registers `widget` as the peer of `hwnd` (replacing any earlier one).
Peer& addPeer(HWND hwnd, QWidget* widget);
Peer* findPeer(HWND hwnd);
QWidget* peerWidget(HWND hwnd);
// The window whose peer is `widget` or its nearest registered ancestor.
HWND windowOfWidget(const QWidget* widget);
// The top-level widget that shows `owner` or its frame, for parenting modal
// windows; null when the owner has no peer.
QWidget* ownerTopLevel(HWND owner);

// Converts a menu or control text: "~" marks the mnemonic, "&" is literal.
QString mnemonicText(const char* text);
QString fromUtf8(const std::string& text);

// The name people know the program by, "TickWise": what assistive
// technologies call the application, and the desktop a window without a
// title of its own. (The windows' class for the desktop is the
// application's id instead.)
QString programName();

// The title a top-level window shows the desktop for the program's `title`:
// the title itself, or the program's name when it is empty.
QString desktopTitle(const QString& title);

// Builds a picture resource into a pixmap (with its mask, for icons).
QPixmap pictureToPixmap(const PictureResource& picture);

// What a test's scripted user is told when a modal window opens.
struct ModalWindow {
    enum class Kind { MessageBox, Dialog };
    Kind kind;
    HWND hwnd;                      // the dialog; NULLHANDLE for a message box
    QWidget* widget;                // the modal window on screen
    const MessageBoxRequest* box;   // for a message box, what it shows
};
using ModalHook = std::function<void(const ModalWindow&)>;

// While set, the hook runs each time a modal window has opened, inside its
// modal loop, and acts on it as a user would.
void setModalHook(ModalHook hook);

// Runs `dialog` modally (its result from QDialog::exec), delivering posted
// messages while it is open and calling the modal hook once it shows.
int runModal(QDialog* dialog, const ModalWindow& info);

// A widget's paint event brackets the WM_PAINT it sends with these, so that
// WinBeginPaint draws with the event's painter on the area to repaint.
void enterPaintEvent(HWND hwnd, QPainter* painter, const QRect& area);
void leavePaintEvent(HWND hwnd);

// What one paint of a window drew, in the widget's coordinates (y down):
// each string with its baseline's start and the cell it fills, and each box.
struct PaintedText {
    QPoint baseline;
    QRect bounds; // from the font's ascent to its descent
    QString text;
};
struct PaintRecord {
    std::vector<PaintedText> texts;
    std::vector<QRect> boxes; // outlined or filled, both corners inside
};

// Paints `hwnd` through its WM_PAINT into an offscreen image of its size and
// returns what the window procedure drew; the screen is left alone. Empty
// for a window without a peer or with no area.
PaintRecord recordPaint(HWND hwnd);

// The desktop over Qt Widgets. Each part defines its own calls: frames
// (createFrame, attachClient) in qt_frame.cpp, painting in qt_paint.cpp,
// dialogs in qt_dialog.cpp, help in qt_help.cpp, the rest in qt_driver.cpp.
// The calls it leaves alone keep the null desktop's answers.
class QtDriver final : public DesktopDriver {
public:
    ULONG messageBox(const MessageBoxRequest& box) override;

    void createFrame(HWND frame, ULONG frameFlags, ULONG resourceId) override;
    void attachClient(HWND frame, HWND client) override;
    // FALSE for a window without a peer.
    BOOL showWindow(HWND hwnd, BOOL show) override;
    void destroyPeer(HWND hwnd) override;
    void textChanged(HWND hwnd) override;

    // Never FALSE: the application lives as long as the process.
    BOOL waitForMessages() override;
    void wakeUp() override;

    BOOL invalidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren) override;
    HPS beginPaint(HWND hwnd, RECTL* rect) override;
    BOOL endPaint(HPS hps) override;
    HPS getPS(HWND hwnd) override;
    BOOL releasePS(HPS hps) override;
    BOOL queryFontMetrics(HPS hps, LONG length, FONTMETRICS* metrics) override;
    BOOL erase(HPS hps) override;
    BOOL setCharColor(HPS hps, LONG color) override;
    LONG charStringAt(HPS hps, const POINTL* start, LONG count, PCSZ text) override;
    BOOL move(HPS hps, const POINTL* point) override;
    LONG box(HPS hps, LONG control, const POINTL* corner) override;

    ULONG dialogBox(HWND parent, HWND owner, PFNWP dialogProc, HMODULE module, ULONG dialogId,
                    void* createParams) override;
    BOOL dismissDialog(HWND dialog, ULONG result) override;
    BOOL setFocus(HWND hwnd) override;
    HWND queryFocus() override;
    BOOL enableWindow(HWND hwnd, BOOL enable) override;

    HWND createHelpInstance(HAB hab, HELPINIT* init) override;
    BOOL destroyHelpInstance(HWND helpInstance) override;
    BOOL associateHelpInstance(HWND helpInstance, HWND frame) override;
};

// The driver itself, for programs that link it in (the tests): creates the
// application object on first use, on whatever platform the environment
// names.
DesktopDriver* driver();

} // namespace platform::qt
