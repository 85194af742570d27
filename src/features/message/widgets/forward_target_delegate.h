#pragma once

#include "shared/widgets/list_row_painting.h"

#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QListView;

// Paints the forward picker's rows: the avatar (with a private target's frame), the name with
// its level and marks, and in multi-select the round tick at the end.
class ForwardTargetDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kInset = 16;
    static constexpr int kRowHeight = 64;
    static constexpr int kAvatar = 44;

    explicit ForwardTargetDelegate(QObject *parent = nullptr);

    // The picker's view: rows of one height, no selection of its own, hover followed.
    static void setUpView(QListView *view, ForwardTargetDelegate *delegate);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable QPointer<QAbstractItemView> _view;
    mutable RowPictures _pictures;
};
