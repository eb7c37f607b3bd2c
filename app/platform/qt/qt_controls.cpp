// SPDX-License-Identifier: MIT
// Dialog controls: each class's window procedure handles the class's own
// messages on the control's widget, and the widgets report what the user
// does to the control's owner as WM_COMMAND and WM_CONTROL.
#include "qt_controls.h"

#include "platform/pm_ctl.h"
#include "platform/pm_win.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::qt {
namespace {

enum class Kind { Static, PushButton, CheckBox, EntryField, SpinButton };

struct Control {
    Kind kind = Kind::Static;
    QPointer<QWidget> widget;
    QLineEdit* edit = nullptr; // entry field, or the spin button's field
    // Check box: the state last set, passed through as given until the
    // user clicks the box.
    bool autoCheck = false;
    USHORT check = 0;
    // Entry field: changed since EM_QUERYCHANGED last asked.
    bool changed = false;
    // Spin button over an array of strings. `shown` is the value the
    // field stands for: the current entry, or text the program set in its
    // place (`ownText`). Field text that differs from it was typed.
    std::vector<std::string> entries;
    LONG index = 0;
    QString shown;
    bool ownText = false;
};

std::unordered_map<HWND, Control>& controls()
{
    static std::unordered_map<HWND, Control> map;
    return map;
}

Control* controlOf(HWND hwnd)
{
    auto it = controls().find(hwnd);
    return it == controls().end() ? nullptr : &it->second;
}

// The control a widget belongs to (a spin button's field belongs to the
// spin button), or NULLHANDLE.
HWND controlOfWidget(const QWidget* widget)
{
    HWND hwnd = widget != nullptr ? windowOfWidget(widget) : NULLHANDLE;
    return controlOf(hwnd) != nullptr ? hwnd : NULLHANDLE;
}

// Sends WM_CONTROL with `code` to the control's owner, unless the owner no
// longer listens.
void notifyOwner(HWND hwnd, USHORT code)
{
    Window* w = findWindow(hwnd);
    if (w == nullptr || w->destroying || !dialogListening(w->owner))
        return;
    WinSendMsg(w->owner, WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(w->id), code), MPFROMHWND(hwnd));
}

void syncText(HWND hwnd, const QString& text)
{
    if (Window* w = findWindow(hwnd))
        w->text = text.toUtf8().toStdString();
}

// Spin buttons.

QString entryText(const Control& c)
{
    if (c.index < 0 || c.index >= static_cast<LONG>(c.entries.size()))
        return QString();
    return fromUtf8(c.entries[static_cast<std::size_t>(c.index)]);
}

// True while the field holds text the user typed and nobody took yet.
bool isTyped(const Control& c)
{
    return c.edit->text() != c.shown;
}

// Shows the field's value from its start, so a name longer than the field
// is cut at its end, never at its beginning; the tooltip holds it whole.
void showValue(Control& c)
{
    c.edit->setText(c.shown);
    c.shown = c.edit->text(); // what a text limit kept of it
    c.edit->setCursorPosition(0);
    if (c.widget)
        c.widget->setToolTip(c.shown);
}

void selectEntry(Control& c, LONG index)
{
    c.index = index;
    c.shown = entryText(c);
    c.ownText = false;
    showValue(c);
}

LONG clampIndex(const Control& c, LONG index)
{
    if (c.entries.empty())
        return 0;
    return std::clamp<LONG>(index, 0, static_cast<LONG>(c.entries.size()) - 1);
}

// The update-if-valid rule: typed text that names an entry (exactly, or
// else ignoring case and surrounding blanks) makes it the current entry.
// Typed text that names none is refused, and the field shows its value
// again, so what it shows is always what a query reports. False when the
// field's value is not an entry: refused typing, or the program's own text.
bool takeTypedText(Control& c)
{
    if (!isTyped(c))
        return !c.ownText && !c.entries.empty();
    const QString typed = c.edit->text();
    const QString trimmed = typed.trimmed();
    LONG loose = -1;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        const QString entry = fromUtf8(c.entries[i]);
        if (entry == typed) {
            loose = static_cast<LONG>(i);
            break;
        }
        if (loose < 0 && entry.compare(trimmed, Qt::CaseInsensitive) == 0)
            loose = static_cast<LONG>(i);
    }
    if (loose < 0) {
        showValue(c);
        return false;
    }
    selectEntry(c, loose);
    return true;
}

