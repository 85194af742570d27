#include "features/contacts/widgets/friend_group_choice_model.h"

FriendGroupChoiceModel::FriendGroupChoiceModel(QObject *parent)
    : KeyedListModel(parent)
{
}

int FriendGroupChoiceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant FriendGroupChoiceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const FriendGroupChoice &row = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.name;
    case markedRole:
        return row.marked;
    case groupIdRole:
        return row.groupId ? QVariant(*row.groupId) : QVariant();
    default:
        return {};
    }
}

int FriendGroupChoiceModel::rowNamed(const QString &name) const
{
    for (int i = 0; i < _rows.size(); ++i) {
        if (_rows.at(i).name == name)
            return i;
    }
    return -1;
}

void FriendGroupChoiceModel::setRows(QList<FriendGroupChoice> rows)
{
    if (rows == _rows)
        return;
    // The default row has no id: its key is the empty text, which no number gives.
    replaceRows(_rows, std::move(rows),
                [](const FriendGroupChoice &c) { return c.groupId ? QString::number(*c.groupId) : QString(); });
}

QList<FriendGroupChoice> FriendGroupChoiceModel::choices(const QList<FriendGroupEntity> &groups,
                                                         std::optional<qint64> marked)
{
    QList<FriendGroupChoice> out;
    out.reserve(groups.size() + 1);
    out.append({std::nullopt, QStringLiteral("默认分组 (无分组)"), !marked});
    for (const FriendGroupEntity &g : groups)
        out.append({g.groupId, g.groupName, marked == g.groupId});
    return out;
}
