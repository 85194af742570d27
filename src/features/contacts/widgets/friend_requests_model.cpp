/*
 * Holds the rows of one tab together with the two facts that help decide each row's side: which
 * tab it is and which requests are being answered. setRows() replaces all three in one call, and
 * sideAt() combines them when asked.
 */
#include "features/contacts/widgets/friend_requests_model.h"

#include <utility>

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
    // A row's side follows its status, its tab and whether an answer to it is on its way.
    const QSet<QString> wasProcessing = std::exchange(_processing, std::move(processing));
    const bool wasSent = std::exchange(_sent, sent);
    // Both members must already hold the new values here, since the comparison sets old against
    // new. A request whose id has just entered processing compares as false against true and
    // counts as changed, though its row is equal.
    replaceRows(_rows, std::move(rows), [](const add_friend_rows::RequestRow &r) { return r.requestId; },
                [&](const add_friend_rows::RequestRow &a, const add_friend_rows::RequestRow &b) {
                    return !(a == b) || wasSent != _sent
                           || wasProcessing.contains(a.requestId) != _processing.contains(b.requestId);
                });
}
