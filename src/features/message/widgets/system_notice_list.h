#pragma once

#include "features/message/models/chat_system_rules.h"
#include "shared/widgets/keyed_list_model.h"
#include "shared/widgets/list_row_painting.h"

#include <QDateTime>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

// The system notices, newest first: one card each, with its time label above it.
class SystemNoticeModel final : public KeyedListModel {
    Q_OBJECT
public:
    struct Row {
        ChatSystemRules::Card card;
        QString time; // empty for none
        bool operator==(const Row &) const = default;
    };

    using KeyedListModel::KeyedListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    // now: what the time labels are counted from.
    void setMessages(const QList<MessageEntity> &messages, const QDateTime &now);
    [[nodiscard]] const Row &rowAt(int row) const { return _rows.at(row); }

private:
    QList<Row> _rows;
};

// Paints a notice: the time label, then the card with its title, the cover, the body in full
// and the "查看详情" row. The list's margins are part of the rows.
class SystemNoticeDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCoverHeight = 180;

    struct Layout {
        QRect time; // empty without a label
        QRect card;
        QRect title;
        QRect cover; // empty without a cover
        QRect body;
        QRect divider;
        QRect more;
    };
    [[nodiscard]] static Layout layoutOf(const SystemNoticeModel::Row &row, const QRect &rect, const QFont &font,
                                         bool first);

    explicit SystemNoticeDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable QPointer<QAbstractItemView> _view;
    mutable RowPictures _pictures;
};

// The list of notice cards; the whole card is one tap target.
class SystemNoticeView final : public QListView {
    Q_OBJECT
public:
    explicit SystemNoticeView(QWidget *parent = nullptr);

    // The row's layout in viewport coordinates.
    [[nodiscard]] SystemNoticeDelegate::Layout layoutAt(int row) const;

signals:
    void cardTapped(int row);

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] int _cardRowAt(const QPoint &at) const;
};
