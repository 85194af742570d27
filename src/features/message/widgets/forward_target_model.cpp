#include "features/message/widgets/forward_target_model.h"

int ForwardTargetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ForwardTargetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return _rows.at(index.row()).name;
    return {};
}

void ForwardTargetModel::setRows(QList<forward_targets::Target> rows)
{
    // Rows change only when the list loads and when the search narrows or widens it: a new
    // list each time, where working out keyed steps costs more than it keeps.
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

void ForwardTargetModel::setSelection(bool multiSelect, QStringList selected)
{
    if (_multiSelect == multiSelect && _selected == selected)
        return;
    _multiSelect = multiSelect;
    _selected = std::move(selected);
    if (!_rows.isEmpty())
        emit dataChanged(index(0), index(int(_rows.size()) - 1));
}
