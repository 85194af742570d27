/*
 * Holds the feed's rows as a flat list and hands new lists to the keyed base model, which gets
 * told how to identify a row and when it counts as changed.
 */
#include "features/discover/widgets/zorvin_feed_model.h"

#include "shared/widgets/list_row_kind.h"

void ZorvinFeedModel::setRows(QList<ZorvinFeedRow> rows)
{
    // Only revision and kind are compared, so an edited post needs a new revision to count as
    // changed.
    replaceRows(
        _rows, std::move(rows), [](const ZorvinFeedRow &r) { return r.key; },
        [](const ZorvinFeedRow &a, const ZorvinFeedRow &b) { return a.revision != b.revision || a.kind != b.kind; });
}

int ZorvinFeedModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ZorvinFeedModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const ZorvinFeedRow &row = _rows.at(index.row());
    switch (role) {
    case ListRowRole::Key:
        return row.key;
    case ListRowRole::Revision:
        return row.revision;
    case ListRowRole::Kind:
        return row.kind;
    case Qt::DisplayRole:
        return row.post.invitationText;
    default:
        return {};
    }
}

// Searches from the top, so with a repeated key the first row wins.
int ZorvinFeedModel::rowOf(const QString &key) const
{
    for (int i = 0; i < _rows.size(); ++i) {
        if (_rows.at(i).key == key)
            return i;
    }
    return -1;
}
