// SPDX-License-Identifier: MIT
#include "qt_driver.h"
#include "qt_start_up.h"

#include "display_check.h"

#include "platform/end_requests.h"
#include "platform/pm_ctl.h"
#include "platform/pm_win.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSessionManager>
#include <QSpacerItem>
#include <QThreadPool>
#include <QString>
#include <QTimer>

#include <atomic>
#include <unordered_map>


namespace platform::qt {
namespace {

std::unordered_map<HWND, Peer>& peers()
{
    static std::unordered_map<HWND, Peer> map;
    return map;
}

ModalHook& modalHook()
{
    static ModalHook hook;
    return hook;
}

int& modalDepth()
{
    static int depth = 0;
    return depth;
}

// Receives the wake-up events of WinPostMsg and of end requests: inside a
// modal loop it delivers the queued messages there, since no WinGetMsg
// runs. Woken from any thread.
class Dispatcher final : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        pending_ = false;
        deliverPendingEndRequest();
        if (modalDepth() > 0)
            dispatchWaitingMessages();
        return true;
    }
    void wake()
    {
        if (!pending_.exchange(true))
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

private:
    std::atomic<bool> pending_{false};
};

Dispatcher& dispatcher()
{
    static Dispatcher* d = new Dispatcher;
    return *d;
}

// The application as assistive technologies name it: by the name people
// know, not by the id its windows carry for the desktop.
class NamedApplication final : public QAccessibleApplication {
public:
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? programName() : QAccessibleApplication::text(t);
    }
};

QAccessibleInterface* applicationAccessible(const QString&, QObject* object)
{
    return object != nullptr && object == QCoreApplication::instance() ? new NamedApplication : nullptr;
}

} // namespace

QString programName()
{
    return QStringLiteral("TickWise");
}

QString desktopTitle(const QString& title)
{
    return title.isEmpty() ? programName() : title;
}

ULONG QtDriver::messageBox(const MessageBoxRequest& box)
{
    QMessageBox mb(ownerTopLevel(box.owner));
    mb.setWindowTitle(fromUtf8(box.caption));
    mb.setTextFormat(Qt::PlainText);
    mb.setText(fromUtf8(box.text));
    switch (box.style & 0x00F0) {
    case MB_ICONQUESTION: mb.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: mb.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: mb.setIcon(QMessageBox::Information); break;
    case MB_ICONHAND: mb.setIcon(QMessageBox::Critical); break;
    default: mb.setIcon(QMessageBox::NoIcon); break;
    }
    const bool question = (box.style & 0x000F) == MB_OKCANCEL;
    QPushButton* ok = mb.addButton(QMessageBox::Ok);
    QPushButton* cancel = question ? mb.addButton(QMessageBox::Cancel) : nullptr;
    mb.setDefaultButton(ok);
    mb.setEscapeButton(cancel ? static_cast<QAbstractButton*>(cancel) : ok);
    mb.setWindowModality(Qt::ApplicationModal);
    // A box is at least as wide as its caption, in a title bar's bold
    // type and with room for the window's icon and buttons, so that the
    // caption is never cut short.
    if (auto* grid = qobject_cast<QGridLayout*>(mb.layout())) {
        QFont title = QApplication::font();
        title.setBold(true);
        const int captionWidth = QFontMetrics(title).horizontalAdvance(mb.windowTitle()) + 150;
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    runModal(&mb, ModalWindow{ModalWindow::Kind::MessageBox, NULLHANDLE, &mb, &box});
    return mb.clickedButton() == ok || (!question && mb.clickedButton() == nullptr) ? MBID_OK : MBID_CANCEL;
}

void QtDriver::textChanged(HWND hwnd)
{
    if (Peer* p = findPeer(hwnd); p && p->onTextChanged)
        p->onTextChanged();
}

BOOL QtDriver::showWindow(HWND hwnd, BOOL show)
{
    endStartUpWork();
    QWidget* w = peerWidget(hwnd);
    if (w == nullptr)
        return FALSE;
    w->setVisible(show != FALSE);
    return TRUE;
}

void QtDriver::destroyPeer(HWND hwnd)
{
    auto it = peers().find(hwnd);
    if (it == peers().end())
        return;
    Peer peer = std::move(it->second);
    peers().erase(it);
    if (peer.deleteWithWindow && peer.widget) {
        peer.widget->hide();
        peer.widget->deleteLater();
    }
}

BOOL QtDriver::waitForMessages()
{
    endStartUpWork();
    while (!messageWaiting()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        deliverPendingEndRequest();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return TRUE;
}

void QtDriver::wakeUp()
{
    dispatcher().wake();
}

BOOL QtDriver::setFocus(HWND hwnd)
{
    QWidget* w = peerWidget(hwnd);
    if (w == nullptr)
        return FALSE;
    w->setFocus(Qt::OtherFocusReason);
    return TRUE;
}

HWND QtDriver::queryFocus()
{
    return windowOfWidget(QApplication::focusWidget());
}

BOOL QtDriver::enableWindow(HWND hwnd, BOOL enable)
{
    Peer* p = findPeer(hwnd);
    if (p == nullptr)
        return FALSE;
    if (p->onEnabledChanged)
        p->onEnabledChanged(enable != FALSE);
    else if (p->widget)
        p->widget->setEnabled(enable != FALSE);
    return TRUE;
}

Peer& addPeer(HWND hwnd, QWidget* widget)
{
    Peer& peer = peers()[hwnd];
    peer = Peer{};
    peer.widget = widget;
    if (widget != nullptr)
        widget->setProperty("tickwiseHwnd", QVariant::fromValue<qulonglong>(hwnd));
    return peer;
}

Peer* findPeer(HWND hwnd)
{
    auto it = peers().find(hwnd);
    return it == peers().end() ? nullptr : &it->second;
}

QWidget* peerWidget(HWND hwnd)
{
    Peer* p = findPeer(hwnd);
    return p ? p->widget.data() : nullptr;
}

HWND windowOfWidget(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        QVariant v = w->property("tickwiseHwnd");
        if (v.isValid()) {
            HWND hwnd = static_cast<HWND>(v.toULongLong());
            if (findPeer(hwnd) != nullptr)
                return hwnd;
        }
    }
    return NULLHANDLE;
}

QWidget* ownerTopLevel(HWND owner)
{
    for (HWND h = owner; h != NULLHANDLE && h != HWND_DESKTOP; h = WinQueryWindow(h, QW_PARENT)) {
        if (QWidget* w = peerWidget(h))
            return w->window();
    }
    return nullptr;
}

QString mnemonicText(const char* text)
{
    QString in = QString::fromUtf8(text ? text : "");
    QString out;
    for (QChar ch : in) {
        if (ch == u'~')
            out += u'&';
        else if (ch == u'&')
            out += QStringLiteral("&&");
        else
            out += ch;
    }
    return out;
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPixmap pictureToPixmap(const PictureResource& picture)
{
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height; ++y) {
        const char* row = picture.rows[y];
        const char* maskRow = picture.mask ? picture.mask[y] : nullptr;
        for (int x = 0; x < picture.width; ++x) {
            char c = row[x];
            int index = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0));
            std::uint32_t rgb = picture.palette[index];
            bool transparent = maskRow != nullptr && maskRow[x] == ' ';
            image.setPixel(x, y, transparent ? 0u : (0xFF000000u | rgb));
        }
    }
    return QPixmap::fromImage(image);
}

