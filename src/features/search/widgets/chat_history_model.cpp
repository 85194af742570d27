#include "features/search/widgets/chat_history_model.h"

void ChatHistoryModel::setRows(QList<ChatHistoryRow> rows)
{
    if (rows == _rows)
        return;
    // The same hits with names or labels filled in later change in place; a new search's go and come.
    replaceRows(_rows, std::move(rows), [](const ChatHistoryRow &r) { return r.messageId; });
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
