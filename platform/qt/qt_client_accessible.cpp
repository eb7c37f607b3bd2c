// SPDX-License-Identifier: MIT
// A client that the program paints, as assistive technologies read it: a
// list of the lines its paint shows, the boxed line selected, kept up to
// date with each paint.
#include "qt_client.h"

#include "platform/pm_win.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace platform::qt {
namespace {

// One line of what a client shows, as a screen reader reads it.
struct ShownLine {
    QString text;
    QRect bounds; // across the client, in its coordinates
    bool selected = false;
};

// Between the pieces of a line: a screen reader pauses at a comma.
const QString kPieceSeparator = QStringLiteral(", ");

// The lines a paint shows inside `area`: the strings on one baseline make a
// line, read left to right, and a box around a line's middle, no taller
// than two lines, marks it selected. Lines come from the top down.
std::vector<ShownLine> linesOf(const PaintRecord& record, const QRect& area)
{
    std::map<int, std::vector<const PaintedText*>> byBaseline;
    for (const PaintedText& t : record.texts)
        if (!t.text.trimmed().isEmpty() && t.bounds.intersects(area))
            byBaseline[t.baseline.y()].push_back(&t);
    std::vector<ShownLine> lines;
    for (auto& [y, texts] : byBaseline) {
        std::stable_sort(texts.begin(), texts.end(),
                         [](const PaintedText* a, const PaintedText* b) { return a->baseline.x() < b->baseline.x(); });
        QStringList pieces;
        QRect cells;
        for (const PaintedText* t : texts) {
            pieces << t->text.trimmed();
            cells |= t->bounds;
        }
        ShownLine line{pieces.join(kPieceSeparator),
                       QRect(area.left(), cells.top(), area.width(), cells.height()).intersected(area), false};
        const int middle = cells.center().y();
        for (const QRect& box : record.boxes)
            if (box.top() <= middle && middle <= box.bottom() && box.height() <= 2 * cells.height()
                && box.left() <= cells.right() && cells.left() <= box.right())
                line.selected = true;
        lines.push_back(line);
    }
    return lines;
}

class ClientAccessible;

// A line of the client, by its place on screen: row 0 is the top line.
class LineAccessible final : public QAccessibleInterface {
public:
    LineAccessible(const ClientAccessible* list, int row) : list_(list), row_(row) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

private:
    const ShownLine* line() const;

    const ClientAccessible* list_;
    int row_;
};

// A client that the program paints, offered to assistive technologies as a
// list of the lines it shows. The lines come from a paint into an image
// that notes what was drawn, made only when somebody asks after the client
// last painted; each refresh tells what changed since the one before.
class ClientAccessible final : public QAccessibleWidget {
public:
    explicit ClientAccessible(ClientWidget* client) : QAccessibleWidget(client, QAccessible::List) {}
    ~ClientAccessible() override
    {
        for (QAccessible::Id id : ids_)
            if (id != 0)
                QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return static_cast<int>(lines().size()); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= lines().size())
            return nullptr;
        QAccessible::Id& id = ids_[static_cast<std::size_t>(index)];
        if (id == 0)
            id = QAccessible::registerAccessibleInterface(new LineAccessible(this, index));
        return QAccessible::accessibleInterface(id);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        auto* asked = const_cast<QAccessibleInterface*>(child);
        const QAccessible::Id id = asked != nullptr ? QAccessible::uniqueId(asked) : 0;
        for (std::size_t row = 0; id != 0 && row < ids_.size() && row < lines().size(); ++row)
            if (ids_[row] == id)
                return static_cast<int>(row);
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint at = client()->mapFromGlobal(QPoint(x, y));
        for (std::size_t row = 0; row < lines().size(); ++row)
            if (lines()[row].bounds.contains(at))
                return child(static_cast<int>(row));
        return nullptr;
    }

    // The selected line while the client has the keyboard.
    QAccessibleInterface* focusChild() const override
    {
        if (!client()->hasFocus())
            return nullptr;
        for (std::size_t row = 0; row < lines().size(); ++row)
            if (lines()[row].selected)
                return child(static_cast<int>(row));
        return nullptr;
    }

