#pragma once

#include "shared/widgets/list_row_painting.h"

#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include <optional>

class QAbstractItemView;
class QListView;

// Paints the global search's rows: section headers, people with their VIP
// name, badges and frame, groups with the highlighted name. No widget per row.
class GlobalSearchDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 34;
    static constexpr int kTileHeight = 68;
    static constexpr int kFooterHeight = 32;
    static constexpr int kAvatarSize = 44;
    static constexpr int kInset = 16;

    explicit GlobalSearchDelegate(QObject *parent = nullptr);

    // The trimmed field text the titles highlight.
    void setKeyword(QString keyword) { _keyword = std::move(keyword); }
    // The signed-in account, whose conversations hold the frames.
    void setAccountId(QString accountId) { _accountId = std::move(accountId); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static void setUpView(QListView *view, GlobalSearchDelegate *delegate);

private:
    [[nodiscard]] std::optional<QString> _frameFor(const QString &userId) const;
    void _repaintAll() const;

    QString _keyword;
    QString _accountId;
    mutable RowPictures _pictures;
    mutable QSet<QString> _framePending;
    mutable QPointer<QAbstractItemView> _view;
};
