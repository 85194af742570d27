#pragma once

#include "shared/widgets/list_row_painting.h"

#include <QPointer>
#include <QStyledItemDelegate>

#include <optional>

class QAbstractItemView;
struct ConversationRow;

// Paints one conversation row from the model's derived values: avatar and
// frame (from the shared decoded-image cache, loading what is missing), title,
// preview, time, badge and marks. No widgets per row; cost follows the rows in
// the clip.
class SessionListItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;
    static constexpr int kAvatarSize = 44;
    static constexpr int kInset = 16;

    explicit SessionListItemDelegate(QObject *parent = nullptr);

    // Rows show the selection only in the desktop layout.
    void setDesktop(bool desktop) { _desktop = desktop; }
    [[nodiscard]] bool isDesktop() const { return _desktop; }

    // Where a row's title line lies (its long press copies the title).
    [[nodiscard]] static QRect titleRect(const QRect &rowRect);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void _repaintRowsShowing(const QString &key);

    bool _desktop = false;
    mutable RowPictures _pictures;
    mutable QPointer<QAbstractItemView> _view;
};
