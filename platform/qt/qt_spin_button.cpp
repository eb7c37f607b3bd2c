// SPDX-License-Identifier: MIT
// WC_SPINBUTTON over an array of strings: the field shows the current
// entry (or text the program set in its place), the arrows spin through
// the array, and typed text counts only once it names an entry.
#include "qt_control_class.h"

#include "platform/pm_ctl.h"

#include <QAbstractSpinBox>
#include <QLineEdit>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace platform::qt {
namespace {

struct SpinButton {
    QPointer<QWidget> widget;
    QLineEdit* edit = nullptr; // the spin button's field
    // `shown` is the value the field stands for: the current entry, or
    // text the program set in its place (`ownText`). Field text that
    // differs from it was typed.
    std::vector<std::string> entries;
    LONG index = 0;
    QString shown;
    bool ownText = false;
};

ControlStates<SpinButton>& spinButtons()
{
    static ControlStates<SpinButton> states;
    return states;
}

QString entryText(const SpinButton& c)
{
    if (c.index < 0 || c.index >= static_cast<LONG>(c.entries.size()))
        return QString();
    return fromUtf8(c.entries[static_cast<std::size_t>(c.index)]);
}

// True while the field holds text the user typed and nobody took yet.
bool isTyped(const SpinButton& c)
{
    return c.edit->text() != c.shown;
}

// Shows the field's value from its start, so a name longer than the field
// is cut at its end, never at its beginning; the tooltip holds it whole.
void showValue(SpinButton& c)
{
    c.edit->setText(c.shown);
    c.shown = c.edit->text(); // what a text limit kept of it
    c.edit->setCursorPosition(0);
    if (c.widget)
        c.widget->setToolTip(c.shown);
}

void selectEntry(SpinButton& c, LONG index)
{
    c.index = index;
    c.shown = entryText(c);
    c.ownText = false;
    showValue(c);
}

LONG clampIndex(const SpinButton& c, LONG index)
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
bool takeTypedText(SpinButton& c)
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
    SpinButton* c = spinButtons().find(hwnd);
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
        const SpinButton* c = spinButtons().find(hwnd_);
        if (c == nullptr || c->entries.empty() || isReadOnly())
            return StepNone;
        return StepUpEnabled | StepDownEnabled;
    }

private:
    HWND hwnd_;
};


MRESULT spinButtonMessage(HWND hwnd, SpinButton& c, ULONG msg, MPARAM mp1, MPARAM mp2)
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

MRESULT spinButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return spinButtons().dispatch(hwnd, msg, mp1, mp2,
                                  [&](SpinButton& c) { return spinButtonMessage(hwnd, c, msg, mp1, mp2); });
}

MadeControl createSpinButton(HWND hwnd, const DialogControl& t, QWidget* surface, const DialogUnits&, QRect&)
{
    SpinButton& c = spinButtons().add(hwnd);
    auto* spin = new SpinField(hwnd, surface);
    c.widget = spin;
    c.edit = spin->field();
    spin->setReadOnly((t.style & SPBS_READONLY) != 0);
    QObject::connect(c.edit, &QLineEdit::textChanged, spin, [hwnd](const QString& text) { syncText(hwnd, text); });
    QObject::connect(c.edit, &QLineEdit::textEdited, spin, [hwnd] { notifyOwner(hwnd, SPBN_CHANGE); });
    // Text the program sets (WinSetWindowText) is shown in place of the
    // current entry until the user spins or types; the index stays.
    addPeer(hwnd, spin).onTextChanged = [hwnd] {
        Window* w = findWindow(hwnd);
        SpinButton* state = spinButtons().find(hwnd);
        if (w == nullptr || state == nullptr)
            return;
        state->shown = fromUtf8(w->text);
        state->ownText = state->shown != entryText(*state);
        showValue(*state);
    };
    return {spin, c.edit};
}

// A spin button the focus leaves takes valid typed text first.
void spinButtonFocusChanged(HWND hwnd, bool entered)
{
    if (entered) {
        notifyOwner(hwnd, SPBN_SETFOCUS);
        return;
    }
    if (SpinButton* c = spinButtons().find(hwnd))
        takeTypedText(*c);
    notifyOwner(hwnd, SPBN_KILLFOCUS);
}

} // namespace

const ControlClass kSpinButtonClass{WC_SPINBUTTON, spinButtonProc, createSpinButton, true, spinButtonFocusChanged};

} // namespace platform::qt