// Spins by `steps` entries (up is towards the end of the array), wrapping
// around at both ends, after taking any valid typed text. From the
// program's own text it spins from the current entry.
void spinBy(HWND hwnd, int steps)
{
    Control* c = controlOf(hwnd);
    if (c == nullptr || c->entries.empty())
        return;
    takeTypedText(*c);
    const LONG n = static_cast<LONG>(c->entries.size());
    selectEntry(*c, static_cast<LONG>(((c->index + steps) % n + n) % n));
    // Selected from the end back to the start, so the start stays in view.
    c->edit->setSelection(static_cast<int>(c->shown.size()), -static_cast<int>(c->shown.size()));
    notifyOwner(hwnd, SPBN_CHANGE);
}

class SpinField final : public QAbstractSpinBox {
public:
    SpinField(HWND hwnd, QWidget* parent) : QAbstractSpinBox(parent), hwnd_(hwnd) { setWrapping(true); }

    QLineEdit* field() const { return lineEdit(); }
    void stepBy(int steps) override { spinBy(hwnd_, steps); }

protected:
    StepEnabled stepEnabled() const override
    {
        const Control* c = controlOf(hwnd_);
        if (c == nullptr || c->entries.empty() || isReadOnly())
            return StepNone;
        return StepUpEnabled | StepDownEnabled;
    }

private:
    HWND hwnd_;
};