void setModalHook(ModalHook hook)
{
    modalHook() = std::move(hook);
}

int runModal(QDialog* dialog, const ModalWindow& info)
{
    endStartUpWork();
    if (modalHook()) {
        ModalWindow copy = info;
        QTimer::singleShot(0, dialog, [copy] {
            if (modalHook())
                modalHook()(copy);
        });
    }
    // Where the keyboard was, so that it goes back there when the window
    // closes: without a window manager nobody else gives it back.
    QPointer<QWidget> owner = dialog->parentWidget() != nullptr ? dialog->parentWidget()->window()
                                                                 : QApplication::activeWindow();
    QPointer<QWidget> focus = QApplication::focusWidget();
    ++modalDepth();
    if (messageWaiting(true))
        dispatcher().wake();
    int result = dialog->exec();
    --modalDepth();
    if (owner != nullptr && owner->isVisible()) {
        owner->activateWindow();
        if (focus != nullptr && focus->window() == owner)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    return result;
}

DesktopDriver* driver()
{
    static QtDriver* instance = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (QApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "tickwise";
            static char* argv[] = {name, nullptr};
            // The frame's menu bar is always drawn in the window: a bar
            // made without this first asks the session bus for a global
            // menu it would never use.
            QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
            new QApplication(argc, argv);
            applicationMade();
            // The application's id names its windows to the desktop, as
            // the desktop file name on Wayland and as the class of WM_CLASS
            // on X11, so that a dock ties them to the menu entry of that id.
            QApplication::setApplicationName(QStringLiteral(TICKWISE_APP_ID));
            QApplication::setDesktopFileName(QStringLiteral(TICKWISE_APP_ID));
            QAccessible::installFactory(applicationAccessible);
            QApplication::setQuitOnLastWindowClosed(false);
        }
        // The session's end is the program's to answer: it may ask the
        // user, and a "no" cancels the logout.
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager& manager) {
            EndRequest request;
            request.kind = EndRequest::Kind::SessionEnd;
            request.mayAsk = [&manager] { return manager.allowsInteraction(); };
            if (!requestEnd(request))
                manager.cancel();
        });
        installStartUpStyle();
        // Made here, on the thread of the windows, which handles its
        // events: a wake-up may come first from another thread.
        dispatcher();
        // The toolkit hands large fills and image conversions to the global
        // pool. One thread, made now and kept for the run: a thread started
        // later, when memory may have run out, ends the process (the C
        // library cannot give it the toolkit's thread-local storage), and
        // the program's windows are too small for more threads to pay.
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->setMaxThreadCount(1);
        pool->setExpiryTimeout(-1);
        pool->start([] {});
        instance = new QtDriver;
    }
    return instance;
}

} // namespace platform::qt

// The program's way in: the toolkit starts only on a platform that was
// found to show windows, since it ends the process when it cannot open its
// display, and a platform that draws into memory would leave every box
// waiting for a user who cannot see it. Null: use the terminal.
extern "C" __attribute__((visibility("default"))) platform::DesktopDriver* tickwise_desktop_driver()
{
    if (QApplication::instance() == nullptr) {
        const QString platform = platform::qt::displayPlatform();
        if (platform.isEmpty())
            return nullptr;
        qputenv("QT_QPA_PLATFORM", platform.toUtf8());
        platform::qt::beginFontConfigurationRead();
    }
    platform::DesktopDriver* driver = platform::qt::driver();
    platform::qt::endDisplayCheck();
    return driver;
}
