/*
 * Shows system notices as cards whose heights follow their text. The model turns messages into
 * rows of card data plus a ready time label, and the delegate computes one set of rectangles per
 * row. Size hint, painting and hit testing all go through that same layout function, so they agree
 * only while they pass it the same width, font and first-row flag. The view uses it to turn a
 * left-button release inside a card into a signal carrying the row number.
 */
#include "features/message/widgets/system_notice_list.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <climits>
#include <cmath>

namespace {

constexpr int kMargin = 16;
constexpr int kTimeGap = 8;
constexpr int kEntryGap = 16;
constexpr int kPad = 16;
constexpr int kMoreHeight = 20;

QFont titleFont(const QFont &base)
{
    return list_row_painting::pixelFont(base, 16, QFont::Bold);
}

QFont bodyFont(const QFont &base)
{
    return list_row_painting::pixelFont(base, 14);
}

QFont smallFont(const QFont &base)
{
    return list_row_painting::pixelFont(base, 12);
}

// The body's lines at 1.5 times the font's height, as a laid-out text; its height.
int layOutBody(QTextLayout &layout, int width)
{
    const QFontMetricsF m(layout.font());
    // Rounded up to whole pixels, so the line heights add up to a whole number: a font height of
    // 16.4 gives 24.6, hence 25.
    const qreal lineHeight = std::ceil(1.5 * m.height());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width is what breaks the text, so it has to come before the next
        // createLine() call, which continues where this line ended.
        line.setLineWidth(width);
        // Half of the extra line height goes above the text and half below, which centres each
        // line in its band.
        line.setPosition(QPointF(0, y + (lineHeight - m.height()) / 2));
        y += lineHeight;
    }
    layout.endLayout();
    return int(y);
}

// The huge rectangle height means only the width limits the text. Halving INT_MAX leaves headroom
// for the rectangle arithmetic.
int wrappedHeight(const QFont &font, const QString &text, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, INT_MAX / 2), Qt::AlignLeft | Qt::TextWordWrap, text).height();
}

} // namespace

// ---------------------------------------------------------------- model

int SystemNoticeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant SystemNoticeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Row &row = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.card.title;
    case Qt::AccessibleTextRole:
        return row.card.title + QLatin1Char(' ') + row.card.body;
    default:
        return {};
    }
}

// Rows keep the order of the messages; nothing is sorted here. The labels depend on now, so the
// same messages passed with a later time can give changed rows. The message id is the key by which
// old and new rows are matched.
void SystemNoticeModel::setMessages(const QList<MessageEntity> &messages, const QDateTime &now)
{
    QList<Row> next;
    next.reserve(messages.size());
    for (const MessageEntity &m : messages)
        next.append({ChatSystemRules::cardOf(m), ChatSystemRules::formatTime(m.timestamp, now)});
    replaceRows(_rows, std::move(next), [](const Row &r) { return r.card.messageId; });
}

// ---------------------------------------------------------------- delegate

SystemNoticeDelegate::SystemNoticeDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , _pictures(this, [this](const QString &) {
        // The key is ignored and the whole viewport is repainted. Until the first paint there is
        // no view and nothing to update.
        if (_view)
            _view->viewport()->update();
    })
{
}

// Stacks the parts from the top down and reads only the position and width of rect, never its
// height. A list 400 wide gives a card of 368 and an inner width of 336. Both widths are held at 1
// or more, so wrapping always has a positive width.
SystemNoticeDelegate::Layout SystemNoticeDelegate::layoutOf(const SystemNoticeModel::Row &row, const QRect &rect,
                                                            const QFont &font, bool first)
{
    Layout l;
    const int left = rect.left() + kMargin;
    const int width = std::max(1, rect.width() - 2 * kMargin);
    // Only the first row carries a margin above it; later rows rely on the gap that sizeHint()
    // adds below the row before.
    int y = rect.top() + (first ? kMargin : 0);
    if (!row.time.isEmpty()) {
        l.time = QRect(left, y, width, QFontMetrics(smallFont(font)).height());
        // QRect::bottom() is the last pixel inside, so adding 1 gives the first free one. The same
        // step recurs for each part below.
        y = l.time.bottom() + 1 + kTimeGap;
    }
    const int inner = std::max(1, width - 2 * kPad);
    const int x = left + kPad;
    int cy = y + kPad;
    l.title = QRect(x, cy, inner, wrappedHeight(titleFont(font), row.card.title, inner));
    cy = l.title.bottom() + 1;
    if (!row.card.cover.isEmpty()) {
        l.cover = QRect(x, cy + 10, inner, kCoverHeight);
        cy = l.cover.bottom() + 1;
    }
    // Laid out here only to learn its height. paint() lays the body out again with the same font
    // and width, and a change to one must be made to the other or the text will not fit its box.
    QTextLayout body(row.card.body, bodyFont(font));
    l.body = QRect(x, cy + 10, inner, layOutBody(body, inner));
    cy = l.body.bottom() + 1 + 12;
    l.divider = QRect(x, cy, inner, 1);
    l.more = QRect(x, cy + 1 + 8, inner, kMoreHeight);
    // Comes last because the card's height depends on everything inside it. It starts at y, below
    // the time label, so the label is outside the card.
    l.card = QRect(left, y, width, l.more.bottom() + 1 + kPad - y);
    return l;
}

