#pragma once

#include "shared/widgets/keyed_list_model.h"

#include <QList>
#include <QString>

// One hit of the chat history search, as its row or grid cell draws it.
struct ChatHistoryRow {
    QString messageId;
    QString senderName;
    QString avatar;  // the sender's picture address; not a web address: the fallback
    QString summary; // the text the row shows and highlights
    QString time;    // the row's time label
    QString picture; // a grid cell's picture source, empty for none
    QString gridLabel;
    bool video = false;
    bool operator==(const ChatHistoryRow &) const = default;
};

// The hits of the chat history search, newest first. No widgets, so it runs headless.
class ChatHistoryModel final : public KeyedListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };

    using KeyedListModel::KeyedListModel;

    void setRows(QList<ChatHistoryRow> rows);
    [[nodiscard]] const QList<ChatHistoryRow> &rows() const { return _rows; }
    [[nodiscard]] const ChatHistoryRow &rowAt(int row) const { return _rows.at(row); }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<ChatHistoryRow> _rows;
};

Q_DECLARE_METATYPE(ChatHistoryRow)
