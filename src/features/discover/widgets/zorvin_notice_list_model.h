#pragma once

#include "features/discover/models/zorvin_notice_items.h"
#include "shared/widgets/keyed_list_model.h"

#include <QList>
#include <QString>

// One row of the notices list: a card, the spinner while more pages may follow, or the
// padding below the last row.
struct ZorvinNoticeRow {
    enum Kind : int { cardRow = 1, spinnerRow, endRow };
    int kind = cardRow;
    QString key;
    ZorvinNoticeItem item;
    bool operator==(const ZorvinNoticeRow &) const = default;
};

// The notices in the service's order; pages only ever append, so a new page inserts its rows
// and leaves the ones on screen alone.
class ZorvinNoticeListModel final : public KeyedListModel {
    Q_OBJECT
public:
    using KeyedListModel::KeyedListModel;

    void setNotices(const QList<ZorvinNoticeItem> &notices, bool hasMore);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] const ZorvinNoticeRow &rowAt(int row) const { return _rows.at(row); }
    [[nodiscard]] bool hasSpinnerRow() const { return spinnerRow() >= 0; }
    // -1 without one.
    [[nodiscard]] int spinnerRow() const;
    [[nodiscard]] int cardCount() const;

private:
    QList<ZorvinNoticeRow> _rows;
};