QSize SystemNoticeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SystemNoticeModel *>(index.model());
    if (!model)
        return {};
    // Wrapping depends on the width, so the viewport's is used both here and in paint(). The cast
    // is unchecked: a widget given in the option has to be an item view.
    const int width = option.widget ? static_cast<const QAbstractItemView *>(option.widget)->viewport()->width()
                                    : option.rect.width();
    const bool first = index.row() == 0;
    const bool last = index.row() == model->rowCount() - 1;
    // The height of 0 does no harm, as layoutOf() does not read it. With the top at 0, the card's
    // bottom plus 1 is the height used so far.
    const Layout l = layoutOf(model->rowAt(index.row()), QRect(0, 0, width, 0), option.font, first);
    return {width, l.card.bottom() + 1 + (last ? kMargin : kEntryGap)};
}

void SystemNoticeDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SystemNoticeModel *>(index.model());
    if (!model)
        return;
    _view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    const QWidget *w = option.widget;
    const SystemNoticeModel::Row &row = model->rowAt(index.row());
    const QRect rect(option.rect.left(), option.rect.top(), _view ? _view->viewport()->width() : option.rect.width(),
                     option.rect.height());
    const Layout l = layoutOf(row, rect, option.font, index.row() == 0);
    const AppTheme &theme = themeOf(w);
    const QColor ink = w ? w->palette().color(QPalette::WindowText) : theme.largeBodyColor;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    if (!l.time.isEmpty()) {
        p->setFont(smallFont(option.font));
        p->setPen(theme.ext.subTextColor);
        p->drawText(l.time, Qt::AlignCenter, row.time);
    }
    p->setPen(Qt::NoPen);
    p->setBrush(theme.cardColor);
    p->drawRoundedRect(QRectF(l.card), 12, 12);

    p->setFont(titleFont(option.font));
    p->setPen(ink);
    p->drawText(l.title, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, row.card.title);

    if (!l.cover.isEmpty()) {
        // A cover that does not load leaves its place empty.
        const std::optional<QImage> cover = _pictures.network(row.card.cover, QSize(2 * l.cover.width(), 0));
        if (cover && !cover->isNull()) {
            // This inner save keeps the rounded clip and the smoothing hint to the cover;
            // otherwise the body below would be clipped away.
            p->save();
            QPainterPath clip;
            clip.addRoundedRect(QRectF(l.cover), 8, 8);
            p->setClipPath(clip);
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            list_row_painting::paintCover(*p, l.cover, *cover);
            p->restore();
        }
    }

    QTextLayout body(row.card.body, bodyFont(option.font));
    layOutBody(body, l.body.width());
    p->setPen(ink);
    body.draw(p, l.body.topLeft());

    p->fillRect(l.divider, theme.dividerColor);
    p->setFont(list_row_painting::pixelFont(option.font, 13));
    p->setPen(theme.primaryColor);
    p->drawText(l.more, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("查看详情"));
    // Flush with the right edge of the row: with right() at 367 the 20 pixel square starts at 348
    // and ends on pixel 367.
    const QRect chevron(l.more.right() - kMoreHeight + 1, l.more.top(), kMoreHeight, kMoreHeight);
    p->drawPixmap(chevron, AppIcon::icon(QStringLiteral("chevron_right"), kMoreHeight, theme.primaryColor)
                               .pixmap(QSize(kMoreHeight, kMoreHeight)));
    p->restore();
}

// ---------------------------------------------------------------- view

SystemNoticeView::SystemNoticeView(QWidget *parent)
    : QListView(parent)
{
    list_row_painting::setUpPaintedList(this);
    setFocusPolicy(Qt::NoFocus);
}

// A row out of range, or a model of another type, gives a layout of empty rectangles, which
// contain no point. visualRect() includes the scroll offset, and the width is replaced by the
// viewport's to match paint().
SystemNoticeDelegate::Layout SystemNoticeView::layoutAt(int row) const
{
    const auto *notices = qobject_cast<const SystemNoticeModel *>(model());
    if (!notices || row < 0 || row >= notices->rowCount())
        return {};
    QRect rect = visualRect(notices->index(row));
    rect.setWidth(viewport()->width());
    return SystemNoticeDelegate::layoutOf(notices->rowAt(row), rect, font(), row == 0);
}

// Gives -1 for a point in the margins, in the gap between cards or on the time label, although
// those belong to a row's area too.
int SystemNoticeView::_cardRowAt(const QPoint &at) const
{
    const QModelIndex index = indexAt(at);
    if (!index.isValid())
        return -1;
    return layoutAt(index.row()).card.contains(at) ? index.row() : -1;
}

void SystemNoticeView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // New text or a cover that comes or goes can change a row's height, which a repaint alone
    // would not pick up. The delayed form merges several changes into one layout pass.
    scheduleDelayedItemsLayout();
}

void SystemNoticeView::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    viewport()->setCursor(_cardRowAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SystemNoticeView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The position at release decides the row. The base class has finished with the event by the
    // time the signal goes out.
    const int row = _cardRowAt(event->position().toPoint());
    if (row >= 0)
        emit cardTapped(row);
}
