#pragma once

#include "shared/widgets/list_row_painting.h"

#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemView;

// Paints a friend request: avatar, name, the verification message and the
// buttons, spinner or status text at the right.
class FriendRequestsDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;
    static constexpr int kAvatarSize = 44;
    static constexpr int kInset = 16;

    explicit FriendRequestsDelegate(QObject *parent = nullptr);

    // Where a row's parts sit, in the view's coordinates, for the page's hit tests.
    [[nodiscard]] static QRect avatarRect(const QRect &row);
    [[nodiscard]] static QRect approveRect(const QRect &row);
    [[nodiscard]] static QRect rejectRect(const QRect &row);
    [[nodiscard]] static QRect recallRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable QPointer<QAbstractItemView> _view;
    mutable RowPictures _pictures;
};