    // Unnamed, the list goes by its window's title.
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            if (const platform::Window* frame = findWindow(WinQueryWindow(client()->hwnd(), QW_PARENT)))
                text = fromUtf8(frame->text);
        return text;
    }

    const std::vector<ShownLine>& lines() const
    {
        refresh();
        return lines_;
    }
    ClientWidget* client() const { return static_cast<ClientWidget*>(widget()); }

    // Reads the lines again when the client has painted since, and tells of
    // the lines that went, came, changed their text or their selection.
    void refresh() const
    {
        if (refreshing_ || (read_ && seen_ == client()->paints()))
            return;
        refreshing_ = true;
        const bool told = read_; // nobody heard of lines never read
        read_ = true;
        seen_ = client()->paints();
        std::vector<ShownLine> now = linesOf(recordPaint(client()->hwnd()), client()->rect());
        // The lines that went are told of while they still stand.
        for (std::size_t row = now.size(); row < ids_.size(); ++row) {
            if (ids_[row] == 0)
                continue;
            QAccessibleEvent gone(QAccessible::accessibleInterface(ids_[row]), QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&gone);
            QAccessible::deleteAccessibleInterface(ids_[row]);
        }
        ids_.resize(now.size(), 0);
        const std::vector<ShownLine> before = std::exchange(lines_, std::move(now));
        const bool focused = client()->hasFocus();
        for (std::size_t row = 0; told && row < lines_.size(); ++row) {
            const ShownLine& line = lines_[row];
            const int index = static_cast<int>(row);
            if (row >= before.size()) {
                tell(index, QAccessible::ObjectCreated);
                if (line.selected)
                    tell(index, QAccessible::SelectionAdd);
                continue;
            }
            const bool renamed = line.text != before[row].text;
            if (renamed && ids_[row] != 0) // an item nobody asked for has no name to update
                tell(index, QAccessible::NameChanged);
            if (line.selected != before[row].selected)
                tell(index, line.selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
            // The keyboard is on the list: the selected line is where it is.
            if (focused && line.selected && (!before[row].selected || renamed))
                tell(index, QAccessible::Focus);
        }
        refreshing_ = false;
    }

private:
    void tell(int row, QAccessible::Event what) const
    {
        QAccessibleEvent event(child(row), what);
        QAccessible::updateAccessibility(&event);
    }

    mutable std::vector<ShownLine> lines_;
    mutable std::vector<QAccessible::Id> ids_; // by row; 0: not asked for yet
    mutable unsigned seen_ = 0;                 // the paint that lines_ stand for
    mutable bool read_ = false;
    mutable bool refreshing_ = false;
};

const ShownLine* LineAccessible::line() const
{
    const std::vector<ShownLine>& lines = list_->lines();
    return static_cast<std::size_t>(row_) < lines.size() ? &lines[static_cast<std::size_t>(row_)] : nullptr;
}

bool LineAccessible::isValid() const
{
    return list_->isValid() && line() != nullptr;
}

QWindow* LineAccessible::window() const
{
    return list_->window();
}

QAccessibleInterface* LineAccessible::parent() const
{
    return const_cast<ClientAccessible*>(list_);
}

QString LineAccessible::text(QAccessible::Text t) const
{
    const ShownLine* shown = line();
    return t == QAccessible::Name && shown != nullptr ? shown->text : QString();
}

QRect LineAccessible::rect() const
{
    const ShownLine* shown = line();
    if (shown == nullptr)
        return QRect();
    return QRect(list_->client()->mapToGlobal(shown->bounds.topLeft()), shown->bounds.size());
}

QAccessible::State LineAccessible::state() const
{
    QAccessible::State state;
    const ShownLine* shown = line();
    if (shown == nullptr) {
        state.invalid = true;
        return state;
    }
    state.selectable = true;
    state.focusable = true;
    state.selected = shown->selected;
    state.focused = shown->selected && list_->client()->hasFocus();
    state.invisible = !list_->client()->isVisible();
    return state;
}

QAccessibleInterface* clientAccessible(const QString&, QObject* object)
{
    auto* client = dynamic_cast<ClientWidget*>(object);
    return client != nullptr ? new ClientAccessible(client) : nullptr;
}

} // namespace

void installClientAccessibility()
{
    static const bool installed = (QAccessible::installFactory(clientAccessible), true);
    (void)installed;
}

void refreshAccessibleLines(ClientWidget* client)
{
    if (auto* list = dynamic_cast<ClientAccessible*>(QAccessible::queryAccessibleInterface(client)))
        list->refresh();
}


} // namespace platform::qt
