#include "features/contacts/widgets/add_friend_results_model.h"

int AddFriendResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant AddFriendResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Row &row = _rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row.hit.name;
    if (role == Qt::ToolTipRole)
        return add_friend_rows::subtitleOf(row.hit, _searchText);
    return {};
}

void AddFriendResultsModel::setRows(QList<Row> rows, QString searchText)
{
    beginResetModel();
    _rows = std::move(rows);
    _searchText = std::move(searchText);
    endResetModel();
}

void AddFriendResultsModel::setSearchText(QString searchText)
{
    if (searchText == _searchText)
        return;
    _searchText = std::move(searchText);
    if (!_rows.isEmpty())
        emit dataChanged(index(0), index(int(_rows.size()) - 1));
}

void AddFriendResultsModel::setRelations(const QList<add_friend_rows::Relation> &relations)
{
    if (relations.size() != _rows.size() || _rows.isEmpty())
        return;
    for (int i = 0; i < _rows.size(); ++i)
        _rows[i].relation = relations.at(i);
    emit dataChanged(index(0), index(int(_rows.size()) - 1));
}

void AddFriendResultsModel::clear()
{
    if (_rows.isEmpty())
        return;
    beginResetModel();
    _rows.clear();
    endResetModel();
}
