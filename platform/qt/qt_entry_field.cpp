// SPDX-License-Identifier: MIT
// WC_ENTRYFIELD: a one-line text field. It tells its owner of every change
// (EN_CHANGE) and of the focus coming and going, and remembers a change
// until EM_QUERYCHANGED asks.
#include "qt_control.h"

#include "platform/pm_ctl.h"

#include <QLineEdit>

#include <algorithm>

namespace platform::qt {
namespace {

struct EntryField {
    QLineEdit* edit = nullptr;
    bool changed = false; // since EM_QUERYCHANGED last asked
};

ControlStates<EntryField>& entryFields()
{
    static ControlStates<EntryField> states;
    return states;
}

MRESULT entryFieldMessage(HWND hwnd, EntryField& c, ULONG msg, MPARAM mp1, MPARAM mp2)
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

MRESULT entryFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return entryFields().dispatch(hwnd, msg, mp1, mp2,
                                  [&](EntryField& c) { return entryFieldMessage(hwnd, c, msg, mp1, mp2); });
}

MadeControl createEntryField(HWND hwnd, const DialogControl& t, QWidget* surface, const DialogUnits& u,
                             QRect& geometry)
{
    EntryField& c = entryFields().add(hwnd);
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
        if (EntryField* state = entryFields().find(hwnd))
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
    return {edit};
}

void entryFieldFocusChanged(HWND hwnd, bool entered)
{
    notifyOwner(hwnd, entered ? EN_SETFOCUS : EN_KILLFOCUS);
}

} // namespace

const ControlClass kEntryFieldClass{WC_ENTRYFIELD, entryFieldProc, createEntryField, true, entryFieldFocusChanged};

} // namespace platform::qt
