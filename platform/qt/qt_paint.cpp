// SPDX-License-Identifier: MIT
// Presentation spaces over QPainter, with the y axis pointing up from the
// window's lower left corner.
#include "qt_driver.h"

#include "platform/pm_gpi.h"
#include "platform/pm_win.h"

#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

namespace platform::qt {
namespace {

struct PaintEvent {
    QPainter* painter;
    QRect area;
    PaintRecord* record = nullptr; // a paint that notes what it draws
};

struct PresentationSpace {
    HWND hwnd = NULLHANDLE;
    QPointer<QWidget> widget;
    QPainter* painter = nullptr; // null: draws nowhere (outside a paint event)
    QRect area;                  // the area to repaint, in widget coordinates
    QColor charColor = Qt::black;
    QColor lineColor = Qt::black;
    QPoint position{0, 0};       // y up
    // The string drawn last, when the position is its end: measured only
    // when the position is asked for, since measuring shapes it again.
    struct DrawnString {
        QPoint start; // y up
        QString text;
        QFont font;
    };
    std::optional<DrawnString> endOf;
    bool fromBeginPaint = false;
    PaintRecord* record = nullptr; // only while the paint event lasts
};

std::unordered_map<HWND, PaintEvent>& paintEvents()
{
    static std::unordered_map<HWND, PaintEvent> map;
    return map;
}

std::unordered_map<HPS, std::unique_ptr<PresentationSpace>>& spaces()
{
    static std::unordered_map<HPS, std::unique_ptr<PresentationSpace>> map;
    return map;
}

PresentationSpace* space(HPS hps)
{
    auto it = spaces().find(hps);
    return it == spaces().end() ? nullptr : it->second.get();
}

HPS newSpace(std::unique_ptr<PresentationSpace> ps)
{
    static HPS next = 0x7000;
    HPS hps = next++;
    spaces().emplace(hps, std::move(ps));
    return hps;
}

// The current position, y up: the end of the string drawn last, if that
// is where it is.
QPoint currentPosition(PresentationSpace& ps)
{
    if (ps.endOf) {
        const int advance = QFontMetrics(ps.endOf->font).horizontalAdvance(ps.endOf->text);
        ps.position = QPoint(ps.endOf->start.x() + advance, ps.endOf->start.y());
        ps.endOf.reset();
    }
    return ps.position;
}

int heightOf(const PresentationSpace& ps)
{
    return ps.widget ? ps.widget->height() : 0;
}

// The system's sixteen colours and the two neutral ones.
QColor colorOf(LONG color)
{
    switch (color) {
    case CLR_WHITE: return QColor(255, 255, 255);
    case CLR_BACKGROUND: return QColor(255, 255, 255);
    case CLR_BLUE: return QColor(0, 0, 255);
    case CLR_RED: return QColor(255, 0, 0);
    case CLR_PINK: return QColor(255, 0, 255);
    case CLR_GREEN: return QColor(0, 255, 0);
    case CLR_CYAN: return QColor(0, 255, 255);
    case CLR_YELLOW: return QColor(255, 255, 0);
    case CLR_NEUTRAL: return QColor(0, 0, 0);
    case CLR_DARKGRAY: return QColor(128, 128, 128);
    case CLR_DARKBLUE: return QColor(0, 0, 128);
    case CLR_DARKRED: return QColor(128, 0, 0);
    case CLR_DARKPINK: return QColor(128, 0, 128);
    case CLR_DARKGREEN: return QColor(0, 128, 0);
    case CLR_DARKCYAN: return QColor(0, 128, 128);
    case CLR_BROWN: return QColor(128, 128, 0);
    case CLR_PALEGRAY: return QColor(204, 204, 204);
    default: return QColor(0, 0, 0); // CLR_BLACK, CLR_DEFAULT
    }
}

void copyName(char (&field)[32], const QString& name)
{
    QByteArray bytes = name.toUtf8().left(31);
    std::memset(field, 0, sizeof field);
    std::memcpy(field, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

void enterPaintEvent(HWND hwnd, QPainter* painter, const QRect& area)
{
    paintEvents()[hwnd] = PaintEvent{painter, area};
}

void leavePaintEvent(HWND hwnd)
{
    paintEvents().erase(hwnd);
    // A procedure that forgot WinEndPaint must not leave a dangling painter.
    for (auto& [hps, ps] : spaces())
        if (ps->hwnd == hwnd && ps->fromBeginPaint) {
            ps->painter = nullptr;
            ps->record = nullptr;
        }
}

PaintRecord recordPaint(HWND hwnd)
{
    PaintRecord record;
    QWidget* widget = peerWidget(hwnd);
    if (widget == nullptr || widget->size().isEmpty())
        return record;
    QImage image(widget->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    // A recording asked for from inside a paint of the same window puts
    // that paint back afterwards.
    std::optional<PaintEvent> outer;
    if (auto it = paintEvents().find(hwnd); it != paintEvents().end())
        outer = it->second;
    paintEvents()[hwnd] = PaintEvent{&painter, widget->rect(), &record};
    WinSendMsg(hwnd, WM_PAINT, MPVOID, MPVOID);
    paintEvents().erase(hwnd);
    for (auto& [hps, ps] : spaces())
        if (ps->record == &record) {
            ps->painter = nullptr;
            ps->record = nullptr;
        }
    if (outer)
        paintEvents()[hwnd] = *outer;
    return record;
}

HPS QtDriver::beginPaint(HWND hwnd, RECTL* rect)
{
    auto ps = std::make_unique<PresentationSpace>();
    ps->hwnd = hwnd;
    ps->widget = peerWidget(hwnd);
    ps->fromBeginPaint = true;
    if (auto it = paintEvents().find(hwnd); it != paintEvents().end()) {
        ps->painter = it->second.painter;
        ps->area = it->second.area;
        ps->record = it->second.record;
    } else if (ps->widget) {
        ps->area = ps->widget->rect();
    }
    if (ps->painter) {
        ps->painter->setFont(ps->widget ? ps->widget->font() : QFont());
        ps->painter->setBrush(Qt::NoBrush);
    }
    if (rect != nullptr) {
        const int h = heightOf(*ps);
        *rect = RECTL{ps->area.left(), h - 1 - ps->area.bottom(), ps->area.right() + 1, h - ps->area.top()};
    }
    return newSpace(std::move(ps));
}

BOOL QtDriver::endPaint(HPS hps)
{
    return spaces().erase(hps) > 0 ? TRUE : FALSE;
}

HPS QtDriver::getPS(HWND hwnd)
{
    QWidget* widget = peerWidget(hwnd);
    if (widget == nullptr)
        return NULLHANDLE;
    auto ps = std::make_unique<PresentationSpace>();
    ps->hwnd = hwnd;
    ps->widget = widget;
    ps->area = widget->rect();
    return newSpace(std::move(ps));
}

BOOL QtDriver::releasePS(HPS hps)
{
    return endPaint(hps);
}

BOOL QtDriver::queryFontMetrics(HPS hps, LONG length, FONTMETRICS* metrics)
{
    PresentationSpace* ps = space(hps);
    if (ps == nullptr || metrics == nullptr || length <= 0)
        return FALSE;
    const QFont font = ps->widget ? ps->widget->font() : QFont();
    const QFontMetrics fm(font);
    FONTMETRICS m{};
    copyName(m.szFamilyname, font.family());
    copyName(m.szFacename, font.family());
    m.usCodePage = 1208; // UTF-8
    // The em square of the font: its size in pixels, across as well as up.
    const LONG em = QFontInfo(font).pixelSize();
    m.lEmHeight = em;
    m.lXHeight = fm.xHeight();
    m.lMaxAscender = fm.ascent();
    m.lMaxDescender = fm.descent();
    m.lLowerCaseAscent = fm.ascent();
    m.lLowerCaseDescent = fm.descent();
    m.lInternalLeading = fm.height() - fm.ascent() - fm.descent();
    m.lExternalLeading = fm.leading();
    m.lAveCharWidth = fm.averageCharWidth();
    m.lMaxCharInc = fm.maxWidth();
    // The em increment is the em, or, in a font whose figures are wide for
    // its size (most screen fonts today, and every fixed-pitch one), the
    // width of two figures and a fifth of one for the punctuation between
    // them: figures laid out in columns of em increments, such as those of
    // a date, then keep within their column as in the system's own fonts.
    const double figure = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
    m.lEmInc = std::max<LONG>(em, static_cast<LONG>(std::ceil(2.2 * figure)));
    m.lMaxBaselineExt = fm.height();
    m.usWeightClass = static_cast<USHORT>(font.weight() / 100);
    m.usWidthClass = 5;
    m.sXDeviceRes = 96;
    m.sYDeviceRes = 96;
    m.sFirstChar = 32;
    m.sLastChar = 255;
    m.sDefaultChar = 32;
    m.sBreakChar = 32;
    m.sNominalPointSize = static_cast<SHORT>(font.pointSize() > 0 ? font.pointSize() * 10 : 0);
    m.lUnderscoreSize = fm.lineWidth();
    m.lUnderscorePosition = fm.underlinePos();
    m.lStrikeoutSize = fm.lineWidth();
    m.lStrikeoutPosition = fm.strikeOutPos();
    std::memcpy(metrics, &m, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof m));
    return TRUE;
}

BOOL QtDriver::erase(HPS hps)
{
    PresentationSpace* ps = space(hps);
    if (ps == nullptr)
        return FALSE;
    if (ps->painter)
        ps->painter->fillRect(ps->area, colorOf(CLR_BACKGROUND));
    return TRUE;
}

BOOL QtDriver::setCharColor(HPS hps, LONG color)
{
    PresentationSpace* ps = space(hps);
    if (ps == nullptr)
        return FALSE;
    ps->charColor = colorOf(color);
    return TRUE;
}

LONG QtDriver::charStringAt(HPS hps, const POINTL* start, LONG count, PCSZ text)
{
    PresentationSpace* ps = space(hps);
    if (ps == nullptr || start == nullptr || text == nullptr || count < 0)
        return GPI_ERROR;
    const QString s = QString::fromUtf8(text, count);
    if (ps->painter) {
        ps->painter->setPen(ps->charColor);
        // A baseline at y (up) is drawn at widget row height - y.
        ps->painter->drawText(QPoint(start->x, heightOf(*ps) - start->y), s);
    }
    QFont font = ps->widget ? ps->widget->font() : QFont();
    if (ps->record != nullptr) {
        const QFontMetrics fm(font);
        const int advance = fm.horizontalAdvance(s);
        const QPoint baseline(start->x, heightOf(*ps) - start->y);
        ps->record->texts.push_back(
            PaintedText{baseline, QRect(baseline.x(), baseline.y() - fm.ascent(), advance, fm.height()), s});
        ps->position = QPoint(start->x + advance, start->y);
        ps->endOf.reset();
    } else {
        ps->endOf = PresentationSpace::DrawnString{QPoint(start->x, start->y), s, std::move(font)};
    }
    return GPI_OK;
}

BOOL QtDriver::move(HPS hps, const POINTL* point)
{
    PresentationSpace* ps = space(hps);
    if (ps == nullptr || point == nullptr)
        return FALSE;
    ps->position = QPoint(point->x, point->y);
    ps->endOf.reset();
    return TRUE;
}

LONG QtDriver::box(HPS hps, LONG control, const POINTL* corner)
{
    PresentationSpace* ps = space(hps);
    if (ps == nullptr || corner == nullptr)
        return GPI_ERROR;
    const int h = heightOf(*ps);
    const QPoint from = currentPosition(*ps);
    const int x0 = std::min(from.x(), static_cast<int>(corner->x));
    const int x1 = std::max(from.x(), static_cast<int>(corner->x));
    const int y0 = std::min(from.y(), static_cast<int>(corner->y));
    const int y1 = std::max(from.y(), static_cast<int>(corner->y));
    // Both corners are inside the box; pixel y (up) is widget row h - 1 - y.
    const QRect r(QPoint(x0, h - 1 - y1), QPoint(x1, h - 1 - y0));
    if (ps->record != nullptr && control >= DRO_FILL && control <= DRO_OUTLINEFILL)
        ps->record->boxes.push_back(r);
    if (ps->painter) {
        QPainter& p = *ps->painter;
        p.save();
        if (control == DRO_FILL || control == DRO_OUTLINEFILL)
            p.fillRect(r, ps->lineColor);
        if (control == DRO_OUTLINE || control == DRO_OUTLINEFILL) {
            p.setPen(QPen(ps->lineColor, 0));
            p.setBrush(Qt::NoBrush);
            // A stroked rectangle covers one pixel more than its size.
            p.drawRect(QRect(r.topLeft(), QSize(r.width() - 1, r.height() - 1)));
        }
        p.restore();
    }
    ps->position = QPoint(corner->x, corner->y);
    return GPI_OK;
}

BOOL QtDriver::invalidateRect(HWND hwnd, const RECTL* rect, BOOL)
{
    QWidget* w = peerWidget(hwnd);
    if (w == nullptr)
        return FALSE;
    if (rect == nullptr) {
        w->update();
    } else {
        const int h = w->height();
        // RECTL is exclusive at the right and top edges.
        w->update(QRect(QPoint(rect->xLeft, h - rect->yTop), QPoint(rect->xRight - 1, h - 1 - rect->yBottom)));
    }
    return TRUE;
}

} // namespace platform::qt
