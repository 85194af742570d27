#pragma once

#include "features/contacts/widgets/add_friend_rows.h"

#include "shared/widgets/keyed_list_model.h"

#include <QList>

// The hits of one user search, in the service's order, each with its
// relation to the signed-in user.
class AddFriendResultsModel final : public KeyedListModel {
    Q_OBJECT
public:
    struct Row {
        add_friend_rows::SearchHit hit;
        add_friend_rows::Relation relation = add_friend_rows::Relation::none;
        bool operator==(const Row &) const = default;
    };

    using KeyedListModel::KeyedListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    [[nodiscard]] const QList<Row> &rows() const { return _rows; }
    [[nodiscard]] const Row &rowAt(int row) const { return _rows.at(row); }
    // The box text the subtitles compare against.
    [[nodiscard]] const QString &searchText() const { return _searchText; }

    void setRows(QList<Row> rows, QString searchText);
    void setSearchText(QString searchText);
    // Relations in row order; a list of another length is ignored.
    void setRelations(const QList<add_friend_rows::Relation> &relations);
    void clear();

private:
    QList<Row> _rows;
    QString _searchText;
};
