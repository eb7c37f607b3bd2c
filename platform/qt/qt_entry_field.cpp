// SPDX-License-Identifier: MIT
// WC_ENTRYFIELD: a one-line text field. It tells its owner of every change
// (EN_CHANGE) and of the focus coming and going, and remembers a change
// until EM_QUERYCHANGED asks. Its limit counts the bytes of its text as the
// program reads it, UTF-8, so that what it shows is what the program gets.
#include "qt_control_class.h"

#include "platform/pm_ctl.h"

#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <QValidator>

#include <algorithm>

namespace platform::qt {
namespace {

// The bytes of `text` in UTF-8; a lone surrogate counts as the replacement
// character it becomes.
qsizetype utf8Size(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

// The length, in UTF-16 units, of the longest start of `text` that takes
// at most `bytes` bytes and ends between two characters as a reader sees
// them: an accent stays with its letter, an emoji stays whole.
qsizetype cutToBytes(const QString& text, qsizetype bytes)
{
    if (utf8Size(text) <= bytes)
        return text.size();
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    for (qsizetype at = characters.toNextBoundary(); at > 0; at = characters.toNextBoundary()) {
        if (utf8Size(QStringView(text).left(at)) > bytes)
            break;
        fits = at;
    }
    return fits;
}

// Keeps the field within its limit. What the user types or pastes is cut
// to the room that is left, as a full field takes no more; text the program
// sets is cut at its end.
class ByteLimit final : public QValidator {
public:
    explicit ByteLimit(QObject* parent) : QValidator(parent) {}

    int limit = 32;        // bytes
    QString accepted;      // the field's text before the change in question
    bool programSets = false;

    State validate(QString& input, int& pos) const override
    {
        if (utf8Size(input) <= limit)
            return Acceptable;
        if (programSets) {
            input.truncate(cutToBytes(input, limit));
            pos = std::min(pos, static_cast<int>(input.size()));
            return Acceptable;
        }
        // The change replaced what lies between the text's unchanged start
        // and end; only that part is cut.
        const qsizetype shorter = std::min(input.size(), accepted.size());
        qsizetype head = 0;
        while (head < shorter && input[head] == accepted[head])
            ++head;
        if (head > 0 && input[head - 1].isHighSurrogate())
            --head;
        qsizetype tail = 0;
        while (tail < shorter - head && input[input.size() - 1 - tail] == accepted[accepted.size() - 1 - tail])
            ++tail;
        if (tail > 0 && input[input.size() - tail].isLowSurrogate())
            --tail;
        const QString start = input.left(head);
        const QString end = input.right(tail);
        const qsizetype room = limit - utf8Size(start) - utf8Size(end);
        if (room < 0) { // the field held more than a lower limit allows
            input.truncate(cutToBytes(input, limit));
            pos = std::min(pos, static_cast<int>(input.size()));
            return Acceptable;
        }
        const QString inserted = input.mid(head, input.size() - head - tail);
        const QString kept = inserted.left(cutToBytes(inserted, room));
        if (kept.isEmpty() && start + end == accepted)
            return Invalid; // nothing of it fits: the field stays as it was
        input = start + kept + end;
        pos = static_cast<int>(head + kept.size());
        return Acceptable;
    }
};

struct EntryField {
    QLineEdit* edit = nullptr;
    ByteLimit* limit = nullptr;
    bool changed = false; // since EM_QUERYCHANGED last asked
};

// Shows `text` as the program's, cut to the field's limit.
void setProgramText(EntryField& c, const QString& text)
{
    c.limit->programSets = true;
    c.edit->setText(text);
    if (utf8Size(c.edit->text()) > c.limit->limit) // the same text again is not checked
        c.edit->setText(c.edit->text().left(cutToBytes(c.edit->text(), c.limit->limit)));
    c.limit->programSets = false;
    c.limit->accepted = c.edit->text();
}

ControlStates<EntryField>& entryFields()
{
    static ControlStates<EntryField> states;
    return states;
}

MRESULT entryFieldMessage(HWND hwnd, EntryField& c, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case EM_SETTEXTLIMIT:
        c.limit->limit = std::max(1, static_cast<int>(SHORT1FROMMP(mp1)));
        setProgramText(c, c.edit->text());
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
    c.limit = new ByteLimit(edit); // 32 bytes until EM_SETTEXTLIMIT
    edit->setValidator(c.limit);
    edit->setAlignment((t.style & ES_CENTER) ? Qt::AlignHCenter : (t.style & ES_RIGHT) ? Qt::AlignRight
                                                                                         : Qt::AlignLeft);
    edit->setReadOnly((t.style & ES_READONLY) != 0);
    // ES_MARGIN draws the field's border around the rectangle given, not
    // inside it; without it the field has no border.
    if (t.style & ES_MARGIN)
        geometry.adjust(-u.x(2), -u.y(2), u.x(2), u.y(2));
    else
        edit->setFrame(false);
    setProgramText(c, QString::fromUtf8(t.text ? t.text : ""));
    syncText(hwnd, edit->text());
    QObject::connect(edit, &QLineEdit::textChanged, edit, [hwnd](const QString& text) {
        syncText(hwnd, text);
        if (EntryField* state = entryFields().find(hwnd)) {
            state->changed = true;
            state->limit->accepted = text;
        }
        notifyOwner(hwnd, EN_CHANGE);
    });
    addPeer(hwnd, edit).onTextChanged = [hwnd, edit] {
        Window* w = findWindow(hwnd);
        EntryField* state = entryFields().find(hwnd);
        if (w == nullptr || state == nullptr)
            return;
        setProgramText(*state, fromUtf8(w->text));
        edit->setCursorPosition(0); // a long text shows its start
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
