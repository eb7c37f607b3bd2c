// SPDX-License-Identifier: MIT
#include "qt_start_up.h"

#include "platform/address_sanitizer.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QWidget>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::qt {
namespace {

// A thread of the start. It is begun on another processor than the one
// that starts it: a new thread otherwise waits its turn on the starter's
// processor, here for a millisecond or two, and takes that time from the
// start it was meant to run beside. Once running it may go anywhere the
// process may.
class StartUpThread {
public:
    // False when no thread could be started; `work` then does not run.
    bool start(std::function<void()> work, int rank)
    {
        if (running_)
            return false;
        work_ = std::move(work);
        CPU_ZERO(&allowed_);
        const bool known = sched_getaffinity(0, sizeof allowed_, &allowed_) == 0;
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0)
            return false;
        const int elsewhere = known ? otherProcessor(allowed_, sched_getcpu(), rank) : -1;
        if (elsewhere >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(elsewhere, &one);
            pthread_attr_setaffinity_np(&attributes, sizeof one, &one);
        }
        widen_ = elsewhere >= 0;
        running_ = pthread_create(&thread_, &attributes, &StartUpThread::run, this) == 0;
        pthread_attr_destroy(&attributes);
        if (!running_ && widen_) {
            // A processor that was allowed a moment ago may not be now.
            widen_ = false;
            running_ = pthread_create(&thread_, nullptr, &StartUpThread::run, this) == 0;
        }
        return running_;
    }

    bool running() const { return running_; }

    void join()
    {
        if (running_)
            pthread_join(thread_, nullptr);
        running_ = false;
    }

private:
    static void* run(void* self)
    {
        auto* t = static_cast<StartUpThread*>(self);
        if (t->widen_)
            pthread_setaffinity_np(pthread_self(), sizeof t->allowed_, &t->allowed_);
        t->work_();
        return nullptr;
    }

    pthread_t thread_{};
    bool running_ = false;
    bool widen_ = false;
    cpu_set_t allowed_{};
    std::function<void()> work_;
};

// The font thread's wait for the application object, which the toolkit's
// font database needs.
struct ApplicationWait {
    enum class State { Waiting, Made, Abandoned };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Waiting;
    bool sessionBusAfterFonts = false; // set with Made

    void set(State to, bool busAfterFonts = false)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (state == State::Waiting) {
                state = to;
                sessionBusAfterFonts = busAfterFonts;
            }
        }
        changed.notify_all();
    }
    // True when the application was made; `busAfterFonts` then says
    // whether the session bus is to be connected once the fonts are in.
    bool waitForApplication(bool& busAfterFonts)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return state != State::Waiting; });
        busAfterFonts = sessionBusAfterFonts;
        return state == State::Made;
    }
};

struct StartUpWork {
    StartUpThread fonts;
    StartUpThread sessionBus;
    ApplicationWait application;
};

StartUpWork& startUpWork()
{
    // Never destroyed: a thread still running at exit must not find it gone.
    static auto* work = new StartUpWork;
    return *work;
}

// An icon whose pictures are asked of the style only when it is first
// painted or measured for a picture.
class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Asking whether there is a picture must not make it.
    bool isNull() override { return made_ && icon_.isNull(); }
    QString key() const override { return QStringLiteral("tickwise-deferred"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon& icon()
    {
        if (!made_) {
            made_ = true;
            icon_ = make_();
        }
        return icon_;
    }

    std::function<QIcon()> make_;
    bool made_ = false;
    QIcon icon_;
};

class StartUpStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        // Only a request that names no option can be answered later: an
        // option lives no longer than the call.
        if (option != nullptr ||
            (which != SP_ToolBarHorizontalExtensionButton && which != SP_ToolBarVerticalExtensionButton))
            return QProxyStyle::standardIcon(which, option, widget);
        QPointer<QStyle> self(const_cast<StartUpStyle*>(this));
        QPointer<QWidget> asker(const_cast<QWidget*>(widget));
        return QIcon(new DeferredIconEngine([self, asker, which]() -> QIcon {
            const QStyle* style = self ? self.data() : QApplication::style();
            if (const auto* proxy = qobject_cast<const QProxyStyle*>(style))
                style = proxy->baseStyle();
            return style->standardIcon(which, nullptr, asker.data());
        }));
    }
};

} // namespace

