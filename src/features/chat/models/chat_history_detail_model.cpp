/*
 * Serves a merged record's entries as list rows. setList keeps the raw list, records which
 * positions hold objects and sizes an empty cache to match; itemAt parses a row through readItem
 * on first use and keeps the result. data reads through the same cache, so asking one row for
 * several roles costs one parse.
 */
#include "features/chat/models/chat_history_detail_model.h"

#include <QJsonObject>
#include <QJsonValue>

namespace {

bool isObject(const QVariant &v)
{
    const int type = v.typeId();
    return type == QMetaType::QVariantMap || type == QMetaType::QJsonObject
        || (type == QMetaType::QJsonValue && v.toJsonValue().isObject());
}

QJsonObject objectOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QVariantMap)
        return QJsonObject::fromVariantMap(v.toMap());
    if (v.typeId() == QMetaType::QJsonObject)
        return v.toJsonObject();
    return v.toJsonValue().toObject();
}

} // namespace

ChatHistoryDetailModel::ChatHistoryDetailModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ChatHistoryDetailModel::setList(QVariantList list)
{
    beginResetModel();
    _list = std::move(list);
    _entries.clear();
    // Row numbers are indexes into _entries: a list of object, string, object gives {0, 2}, so row
    // 1 reads list position 2.
    for (int i = 0; i < _list.size(); ++i) {
        if (isObject(_list.at(i)))
            _entries << i;
    }
    // itemAt indexes _items and _entries with the same row, so their sizes must match. Items of
    // the previous list are dropped here, which ends references itemAt gave out.
    _items.assign(size_t(_entries.size()), std::nullopt);
    endResetModel();
}

const ChatHistoryDetailRules::Item &ChatHistoryDetailModel::itemAt(int row) const
{
    std::optional<ChatHistoryDetailRules::Item> &slot = _items.at(size_t(row));
    if (!slot)
        slot = ChatHistoryDetailRules::readItem(objectOf(_list.at(_entries.at(row))));
    return *slot;
}

int ChatHistoryDetailModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_entries.size());
}

QVariant ChatHistoryDetailModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatHistoryDetailRules::Item &item = itemAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return item.text;
    case SenderRole:
        return item.sender;
    case DrawingRole:
        return int(item.drawing);
    case SourceRole:
        return item.source;
    default:
        return {};
    }
}
