// SPDX-License-Identifier: MIT
#include "qt_start_up.h"

#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QWidget>

#include <functional>
#include <system_error>
#include <thread>

#include <dlfcn.h>

namespace platform::qt {
namespace {

std::thread& fontConfigurationReader()
{
    static std::thread reader;
    return reader;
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

void beginFontConfigurationRead()
{
    std::thread& reader = fontConfigurationReader();
    if (reader.joinable())
        return;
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
    try {
        // fontconfig makes its configuration once for the process; should
        // the toolkit ask before this is done, one of the two is dropped.
        reader = std::thread([init, library] {
            init();
            dlclose(library);
        });
    } catch (const std::system_error&) {
        dlclose(library); // no thread to spare: the toolkit reads it itself
    }
}

void endFontConfigurationRead()
{
    std::thread& reader = fontConfigurationReader();
    if (reader.joinable())
        reader.join();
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
