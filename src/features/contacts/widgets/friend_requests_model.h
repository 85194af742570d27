/*
 * Declares a flat list model whose setRows() takes the rows, the tab and the ids in progress
 * together, so that sideAt() reads a matching set.
 */
#pragma once

#include "features/contacts/widgets/add_friend_rows.h"

#include "shared/widgets/keyed_list_model.h"

#include <QList>
#include <QSet>

// The rows of one tab of the friend requests: received or sent, in the service's order.
class FriendRequestsModel final : public KeyedListModel {
    Q_OBJECT
public:
    using KeyedListModel::KeyedListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    [[nodiscard]] bool isSent() const { return _sent; }
    // The row must be from 0 up to rowCount() - 1; at() has no fallback for others.
    [[nodiscard]] const add_friend_rows::RequestRow &rowAt(int row) const { return _rows.at(row); }
    [[nodiscard]] add_friend_rows::RequestSide sideAt(int row) const;

    void setRows(QList<add_friend_rows::RequestRow> rows, bool sent, QSet<QString> processing);

private:
    QList<add_friend_rows::RequestRow> _rows;
    // Request ids, not row numbers, so they still fit when the order changes.
    QSet<QString> _processing;
    bool _sent = false;
};
