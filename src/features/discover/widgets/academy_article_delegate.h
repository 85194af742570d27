#pragma once

#include "features/discover/widgets/academy_article_model.h"
#include "shared/widgets/cached_shadow.h"

#include <QAbstractItemDelegate>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <unordered_map>
#include <utility>

class QAbstractItemView;
class QVariantAnimation;

// Paints the security academy's cards and its empty state. A card folds its text to three
// lines; unfolding cross-fades to the full text while the card grows, both over 250 ms.
class AcademyArticleDelegate final : public QAbstractItemDelegate {
    Q_OBJECT
public:
    static constexpr int kSide = 16;
    static constexpr int kGap = 12;
    static constexpr int kPadding = 16;
    static constexpr int kRadius = 12;
    static constexpr int kHeadingPixels = 16;
    static constexpr int kBodyPixels = 14;
    static constexpr int kBodyLineHeight = 21; // 1.5 times the body size
    static constexpr int kTimePixels = 11;
    static constexpr int kFoldedLines = 3;
    static constexpr int kArrow = 20;
    static constexpr int kFoldMs = 250;
    static inline const QColor kLinkBlue{0x21, 0x96, 0xF3};

    AcademyArticleDelegate(AcademyArticleModel *model, QAbstractItemView *view, QObject *parent = nullptr);
    ~AcademyArticleDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The row's height at the view's width, mid-fold included.
    [[nodiscard]] int heightOf(int row) const;
    // The card inside a row's rectangle.
    [[nodiscard]] QRect cardRect(int row, const QRect &rowRect) const;
    // The lines of the text a card shows, folded (the last ending in an ellipsis when cut) or full.
    [[nodiscard]] QStringList bodyLines(int row, bool expanded) const;
    [[nodiscard]] static QString headingOf(const AcademyArticleRow &row);

    // Starts the card's fold or unfold; a second toggle mid-way turns it back from where it is.
    void animate(const QString &key, bool expanded);
    [[nodiscard]] bool isAnimating(const QString &key) const { return _folds.contains(key); }

private:
    struct Fold {
        bool expanding = true;
        double t = 0; // 0 to 1, linear in time
        QVariantAnimation *animation = nullptr;
    };
    struct Layout {
        QString heading;
        QString body;
        QString time;
        int width = -1;
        int headingHeight = 0;
        QStringList folded;
        QStringList full;
    };

    [[nodiscard]] int _viewWidth() const;
    [[nodiscard]] int _viewHeight() const;
    [[nodiscard]] const Layout &_layout(const AcademyArticleRow &row, int cardWidth) const;
    // How far the card is unfolded: the size (eased) and the opacity of the full text (linear).
    [[nodiscard]] std::pair<double, double> _unfolded(const AcademyArticleRow &row) const;
    [[nodiscard]] int _articleHeight(const AcademyArticleRow &row, int rowIndex, int width) const;
    [[nodiscard]] QFont _font(int pixels, bool bold = false) const;
    void _paintArticle(QPainter &p, const QRect &rowRect, const AcademyArticleRow &row, int rowIndex) const;
    void _paintEmpty(QPainter &p, const QRect &rowRect) const;
    void _sizeChanged(const QString &key);

    QPointer<AcademyArticleModel> _model;
    QPointer<QAbstractItemView> _view;
    QHash<QString, Fold> _folds;
    mutable QHash<QString, Layout> _layouts;
    mutable std::unordered_map<QString, CachedShadow> _shadows;
};
