#pragma once

#include <QStyledItemDelegate>

// Paints the rows of FriendGroupChoiceModel: the name, bold in the accent colour with a check
// when marked, and a divider under every row but the last.
class FriendGroupChoiceDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
