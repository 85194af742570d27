#include "features/contacts/widgets/friend_requests_model.h"

int FriendRequestsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant FriendRequestsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return _rows.at(index.row()).name;
    return {};
}

add_friend_rows::RequestSide FriendRequestsModel::sideAt(int row) const
{
    const add_friend_rows::RequestRow &r = _rows.at(row);
    return add_friend_rows::requestSideOf(r.status, _sent, _processing.contains(r.requestId));
}

void FriendRequestsModel::setRows(QList<add_friend_rows::RequestRow> rows, bool sent, QSet<QString> processing)
{
    beginResetModel();
    _rows = std::move(rows);
    _sent = sent;
    _processing = std::move(processing);
    endResetModel();
}
