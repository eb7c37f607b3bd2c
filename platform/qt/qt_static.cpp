// SPDX-License-Identifier: MIT
// WC_STATIC: text, group boxes, icons and bitmaps. Statics hold no state of
// their own and handle no messages of their own; text the program sets
// reaches the widget through the peer.
#include "qt_control_class.h"

#include "platform/pm_ctl.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>
#include <string>

namespace platform::qt {
namespace {

struct Static {};

ControlStates<Static>& statics()
{
    static ControlStates<Static> states;
    return states;
}

MRESULT staticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return statics().dispatch(hwnd, msg, mp1, mp2, [&](Static&) { return WinDefWindowProc(hwnd, msg, mp1, mp2); });
}

// The number of an icon or bitmap resource that a static's text names:
// "#2" or "2"; -1 for text that names none.
int resourceNumber(const char* text)
{
    if (text == nullptr)
        return -1;
    if (*text == '#')
        ++text;
    int n = 0;
    if (*text == '\0')
        return -1;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return -1;
        n = n * 10 + (*text - '0');
    }
    return n;
}

Qt::Alignment textAlignment(ULONG style)
{
    Qt::Alignment a = (style & DT_CENTER) ? Qt::AlignHCenter : (style & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    a |= (style & DT_VCENTER) ? Qt::AlignVCenter : (style & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    return a;
}

// A group box's title takes "&" literally.
QString literalTitle(const std::string& text)
{
    return fromUtf8(text).replace(u'&', QStringLiteral("&&"));
}

// A group box drawn the way the templates expect: the title at the top left
// of the rectangle with the frame's top edge through its middle, so the
// frame keeps clear of the labels that templates put just below the title.
// (The toolkit's own group box sets the frame below the whole title.)
class GroupFrame final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        qDrawShadeRect(&painter, rect().adjusted(0, metrics.height() / 2, 0, 0), palette(), true, 1);
        const QString shown = title(); // "&&" stands for "&"
        if (shown.isEmpty())
            return;
        // The title stands on a strip of the background, a little in from
        // the left edge, with half a character's room either side.
        const int pad = std::max(1, metrics.averageCharWidth() / 2);
        const int width = metrics.horizontalAdvance(QString(shown).replace(QStringLiteral("&&"), QStringLiteral("&")));
        const QRect strip = QRect(metrics.averageCharWidth(), 0, width + 2 * pad, metrics.height()).intersected(rect());
        painter.fillRect(strip, palette().brush(QPalette::Window));
        style()->drawItemText(&painter, strip.adjusted(pad, 0, 0, 0),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(), isEnabled(), shown,
                              QPalette::WindowText);
    }
};

MadeControl createStatic(HWND hwnd, const DialogControl& t, QWidget* surface, const DialogUnits&, QRect& geometry)
{
    statics().add(hwnd);
    const ULONG kind = t.style & 0x3F;
    if (kind == SS_GROUPBOX) {
        auto* box = new GroupFrame(literalTitle(t.text ? t.text : ""), surface);
        addPeer(hwnd, box).onTextChanged = [hwnd, box] {
            if (Window* w = findWindow(hwnd))
                box->setTitle(literalTitle(w->text));
        };
        // A group box is drawn behind the controls it surrounds.
        return {box, nullptr, true};
    }
    auto* label = new QLabel(surface);
    if (kind == SS_ICON || kind == SS_BITMAP) {
        const int number = resourceNumber(t.text);
        const PictureResource* picture = number < 0 ? nullptr
                                         : kind == SS_ICON ? findIcon(static_cast<ULONG>(number))
                                                           : findBitmap(static_cast<ULONG>(number));
        if (picture != nullptr) {
            QPixmap pixmap = pictureToPixmap(*picture);
            if (kind == SS_ICON || geometry.isEmpty()) {
                // An icon shows at its own size, its lower left corner at
                // the control's position.
                geometry = QRect(geometry.left(), geometry.bottom() + 1 - pixmap.height(), pixmap.width(),
                                 pixmap.height());
            } else if (pixmap.width() > geometry.width() || pixmap.height() > geometry.height()) {
                // A bitmap larger than its control shrinks to fit, keeping
                // its proportions, so it covers nothing around it.
                pixmap = pixmap.scaled(geometry.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
            label->setAlignment(Qt::AlignCenter);
            label->setPixmap(pixmap);
        }
        addPeer(hwnd, label);
        return {label};
    }
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromUtf8(t.text ? t.text : ""));
    label->setAlignment(textAlignment(t.style));
    label->setWordWrap((t.style & DT_WORDBREAK) != 0);
    addPeer(hwnd, label).onTextChanged = [hwnd, label] {
        if (Window* w = findWindow(hwnd))
            label->setText(fromUtf8(w->text));
    };
    return {label};
}

} // namespace

const ControlClass kStaticClass{WC_STATIC, staticProc, createStatic, false, nullptr};

} // namespace platform::qt
