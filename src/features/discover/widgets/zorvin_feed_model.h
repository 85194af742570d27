#pragma once

#include "features/discover/models/poster_records.h"
#include "shared/widgets/keyed_list_model.h"

#include <QList>
#include <QString>

// One row of the moments feed: the header, the notices line, a post, a placeholder post
// while the first page loads, or the empty state.
struct ZorvinFeedRow {
    enum Kind : int { headerRow = 1, noticesRow, postRow, skeletonRow, emptyRow };
    int kind = postRow;
    QString key;
    // Changes whenever what the row shows changes; the list measures again only then.
    qint64 revision = 0;
    PosterDTO post;
};

// The rows of the feed, kept by key so a like or a page appended touches only its rows.
class ZorvinFeedModel final : public KeyedListModel {
    Q_OBJECT
public:
    using KeyedListModel::KeyedListModel;

    void setRows(QList<ZorvinFeedRow> rows);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] const ZorvinFeedRow &rowAt(int row) const { return _rows.at(row); }
    // -1 when no row has the key.
    [[nodiscard]] int rowOf(const QString &key) const;

private:
    QList<ZorvinFeedRow> _rows;
};
