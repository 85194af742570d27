/*
 * Builds the loading placeholder: a column of blank cards with shimmer bars where the text will
 * be. Margins, gaps, padding and radius come from AcademyArticleDelegate, so a change there moves
 * the placeholder along with the real cards. The constructor names each card by its index, and
 * barsOf finds it again by that name.
 */
#include "features/discover/widgets/academy_skeleton.h"

#include "core/theme/app_themes.h"
#include "features/discover/widgets/academy_article_delegate.h"
#include "shared/widgets/cached_shadow.h"
#include "shared/widgets/list_controls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A card's surface, as the article cards draw theirs.
class SkeletonCard final : public QWidget {
public:
    explicit SkeletonCard(QWidget *parent)
        : QWidget(parent)
        , _shadow(QColor(0, 0, 0, 20), 12, QPointF(0, 2), AcademyArticleDelegate::kRadius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTheme &theme = themeOf(this);
        // The shadow is drawn under the light surface only; in the dark theme the card colour
        // stands alone.
        if (!theme.isDark)
            _shadow.paint(p, rect(), devicePixelRatioF());
        p.setPen(Qt::NoPen);
        p.setBrush(theme.isDark ? theme.cardColor : QColor(Qt::white));
        p.drawRoundedRect(QRectF(rect()), AcademyArticleDelegate::kRadius, AcademyArticleDelegate::kRadius);
    }

private:
    CachedShadow _shadow;
};

} // namespace

AcademySkeleton::AcademySkeleton(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(AcademyArticleDelegate::kSide, AcademyArticleDelegate::kGap, AcademyArticleDelegate::kSide,
                               AcademyArticleDelegate::kGap);
    column->setSpacing(AcademyArticleDelegate::kGap);
    for (int i = 0; i < kCards; ++i) {
        auto *card = new SkeletonCard(this);
        card->setObjectName(QStringLiteral("academySkeletonCard%1").arg(i));
        auto *lines = new QVBoxLayout(card);
        const int pad = AcademyArticleDelegate::kPadding;
        lines->setContentsMargins(pad, pad, pad, pad);
        lines->setSpacing(10);
        auto *top = new QHBoxLayout;
        top->setContentsMargins(0, 0, 0, 0);
        // Heading bars alternate between 140 and 180 wide, starting with 140 on card 0.
        top->addWidget(new ShimmerWidget(i % 2 == 0 ? 140 : 180, 18, ShimmerWidget::Shape::rounded, card));
        top->addStretch(1);
        top->addWidget(new ShimmerWidget(60, 14, ShimmerWidget::Shape::rounded, card));
        lines->addLayout(top);
        auto *wide = new ShimmerWidget(1, 14, ShimmerWidget::Shape::rounded, card);
        // As wide as the card: the shimmer's fixed width is lifted.
        wide->setMinimumWidth(0);
        // Lifting the maximum as well is needed, or the Expanding policy could not stretch the bar
        // past its initial width of 1.
        wide->setMaximumWidth(QWIDGETSIZE_MAX);
        wide->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        lines->addWidget(wide);
        // The left alignment keeps this bar at its own width under the wide one.
        lines->addWidget(new ShimmerWidget(220, 14, ShimmerWidget::Shape::rounded, card), 0, Qt::AlignLeft);
        column->addWidget(card);
    }
    // Takes up the spare height, so the cards stay at the top.
    column->addStretch(1);
}

QList<ShimmerWidget *> AcademySkeleton::barsOf(int card) const
{
    // An index without a card finds nothing and gives an empty list.
    const auto *c = findChild<QWidget *>(QStringLiteral("academySkeletonCard%1").arg(card), Qt::FindDirectChildrenOnly);
    if (!c)
        return {};
    // The bars are direct children of the card, since layouts own no widgets. They come in order
    // of creation: heading, top right, wide, short.
    return c->findChildren<ShimmerWidget *>(Qt::FindDirectChildrenOnly);
}
