/*
 * Measures and paints the article rows from one set of cached line breaks. sizeHint and paint both
 * go through _layout, which measures a card once per key and width, and through _unfolded, which
 * gives the fold's progress. animate keeps a running fold per key; each tick stores the progress
 * and emits sizeHintChanged, so the view can ask for the new height. _articleHeight and
 * _paintArticle add up the same parts, so a change to the spacing in one has to be made in the
 * other.
 */
#include "features/discover/widgets/academy_article_delegate.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QAbstractItemView>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <climits>

namespace {

constexpr int kHeadingGap = 10; // above and below the divider
constexpr int kTimeGap = 8;
constexpr int kMinEmptyHeight = 200;
constexpr int kMaxShadows = 64;

// Ease in and out as the standard cubic (0.42, 0, 0.58, 1).
double easeInOut(double t)
{
    // Built once, on the first call. The curve is symmetric, so easeInOut(1 - t) equals 1 -
    // easeInOut(t), which lets a fold turn back without a jump.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

// The text broken into lines of at most `width`; paragraphs stay apart.
QStringList wrapLines(const QString &text, const QFont &font, int width)
{
    QString prepared = text;
    // The pairs go first, or a stray carriage return would stay at the end of each line.
    // QTextLayout breaks at the line separator, hence the second replacement.
    prepared.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QStringList lines;
    if (prepared.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(prepared, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width is what lays the line out, so it has to come before textStart and
        // textLength are read.
        line.setLineWidth(width);
        QString part = prepared.mid(line.textStart(), line.textLength());
        // The separator that ended the line is part of its text. A blank paragraph becomes an
        // empty string and still takes up a line.
        while (part.endsWith(QChar::LineSeparator))
            part.chop(1);
        lines.append(part);
    }
    layout.endLayout();
    return lines;
}

// At most three lines; a cut text ends its third line in an ellipsis.
QStringList foldLines(const QFont &font, int width, const QStringList &full)
{
    // Exactly three lines fit uncut and get no ellipsis.
    if (full.size() <= AcademyArticleDelegate::kFoldedLines)
        return full;
    QStringList folded = full.mid(0, AcademyArticleDelegate::kFoldedLines - 1);
    const QChar ellipsis(0x2026);
    const QFontMetrics metrics(font);
    QString third = full.at(AcademyArticleDelegate::kFoldedLines - 1);
    while (!third.isEmpty() && third.back().isSpace())
        third.chop(1);
    if (metrics.horizontalAdvance(third + ellipsis) <= width) {
        folded.append(third + ellipsis);
        return folded;
    }
    // The ellipsis did not fit behind the third line, so the fourth is joined on to give
    // elidedText something to cut. It exists, as there are more than three lines here.
    const QString cut = metrics.elidedText(third + full.at(AcademyArticleDelegate::kFoldedLines), Qt::ElideRight, width);
    // A joined text that still fits comes back uncut, for instance when the fourth line is blank,
    // and then gets its ellipsis here.
    folded.append(cut.endsWith(ellipsis) ? cut : cut + ellipsis);
    return folded;
}

} // namespace

// Model and view are held as QPointer and turn null when destroyed, which is why the methods below
// check them.
AcademyArticleDelegate::AcademyArticleDelegate(AcademyArticleModel *model, QAbstractItemView *view, QObject *parent)
    : QAbstractItemDelegate(parent)
    , _model(model)
    , _view(view)
{
    // A reset may bring other texts under the old keys: they are measured again.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { _layouts.clear(); });
}

AcademyArticleDelegate::~AcademyArticleDelegate() = default;

QFont AcademyArticleDelegate::_font(int pixels, bool bold) const
{
    QFont f = _view ? _view->font() : QFont();
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

int AcademyArticleDelegate::_viewWidth() const
{
    return _view ? _view->viewport()->width() : 0;
}

int AcademyArticleDelegate::_viewHeight() const
{
    return _view ? _view->viewport()->height() : 0;
}

QString AcademyArticleDelegate::headingOf(const AcademyArticleRow &row)
{
    return QString::number(row.number) + QStringLiteral(". ") + row.article.headline;
}

// The reference points into the cache, so use it before the next call, which may insert and move
// the entries.
const AcademyArticleDelegate::Layout &AcademyArticleDelegate::_layout(const AcademyArticleRow &row, int cardWidth) const
{
    const QString heading = headingOf(row);
    auto it = _layouts.find(row.key);
    // The heading contains the row's number, so a card that moves from 2 to 3 is measured again.
    // Each key has one entry, and a new width replaces it.
    if (it != _layouts.end() && it->width == cardWidth && it->heading == heading && it->body == row.article.richText
        && it->time == row.article.createTime)
        return *it;
    Layout l;
    l.heading = heading;
    l.body = row.article.richText;
    l.time = row.article.createTime;
    l.width = cardWidth;
    // A view 360 wide gives a card of 328, 296 inside the padding, and 268 for the heading beside
    // the arrow and its gap of 8.
    const int inner = std::max(0, cardWidth - 2 * kPadding);
    const int headingWidth = std::max(0, inner - kArrow - 8);
    const QRect bound = QFontMetrics(_font(kHeadingPixels, true))
                            .boundingRect(QRect(0, 0, std::max(1, headingWidth), INT_MAX / 2), Qt::TextWordWrap, heading);
    // A short heading still leaves room for the arrow.
    l.headingHeight = std::max(kArrow, bound.height());
    const QFont body = _font(kBodyPixels);
    l.full = wrapLines(row.article.richText, body, inner);
    l.folded = foldLines(body, inner, l.full);
    return *_layouts.insert(row.key, l);
}

std::pair<double, double> AcademyArticleDelegate::_unfolded(const AcademyArticleRow &row) const
{
    const auto it = _folds.constFind(row.key);
    // Without a running fold the row's own flag decides, so the flag must hold the new state by
    // the time the fold ends.
    if (it == _folds.cend())
        return row.expanded ? std::pair{1.0, 1.0} : std::pair{0.0, 0.0};
    const double size = easeInOut(it->t);
    return it->expanding ? std::pair{size, it->t} : std::pair{1 - size, 1 - it->t};
}

int AcademyArticleDelegate::_articleHeight(const AcademyArticleRow &row, int rowIndex, int width) const
{
    const int cardWidth = std::max(0, width - 2 * kSide);
    const Layout &l = _layout(row, cardWidth);
    const int folded = int(l.folded.size()) * kBodyLineHeight;
    const int full = int(l.full.size()) * kBodyLineHeight;
    // Five lines fold to 63 pixels and unfold to 105; at size 0.5 the body is 63 + 21 = 84.
    const int body = folded + qRound((full - folded) * _unfolded(row).first);
    int h = kPadding + l.headingHeight + kHeadingGap + 1 + kHeadingGap + body;
    if (!row.article.createTime.isEmpty())
        h += kTimeGap + QFontMetrics(_font(kTimePixels)).height();
    h += kPadding;
    // The last row also carries the gap below its card, which cardRect takes off again. Appending
    // rows therefore makes the former last row 12 pixels shorter.
    const bool last = _model && rowIndex == _model->rowCount() - 1;
    return kGap + h + (last ? kGap : 0);
}

int AcademyArticleDelegate::heightOf(int row) const
{
    if (!_model || row < 0 || row >= _model->rowCount())
        return 0;
    const AcademyArticleRow &r = _model->rowAt(row);
    // The empty state fills the viewport, so its centred text sits in the middle of the view.
    if (r.kind == AcademyArticleRow::emptyRow)
        return std::max(kMinEmptyHeight, _viewHeight());
    return _articleHeight(r, row, _viewWidth());
}

QRect AcademyArticleDelegate::cardRect(int row, const QRect &rowRect) const
{
    const bool last = _model && row == _model->rowCount() - 1;
    return rowRect.adjusted(kSide, kGap, -kSide, last ? -kGap : 0);
}

QStringList AcademyArticleDelegate::bodyLines(int row, bool expanded) const
{
    if (!_model || row < 0 || row >= _model->rowCount())
        return {};
    const Layout &l = _layout(_model->rowAt(row), std::max(0, _viewWidth() - 2 * kSide));
    return expanded ? l.full : l.folded;
}

QSize AcademyArticleDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return QSize(_viewWidth(), heightOf(index.row()));
}

void AcademyArticleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!_model || !index.isValid() || index.row() >= _model->rowCount())
        return;
    const AcademyArticleRow &row = _model->rowAt(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (row.kind == AcademyArticleRow::emptyRow)
        _paintEmpty(*painter, option.rect);
    else
        _paintArticle(*painter, option.rect, row, index.row());
    painter->restore();
}

void AcademyArticleDelegate::_paintEmpty(QPainter &p, const QRect &rowRect) const
{
    p.setFont(_font(kBodyPixels));
    p.setPen(themeOf(_view).hintColor);
    p.drawText(rowRect, Qt::AlignCenter, QStringLiteral("暂无内容描述"));
}

void AcademyArticleDelegate::_paintArticle(QPainter &p, const QRect &rowRect, const AcademyArticleRow &row,
                                           int rowIndex) const
{
    const AppTheme &theme = themeOf(_view);
    const QRect card = cardRect(rowIndex, rowRect);
    if (!theme.isDark) {
        // The check comes before the insertion, so the cache holds up to 65 shadows before it is
        // emptied. Clearing before the lookup keeps the iterator valid.
        if (_shadows.size() > kMaxShadows)
            _shadows.clear();
        auto it = _shadows.find(row.key);
        if (it == _shadows.end())
            it = _shadows.emplace(row.key, CachedShadow(QColor(0, 0, 0, 20), 12, QPointF(0, 2), kRadius)).first;
        it->second.paint(p, card, _view ? _view->devicePixelRatioF() : 1.0);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(theme.isDark ? theme.cardColor : QColor(Qt::white));
    p.drawRoundedRect(QRectF(card), kRadius, kRadius);

    // When the row is as wide as the viewport, this is the width _articleHeight measured at and
    // the cached lines are reused.
    const Layout &l = _layout(row, card.width());
    const int inner = std::max(0, card.width() - 2 * kPadding);
    const int x = card.left() + kPadding;
    int y = card.top() + kPadding;

    p.setFont(_font(kHeadingPixels, true));
    p.setPen(kLinkBlue);
    p.drawText(QRect(x, y, std::max(0, inner - kArrow - 8), l.headingHeight), Qt::TextWordWrap | Qt::AlignVCenter,
               l.heading);
    // The arrow follows the row's flag and not the fold's progress, so it does not turn gradually.
    AppIcon::paint(p, row.expanded ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down"),
                   QRectF(x + inner - kArrow, y + (l.headingHeight - kArrow) / 2.0, kArrow, kArrow), theme.hintColor);
    y += l.headingHeight + kHeadingGap;
    p.fillRect(QRect(x, y, inner, 1), theme.dividerColor);
    y += 1 + kHeadingGap;

    const auto [size, fade] = _unfolded(row);
    const int folded = int(l.folded.size()) * kBodyLineHeight;
    const int full = int(l.full.size()) * kBodyLineHeight;
    const int bodyHeight = folded + qRound((full - folded) * size);
    p.save();
    // Hides the full text's lines below the current height while the card grows. Intersecting
    // keeps the clip the painter came with.
    p.setClipRect(QRect(x, y, inner, bodyHeight), Qt::IntersectClip);
    p.setFont(_font(kBodyPixels));
    p.setPen(theme.mediumBodyColor);
    const auto paintLines = [&](const QStringList &lines, double opacity) {
        // At rest one of the two texts has opacity 0 and is skipped.
        if (opacity <= 0)
            return;
        p.setOpacity(opacity);
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRect(x, y + i * kBodyLineHeight, inner, kBodyLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       lines.at(i));
    };
    // Both texts start at the same point: with fade at 0.3 the folded one is drawn at 0.7 and the
    // full one at 0.3.
    paintLines(l.folded, 1 - fade);
    paintLines(l.full, fade);
    p.restore();
    y += bodyHeight;

    if (!row.article.createTime.isEmpty()) {
        y += kTimeGap;
        const QFont timeFont = _font(kTimePixels);
        p.setFont(timeFont);
        p.setPen(theme.hintColor);
        p.drawText(QRect(x, y, inner, QFontMetrics(timeFont).height()), Qt::AlignLeft | Qt::AlignVCenter,
                   row.article.createTime);
    }
}

void AcademyArticleDelegate::animate(const QString &key, bool expanded)
{
    double from = 0;
    if (auto it = _folds.find(key); it != _folds.end()) {
        if (it->expanding == expanded)
            return;
        // An unfold stopped at 0.3 turns into a fold starting at 0.7, which shows the same height
        // and opacity. The way back then takes 250 * 0.3 = 75 ms.
        from = 1 - it->t;
        it->animation->stop();
        it->animation->deleteLater();
        _folds.erase(it);
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(1.0);
    animation->setDuration(std::max(1, qRound(kFoldMs * (1 - from))));
    // Stored before the start, because the handlers ignore an animation that is not the key's
    // current one.
    _folds.insert(key, Fold{expanded, from, animation});
    connect(animation, &QVariantAnimation::valueChanged, this, [this, key, animation](const QVariant &v) {
        auto it = _folds.find(key);
        if (it == _folds.end() || it->animation != animation)
            return;
        it->t = v.toDouble();
        _sizeChanged(key);
    });
    connect(animation, &QVariantAnimation::finished, this, [this, key, animation] {
        auto it = _folds.find(key);
        if (it == _folds.end() || it->animation != animation)
            return;
        // Erased before the size is announced, so the row is measured in its resting state. The
        // animation is still emitting its signal, so its deletion waits for the event loop.
        _folds.erase(it);
        animation->deleteLater();
        _sizeChanged(key);
    });
    animation->start();
}

void AcademyArticleDelegate::_sizeChanged(const QString &key)
{
    if (!_model)
        return;
    const int row = _model->rowOf(key);
    // The row may have left the model while its fold was running.
    if (row >= 0)
        emit sizeHintChanged(_model->index(row));
}
