#include "features/search/widgets/chat_history_model.h"

void ChatHistoryModel::setRows(QList<ChatHistoryRow> rows)
{
    if (rows == _rows)
        return;
    if (rows.size() == _rows.size()) {
        // The same hits with names or labels filled in later: changed in place.
        bool sameHits = true;
        for (qsizetype i = 0; i < rows.size() && sameHits; ++i)
            sameHits = rows.at(i).messageId == _rows.at(i).messageId;
        if (sameHits) {
            _rows = std::move(rows);
            emit dataChanged(index(0), index(int(_rows.size()) - 1));
            return;
        }
    }
    // A new search replaces the whole answer.
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

int ChatHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ChatHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size())
        return {};
    const ChatHistoryRow &r = _rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return r.summary;
    if (role == RowRole)
        return QVariant::fromValue(r);
    return {};
}
