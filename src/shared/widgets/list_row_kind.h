#pragma once

#include <QModelIndex>

class QWidget;

// What WindowedListView reads from its model, beside what each row kind reads.
namespace ListRowRole {
enum : int {
    Key = Qt::UserRole + 1000, // text, stable across emissions; keys the height cache
    Revision,                  // integer that changes whenever what the row shows changes
    Kind,                      // integer naming a registered row kind; 0 when absent
};
} // namespace ListRowRole

// One kind of row in a WindowedListView: its height without a widget, and the
// widget that shows it. Widgets are reused across rows of the same kind.
class ListRowKind {
public:
    virtual ~ListRowKind() = default;

    // Pure: the same index data and width give the same height; creates no widget.
    [[nodiscard]] virtual int measure(const QModelIndex &index, int width) const = 0;
    [[nodiscard]] virtual QWidget *create(QWidget *parent) = 0;
    virtual void bind(QWidget *row, const QModelIndex &index) = 0;
    // The row left the band; drop what the widget holds for it before it waits in the pool.
    virtual void unbind(QWidget *row) { Q_UNUSED(row); }
};
