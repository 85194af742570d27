#pragma once

#include "shared/widgets/list_row_painting.h"

#include <QImage>
#include <QPointer>
#include <QStyledItemDelegate>

#include <optional>

class QAbstractItemView;

// Paints the hits of the user search: avatar, name with badges and tags, the
// subtitle and, at the right, the relation or the add/join button.
class AddFriendResultsDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 70;
    static constexpr int kAvatarSize = 46;
    static constexpr int kInset = 16;

    explicit AddFriendResultsDelegate(QObject *parent = nullptr);

    // Where a row's add or join button sits, in the view's coordinates.
    [[nodiscard]] static QRect buttonRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable QPointer<QAbstractItemView> _view;
    mutable RowPictures _pictures;
};
