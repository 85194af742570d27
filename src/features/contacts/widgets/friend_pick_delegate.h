#pragma once

#include "shared/widgets/list_row_painting.h"

#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemView;

// Paints the rows of FriendPickModel: avatar (the picture, or a placeholder
// tinted by the friend's id), name, id line, and the row's control.
class FriendPickDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kInset = 16;

    explicit FriendPickDelegate(QObject *parent = nullptr);

    // The members row's "移除" button, in the view's coordinates.
    [[nodiscard]] static QRect removeRect(const QRect &row);
    // The placeholder's tint: the same for an id on every run.
    [[nodiscard]] static QColor placeholderColor(const QString &friendId);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable QPointer<QAbstractItemView> _view;
    mutable RowPictures _pictures;
};
