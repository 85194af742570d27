#include "features/contacts/widgets/friend_pick_model.h"

FriendPickModel::FriendPickModel(Kind kind, QObject *parent)
    : KeyedListModel(parent)
    , _kind(kind)
{
}

int FriendPickModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant FriendPickModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const FriendEntity &f = _rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return displayName(f);
    if (role == Qt::UserRole)
        return f.friendId;
    if (role == Qt::CheckStateRole && _kind == Kind::candidate)
        return _checked.contains(f.friendId) ? Qt::Checked : Qt::Unchecked;
    return {};
}

void FriendPickModel::setRows(QList<FriendEntity> rows)
{
    if (rows == _rows)
        return;
    replaceRows(_rows, std::move(rows), [](const FriendEntity &f) { return f.friendId; });
}

void FriendPickModel::setChecked(QStringList ids)
{
    if (ids == _checked)
        return;
    _checked = std::move(ids);
    if (!_rows.isEmpty())
        emit dataChanged(index(0), index(int(_rows.size()) - 1), {Qt::CheckStateRole});
}

void FriendPickModel::setBusy(bool busy)
{
    if (busy == _busy)
        return;
    _busy = busy;
    if (!_rows.isEmpty())
        emit dataChanged(index(0), index(int(_rows.size()) - 1));
}

QString FriendPickModel::displayName(const FriendEntity &f)
{
    if (f.remarkNickName && !f.remarkNickName->isEmpty())
        return *f.remarkNickName;
    return f.showNickName.isEmpty() ? f.nickname : f.showNickName;
}

QString FriendPickModel::idLine(const FriendEntity &f, bool premiumFirst)
{
    const QString mark = f.beautifulMark.value_or(QString());
    return QStringLiteral("ID: ") + (premiumFirst && !mark.isEmpty() ? mark : f.friendId);
}

bool FriendPickModel::matches(const FriendEntity &f, const QString &search)
{
    const QString s = search.toLower();
    return displayName(f).toLower().contains(s) || f.friendId.toLower().contains(s);
}
