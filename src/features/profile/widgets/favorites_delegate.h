#pragma once

#include "features/profile/widgets/favorites_list_model.h"
#include "shared/widgets/list_row_painting.h"

#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QListView;

// Paints the favorites' cards: the check mark while managing or sending, the part of the
// record's kind, then the source and the time. No widget per card.
class FavoritesDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kOuterH = 12;
    static constexpr int kOuterV = 6;
    static constexpr int kPadding = 12;
    static constexpr int kMark = 22;
    static constexpr int kMediaSide = 120;
    static constexpr int kStickerSide = 100;
    static constexpr int kVoiceButton = 64;
    static constexpr int kPlayBadge = 40;
    static constexpr int kCardAvatar = 44;
    static constexpr int kPreviewLine = 20;
    static constexpr int kFooterGap = 8;
    static constexpr int kFooterHeight = 18;
    static constexpr int kTextPx = 15;
    // Longer texts show their start: laying out megabytes would freeze the list.
    static constexpr qsizetype kMaxShownTextChars = 4000;

    // Where the parts of one card go, from the row's rectangle.
    struct Layout {
        QRect card;
        QRect mark;    // empty without the mark
        QRect content; // the kind-specific part
        QRect footer;
        int height = 0; // the whole row's
    };

    explicit FavoritesDelegate(QObject *parent = nullptr);

    [[nodiscard]] static Layout layoutOf(const FavoriteRow &row, const QRect &rowRect, const QFont &font);
    // The kind-specific part's height at that width.
    [[nodiscard]] static int contentHeight(const FavoriteRow &row, int width, const QFont &font);
    // The text a text card lays out.
    [[nodiscard]] static QString shownText(const QString &text);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static void setUpView(QListView *view, FavoritesDelegate *delegate);

private:
    void _paintContent(QPainter &p, const FavoriteRow &row, const QRect &box, const QStyleOptionViewItem &option) const;
    // False when the placeholder stands in for the picture.
    bool _paintPicture(QPainter &p, const QRect &box, const QString &url, bool fit,
                       FavoritesRules::Card::Placeholder placeholder, bool dark) const;
    void _repaint() const;

    mutable RowPictures _pictures;
    mutable QPointer<QAbstractItemView> _view;
};
