#pragma once

#include "features/chat/models/chat_history_detail_rules.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariant>
#include <QVariantList>

#include <optional>
#include <vector>

// The items of one merged chat record, in record order. An entry that is no object takes no
// row. Items are read when a row is first asked for, so a long record costs its rows in view.
class ChatHistoryDetailModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SenderRole = Qt::UserRole + 1, TextRole, DrawingRole, SourceRole };

    explicit ChatHistoryDetailModel(QObject *parent = nullptr);

    void setList(QVariantList list);

    [[nodiscard]] const ChatHistoryDetailRules::Item &itemAt(int row) const;
    // Whether the row was read already (the view estimates the others' heights).
    [[nodiscard]] bool isRead(int row) const { return _items.at(size_t(row)).has_value(); }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QVariantList _list;
    QList<int> _entries; // the list positions holding objects
    mutable std::vector<std::optional<ChatHistoryDetailRules::Item>> _items;
};