MRESULT spinButtonMessage(HWND hwnd, Control& c, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case SPBM_SETARRAY: {
        // The strings are copied: the caller's array may go away.
        const auto* array = static_cast<const char* const*>(PVOIDFROMMP(mp1));
        const LONG count = static_cast<LONG>(LONGFROMMP(mp2));
        const bool typing = isTyped(c);
        c.entries.clear();
        for (LONG i = 0; array != nullptr && i < count; ++i)
            c.entries.emplace_back(array[i] != nullptr ? array[i] : "");
        // The current entry stays where it was; past the new end it moves
        // to the last entry. The program's own text stays shown, and text
        // the user typed stays as typed.
        c.index = clampIndex(c, c.index);
        if (c.entries.empty())
            c.ownText = false;
        if (!c.ownText)
            c.shown = entryText(c);
        if (!typing)
            showValue(c);
        return MRFROMLONG(TRUE);
    }
    case SPBM_SETCURRENTVALUE: {
        // An index outside the array selects the nearest entry, so the
        // control always shows one of its entries; the call then fails.
        const LONG wanted = static_cast<LONG>(LONGFROMMP(mp1));
        selectEntry(c, clampIndex(c, wanted));
        return MRFROMLONG(c.index == wanted && !c.entries.empty() ? TRUE : FALSE);
    }
    case SPBM_QUERYVALUE: {
        // mp2: low word the size of a text buffer at mp1 (0: mp1 is a LONG
        // that receives the index), high word the SPBQ_* rule.
        const USHORT bufferSize = SHORT1FROMMP(mp2);
        const USHORT rule = SHORT2FROMMP(mp2);
        // Both updating rules take valid typing and put the value back
        // over refused typing.
        const bool valid = rule == SPBQ_DONOTUPDATE || takeTypedText(c);
        if (bufferSize == 0) {
            if (mp1 != nullptr)
                *static_cast<LONG*>(PVOIDFROMMP(mp1)) = c.index;
        } else if (mp1 != nullptr) {
            const QByteArray text = c.edit->text().toUtf8();
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(text.size()), bufferSize - 1u);
            std::memcpy(PVOIDFROMMP(mp1), text.constData(), n);
            static_cast<char*>(PVOIDFROMMP(mp1))[n] = '\0';
        }
        return MRFROMLONG(valid ? TRUE : FALSE);
    }
    case SPBM_SPINUP:
        spinBy(hwnd, static_cast<int>(LONGFROMMP(mp1)));
        return MRFROMLONG(TRUE);
    case SPBM_SPINDOWN:
        spinBy(hwnd, -static_cast<int>(LONGFROMMP(mp1)));
        return MRFROMLONG(TRUE);
    case SPBM_SETTEXTLIMIT:
        c.edit->setMaxLength(std::max(1, static_cast<int>(SHORT1FROMMP(mp1))));
        return MRFROMLONG(TRUE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT entryFieldMessage(HWND hwnd, Control& c, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case EM_SETTEXTLIMIT:
        c.edit->setMaxLength(std::max(1, static_cast<int>(SHORT1FROMMP(mp1))));
        syncText(hwnd, c.edit->text());
        return MRFROMLONG(TRUE);
    case EM_QUERYCHANGED: {
        const bool changed = c.changed;
        c.changed = false;
        return MRFROMLONG(changed ? TRUE : FALSE);
    }
    case EM_SETSEL: {
        const int first = SHORT1FROMMP(mp1);
        const int last = SHORT2FROMMP(mp1);
        c.edit->setSelection(first, last - first);
        return MRFROMLONG(TRUE);
    }
    case EM_QUERYSEL: {
        const int start = c.edit->hasSelectedText() ? c.edit->selectionStart() : c.edit->cursorPosition();
        const int end = c.edit->hasSelectedText() ? c.edit->selectionEnd() : start;
        return MPFROM2SHORT(static_cast<USHORT>(start), static_cast<USHORT>(end));
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT buttonMessage(HWND hwnd, Control& c, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* button = static_cast<QAbstractButton*>(c.widget.data());
    switch (msg) {
    case BM_SETCHECK: {
        const USHORT old = c.check;
        c.check = SHORT1FROMMP(mp1);
        if (c.kind == Kind::CheckBox && button != nullptr)
            button->setChecked(c.check != 0);
        return MRFROMSHORT(old);
    }
    case BM_QUERYCHECK:
        return MRFROMSHORT(c.check);
    case BM_CLICK:
        if (button != nullptr && button->isEnabled())
            button->click();
        return MRVOID;
    case BM_SETDEFAULT:
        if (Window* w = findWindow(hwnd); w != nullptr && c.kind == Kind::PushButton) {
            w->style = mp1 ? (w->style | BS_DEFAULT) : (w->style & ~BS_DEFAULT);
            static_cast<QPushButton*>(button)->setDefault(mp1 != nullptr);
        }
        return MRFROMLONG(TRUE);
    case BM_QUERYHILITE:
        return MRFROMLONG(button != nullptr && button->isDown() ? TRUE : FALSE);
    case BM_SETHILITE:
        if (button != nullptr)
            button->setDown(mp1 != nullptr);
        return MRFROMLONG(TRUE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// One procedure for the four classes: the record's state says which
// control it is.
MRESULT controlProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_DESTROY) {
        controls().erase(hwnd);
        return MRVOID;
    }
    Control* c = controlOf(hwnd);
    if (c == nullptr || !c->widget)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (c->kind) {
    case Kind::SpinButton: return spinButtonMessage(hwnd, *c, msg, mp1, mp2);
    case Kind::EntryField: return entryFieldMessage(hwnd, *c, msg, mp1, mp2);
    case Kind::PushButton:
    case Kind::CheckBox: return buttonMessage(hwnd, *c, msg, mp1, mp2);
    case Kind::Static: break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Focus moving between controls: entry fields and spin buttons tell their
// owner, and a spin button leaving takes valid typed text first.
void focusMoved(QWidget* from, QWidget* to)
{
    const HWND left = controlOfWidget(from);
    const HWND entered = controlOfWidget(to);
    if (left == entered)
        return;
    if (Control* c = controlOf(left)) {
        if (c->kind == Kind::SpinButton) {
            takeTypedText(*c);
            notifyOwner(left, SPBN_KILLFOCUS);
        } else if (c->kind == Kind::EntryField) {
            notifyOwner(left, EN_KILLFOCUS);
        }
    }
    if (Control* c = controlOf(entered)) {
        if (c->kind == Kind::SpinButton)
            notifyOwner(entered, SPBN_SETFOCUS);
        else if (c->kind == Kind::EntryField)
            notifyOwner(entered, EN_SETFOCUS);
    }
}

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

QWidget* createStatic(HWND hwnd, const DialogControl& t, QWidget* surface, QRect& geometry)
{
    const ULONG kind = t.style & 0x3F;
    if (kind == SS_GROUPBOX) {
        auto* box = new GroupFrame(literalTitle(t.text ? t.text : ""), surface);
        addPeer(hwnd, box).onTextChanged = [hwnd, box] {
            if (Window* w = findWindow(hwnd))
                box->setTitle(literalTitle(w->text));
        };
        return box;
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
        return label;
    }
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromUtf8(t.text ? t.text : ""));
    label->setAlignment(textAlignment(t.style));
    label->setWordWrap((t.style & DT_WORDBREAK) != 0);
    addPeer(hwnd, label).onTextChanged = [hwnd, label] {
        if (Window* w = findWindow(hwnd))
            label->setText(fromUtf8(w->text));
    };
    return label;
}

QWidget* createButton(HWND hwnd, const DialogControl& t, QWidget* surface, Control& c)
{
    const ULONG kind = t.style & 0x0F;
    if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) {
        c.kind = Kind::CheckBox;
        c.autoCheck = kind == BS_AUTOCHECKBOX;
        auto* box = new QCheckBox(mnemonicText(t.text), surface);
        QObject::connect(box, &QCheckBox::clicked, box, [hwnd, box](bool checked) {
            Control* state = controlOf(hwnd);
            if (state == nullptr)
                return;
            if (state->autoCheck)
                state->check = checked ? 1 : 0;
            else
                box->setChecked(state->check != 0); // the owner decides
            notifyOwner(hwnd, BN_CLICKED);
        });
        addPeer(hwnd, box).onTextChanged = [hwnd, box] {
            if (Window* w = findWindow(hwnd))
                box->setText(mnemonicText(w->text.c_str()));
        };
        return box;
    }
    // Push buttons; other button styles are shown as push buttons too.
    c.kind = Kind::PushButton;
    auto* button = new QPushButton(mnemonicText(t.text), surface);
    // Enter is the dialog's to handle, not the focused button's.
    button->setAutoDefault(false);
    button->setDefault((t.style & BS_DEFAULT) != 0);
    QObject::connect(button, &QPushButton::clicked, button, [hwnd] {
        Window* w = findWindow(hwnd);
        if (w == nullptr || w->destroying || !dialogListening(w->owner))
            return;
        WinSendMsg(w->owner, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(w->id)),
                   MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    });
    addPeer(hwnd, button).onTextChanged = [hwnd, button] {
        if (Window* w = findWindow(hwnd))
            button->setText(mnemonicText(w->text.c_str()));
    };
    return button;
}

QWidget* createEntryField(HWND hwnd, const DialogControl& t, QWidget* surface, const DialogUnits& u,
                          Control& c, QRect& geometry)
{
    c.kind = Kind::EntryField;
    auto* edit = new QLineEdit(surface);
    c.edit = edit;
    edit->setMaxLength(32); // the entry field's limit until EM_SETTEXTLIMIT
    edit->setAlignment((t.style & ES_CENTER) ? Qt::AlignHCenter : (t.style & ES_RIGHT) ? Qt::AlignRight
                                                                                         : Qt::AlignLeft);
    edit->setReadOnly((t.style & ES_READONLY) != 0);
    // ES_MARGIN draws the field's border around the rectangle given, not
    // inside it; without it the field has no border.
    if (t.style & ES_MARGIN)
        geometry.adjust(-u.x(2), -u.y(2), u.x(2), u.y(2));
    else
        edit->setFrame(false);
    edit->setText(QString::fromUtf8(t.text ? t.text : ""));
    syncText(hwnd, edit->text());
    QObject::connect(edit, &QLineEdit::textChanged, edit, [hwnd](const QString& text) {
        syncText(hwnd, text);
        if (Control* state = controlOf(hwnd))
            state->changed = true;
        notifyOwner(hwnd, EN_CHANGE);
    });
    addPeer(hwnd, edit).onTextChanged = [hwnd, edit] {
        Window* w = findWindow(hwnd);
        if (w == nullptr)
            return;
        edit->setText(fromUtf8(w->text));
        syncText(hwnd, edit->text()); // what the field kept of it
    };
    return edit;
}

QWidget* createSpinButton(HWND hwnd, const DialogControl& t, QWidget* surface, Control& c)
{
    c.kind = Kind::SpinButton;
    auto* spin = new SpinField(hwnd, surface);
    c.edit = spin->field();
    spin->setReadOnly((t.style & SPBS_READONLY) != 0);
    QObject::connect(c.edit, &QLineEdit::textChanged, spin, [hwnd](const QString& text) { syncText(hwnd, text); });
    QObject::connect(c.edit, &QLineEdit::textEdited, spin, [hwnd] { notifyOwner(hwnd, SPBN_CHANGE); });
    // Text the program sets (WinSetWindowText) is shown in place of the
    // current entry until the user spins or types; the index stays.
    addPeer(hwnd, spin).onTextChanged = [hwnd] {
        Window* w = findWindow(hwnd);
        Control* state = controlOf(hwnd);
        if (w == nullptr || state == nullptr)
            return;
        state->shown = fromUtf8(w->text);
        state->ownText = state->shown != entryText(*state);
        showValue(*state);
    };
    return spin;
}

} // namespace

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    charWidth_ = metrics.averageCharWidth();
    charHeight_ = metrics.height();
}

QRect DialogUnits::rect(int x0, int y0, int cx, int cy, int parentHeight) const
{
    const int left = x(x0);
    const int right = x(x0 + cx);
    const int bottom = y(y0);
    const int top = y(y0 + cy);
    return QRect(left, parentHeight - top, right - left, top - bottom);
}

void registerControlClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    for (PCSZ cls : {WC_STATIC, WC_BUTTON, WC_ENTRYFIELD, WC_SPINBUTTON})
        WinRegisterClass(NULLHANDLE, cls, controlProc, 0, 0);
    QObject::connect(qApp, &QApplication::focusChanged, qApp, focusMoved);
}

HWND createControl(HWND dialog, QWidget* surface, const DialogControl& t, const DialogUnits& units)
{
    registerControlClasses();
    const std::string cls = t.className ? t.className : "";
    if (cls != WC_STATIC && cls != WC_BUTTON && cls != WC_ENTRYFIELD && cls != WC_SPINBUTTON)
        return NULLHANDLE;
    // Ids are 16 bits wide: -1, the id of controls nobody asks for, is 0xFFFF.
    const HWND hwnd = createWindow(dialog, t.className, t.text, t.style, dialog, static_cast<USHORT>(t.id));
    if (hwnd == NULLHANDLE)
        return NULLHANDLE;
    Control& c = controls()[hwnd];
    QRect geometry = units.rect(t.x, t.y, t.cx, t.cy, surface->height());
    QWidget* widget = nullptr;
    Qt::FocusPolicy focus = Qt::NoFocus;
    if (cls == WC_STATIC) {
        widget = createStatic(hwnd, t, surface, geometry);
    } else if (cls == WC_BUTTON) {
        widget = createButton(hwnd, t, surface, c);
        focus = Qt::StrongFocus;
    } else if (cls == WC_ENTRYFIELD) {
        widget = createEntryField(hwnd, t, surface, units, c, geometry);
        focus = Qt::StrongFocus;
    } else {
        widget = createSpinButton(hwnd, t, surface, c);
        focus = Qt::StrongFocus;
    }
    c.widget = widget;
    // Tab stops only at WS_TABSTOP controls; the others still take the
    // focus from a click.
    if (focus != Qt::NoFocus && !(t.style & WS_TABSTOP))
        focus = Qt::ClickFocus;
    widget->setFocusPolicy(focus);
    if (c.kind == Kind::SpinButton)
        c.edit->setFocusPolicy(focus);
    widget->setGeometry(geometry);
    widget->setEnabled(!(t.style & WS_DISABLED));
    widget->setVisible((t.style & WS_VISIBLE) != 0);
    // A group box is drawn behind the controls it surrounds.
    if (cls == WC_STATIC && (t.style & 0x3F) == SS_GROUPBOX)
        widget->lower();
    return hwnd;
}

bool isTabStop(HWND hwnd)
{
    const Window* w = findWindow(hwnd);
    const Control* c = controlOf(hwnd);
    if (w == nullptr || c == nullptr || !c->widget || c->kind == Kind::Static)
        return false;
    return (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

bool isPushButton(HWND hwnd)
{
    const Control* c = controlOf(hwnd);
    return c != nullptr && c->kind == Kind::PushButton;
}

HWND defaultButton(HWND dialog)
{
    const Window* d = findWindow(dialog);
    if (d == nullptr)
        return NULLHANDLE;
    for (HWND child : d->children) {
        const Window* w = findWindow(child);
        if (w != nullptr && isPushButton(child) && (w->style & BS_DEFAULT))
            return child;
    }
    return NULLHANDLE;
}

bool pressButton(HWND button)
{
    Control* c = controlOf(button);
    if (c == nullptr || !c->widget || !c->widget->isEnabled())
        return false;
    static_cast<QAbstractButton*>(c->widget.data())->click();
    return true;
}

} // namespace platform::qt
