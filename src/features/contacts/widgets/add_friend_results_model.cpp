/*
 * Holds the search hits as a flat list together with the text they were searched with; new results
 * replace rows by id, while a change of text or relation alone keeps the rows and reports them as
 * changed.
 */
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
    // Compared before the move below. Subtitles depend on the text, so a new text marks even equal
    // rows as different.
    const bool textChanged = searchText != _searchText;
    _searchText = std::move(searchText);
    // A user and a group never share an id: a group's keeps its "group_".
    replaceRows(_rows, std::move(rows), [](const Row &r) { return r.hit.id; },
                [textChanged](const Row &a, const Row &b) { return textChanged || !(a == b); });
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
    // Relations are matched by position, so a list of another length is ignored: 3 relations for 4
    // rows change nothing.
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
    // The search text is kept; only the rows go.
    replaceRows(_rows, {}, [](const Row &r) { return r.hit.id; }, [](const Row &, const Row &) { return false; });
}
