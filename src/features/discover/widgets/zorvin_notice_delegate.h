#pragma once

#include "features/discover/models/zorvin_notice_items.h"
#include "shared/widgets/list_row_painting.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QStyledItemDelegate>

class QAbstractItemView;

// Where a notice card draws its parts; the row is the card below its gap.
struct ZorvinNoticeCardLayout {
    QRect card;
    QRect avatar;
    QRect username;
    QRect time;
    QRect heart; // empty unless a like
    QRect action;
    QRect content; // empty without content
    QRect thumbnail;
};

// Paints the rows of the notices list: a card per notice (the operator's avatar, name and time,
// what they did, what they wrote, and the post's preview), the room for the spinner that
// follows while more pages may come, and the padding below. Plain text only.
class ZorvinNoticeDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kGap = 16;
    static constexpr int kSpinnerHeight = 40;
    static constexpr int kRadius = 12;
    static constexpr int kPadding = 12;
    static constexpr int kAvatarSize = 44;
    static constexpr int kThumbnailSize = 54;
    static constexpr int kPictureRadius = 8;
    static constexpr int kPosterTextLines = 3;

    explicit ZorvinNoticeDelegate(QAbstractItemView *view);

    // The card of a notice in a row of the given rect (the gap above it included).
    [[nodiscard]] static ZorvinNoticeCardLayout layoutFor(const ZorvinNoticeItem &item, const QRect &row,
                                                          const QFont &base);
    // A like is red behind a heart; everything else blue without one.
    [[nodiscard]] static bool showsHeart(int noticeType);
    [[nodiscard]] static QColor actionColor(int noticeType);
    // The text tile's lines: at most three, the last ending in an ellipsis when more would follow.
    [[nodiscard]] static QStringList posterTextLines(const QString &text, const QFont &font, int width);

    // Whether the pictures are drawn, rather than their grey fallbacks (asks for them as painting does).
    [[nodiscard]] bool hasAvatarPicture(const ZorvinNoticeItem &item) const;
    [[nodiscard]] bool hasThumbnailPicture(const ZorvinNoticeItem &item) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void _paintCard(QPainter &p, const QStyleOptionViewItem &option, const ZorvinNoticeItem &item) const;
    [[nodiscard]] std::optional<QImage> _avatar(const ZorvinNoticeItem &item) const;
    [[nodiscard]] std::optional<QImage> _thumbnail(const ZorvinNoticeItem &item) const;

    QPointer<QAbstractItemView> _view;
    mutable RowPictures _pictures;
};