int otherProcessor(const cpu_set_t& allowed, int current, int rank)
{
    std::vector<int> others;
    for (int step = 1; step < CPU_SETSIZE; ++step) {
        const int cpu = (current + step) % CPU_SETSIZE;
        if (current >= 0 && CPU_ISSET(cpu, &allowed))
            others.push_back(cpu);
    }
    if (others.empty() || rank < 1)
        return -1;
    return others[static_cast<std::size_t>(rank - 1) % others.size()];
}

void beginFontConfigurationRead()
{
    StartUpWork& work = startUpWork();
    // The library the toolkit brought along: looked up, not linked, so that
    // a toolkit built without it simply goes without this.
    void* library = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return;
    auto init = reinterpret_cast<int (*)()>(dlsym(library, "FcInit"));
    if (init == nullptr) {
        dlclose(library);
        return;
    }
    // fontconfig makes its configuration once for the process; should the
    // toolkit ask before this is done, one of the two is dropped. The
    // toolkit's own font database, filled from it, follows as soon as the
    // application is there; until this thread has filled it, the toolkit
    // waits for it at its first text.
    const bool started = work.fonts.start(
        [init, library, &work] {
            init();
            dlclose(library);
            bool busAfterFonts = false;
            if (!work.application.waitForApplication(busAfterFonts))
                return;
            QFontDatabase::families();
            if (busAfterFonts)
                QDBusConnection::sessionBus();
        },
        1);
    if (!started)
        dlclose(library); // no thread to spare: the toolkit reads it itself
}

bool sessionBusNeedsFork()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    // The user's bus of a systemd session, which libdbus looks for next.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return true;
    const QByteArray socket = runtime + "/bus";
    struct stat st {};
    return !(::stat(socket.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid());
}

void applicationMade()
{
    StartUpWork& work = startUpWork();
    // The accessibility bridge of these platforms connects to the session
    // bus when the first window is made and waits for the answer: the
    // connection, made once for the process, is begun here instead.
    const QString platform = QGuiApplication::platformName();
    const bool wanted = platform.startsWith(QLatin1String("wayland")) || platform == QLatin1String("xcb");
    // Without a bus to connect to, libdbus forks the process to look for
    // one. The address sanitizer's allocator is not safe across a fork made
    // while another thread allocates: the child may wait on its lock for
    // ever, and the program for the child. A sanitizer build leaves that
    // connection to the bridge, which makes it while the windows wait.
    const bool forks = wanted && sessionBusNeedsFork();
    if (!wanted || (platform::kAddressSanitizer && forks)) {
        work.application.set(ApplicationWait::State::Made);
        return;
    }
    // Until the child of that fork has started its program, every page the
    // parent writes is copied and the C library holds the allocator's
    // locks: the font database, filled at this moment, took nearly three
    // times as long. Such a connection waits for the fonts, on their thread.
    if (forks && work.fonts.running()) {
        work.application.set(ApplicationWait::State::Made, true);
        return;
    }
    work.application.set(ApplicationWait::State::Made);
    work.sessionBus.start([] { QDBusConnection::sessionBus(); }, 2);
}

void endStartUpWork()
{
    StartUpWork& work = startUpWork();
    work.application.set(ApplicationWait::State::Abandoned);
    work.fonts.join();
    work.sessionBus.join();
}

void installStartUpStyle()
{
    QStyle* desktopStyle = QApplication::style();
    if (desktopStyle == nullptr || dynamic_cast<StartUpStyle*>(desktopStyle) != nullptr)
        return;
    // The proxy takes the desktop's style over as its base.
    QApplication::setStyle(new StartUpStyle(QStyleFactory::create(desktopStyle->name())));
}

} // namespace platform::qt
