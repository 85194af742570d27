/*
 * Shows notices as cards of differing heights and turns pointer positions into menu requests and
 * tooltips. The model makes a typed row of each map, and the delegate's layoutOf places the parts
 * of its card. sizeHint, paint and the view's hit tests all go through layoutOf, so a click lands
 * where the button was drawn. That holds only while they pass it the same font, width and
 * first-row flag; the width is the viewport's.
 */
#include "features/group/widgets/group_notice_list.h"

#include "core/common/json_read.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/group/models/group_notice_rules.h"
#include "shared/widgets/avatar_widget.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <climits>

namespace {

// The list's margins and the gaps between the cards.
constexpr int kSide = 16;
// kTop lies above the first card only, kGap below each card but the last, and kBottom below the
// last one.
constexpr int kTop = 8;
constexpr int kGap = 12;
constexpr int kBottom = 24;
// Inside a card.
constexpr int kPadLeft = 16;
constexpr int kPadTop = 14;
constexpr int kPadRight = 12;
constexpr int kPadBottom = 14;
// Longer names are elided to this width, both when layoutOf measures them and when paint draws
// them.
constexpr int kNameWidth = 180;

const QColor kPinnedInk(0xFF3B30);
const QColor kAtAllInk(0x3B82F6);

QFont nameFont(const QFont &base)
{
    return list_row_painting::pixelFont(base, 14, QFont::Bold);
}

QFont badgeFont(const QFont &base)
{
    return list_row_painting::pixelFont(base, 11);
}

QFont timeFont(const QFont &base)
{
    return list_row_painting::pixelFont(base, 12);
}

QFont contentFont(const QFont &base)
{
    return list_row_painting::pixelFont(base, 14);
}

// Counted on both sides of the text, each time with one pixel more for the border.
constexpr int kBadgePadding = 4;

QSize textBox(const QFont &font, const QString &text)
{
    // Without vertical centring, which would round the height.
    return QFontMetrics(font).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, text).size();
}

// A framed label's text stands in by an x from its left edge.
int badgeIndent(const QFont &font)
{
    return QFontMetrics(font).horizontalAdvance(QLatin1Char('x'));
}

// layoutOf measures the badges in this order and paint looks up their rectangles by the same
// index, so both must take the list from here.
QStringList badgesOf(const GroupNoticeModel::Row &row)
{
    QStringList out;
    if (row.pinned)
        out << QStringLiteral("置顶");
    if (row.atAll)
        out << QStringLiteral("@所有人");
    return out;
}

} // namespace

// ---------------------------------------------------------------- model

GroupNoticeModel::Row GroupNoticeModel::rowOf(const QJsonObject &notice, bool manage)
{
    Row row;
    row.key = json::text(notice.value(QLatin1String("id")));
    row.publisher = GroupNoticeRules::publisherName(notice);
    row.avatar = json::text(notice.value(QLatin1String("publisherHeadImage")));
    row.time = GroupNoticeRules::formatTime(GroupNoticeRules::timeOf(notice));
    row.content = json::text(notice.value(QLatin1String("content")));
    row.pinned = GroupNoticeRules::isPinned(notice);
    row.atAll = GroupNoticeRules::isAtAll(notice);
    // The same for the whole list, but stored in each row because layoutOf decides on the menu
    // button from the row alone.
    row.manage = manage;
    return row;
}

int GroupNoticeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant GroupNoticeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Row &row = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.content;
    case Qt::AccessibleTextRole:
        return row.publisher + QLatin1Char(' ') + row.content;
    default:
        return {};
    }
}

void GroupNoticeModel::setNotices(const QList<QJsonObject> &notices, bool manage)
{
    QList<Row> next;
    next.reserve(notices.size());
    for (const QJsonObject &n : notices)
        next.append(rowOf(n, manage));
    replaceRows(_rows, std::move(next), [](const Row &r) { return r.key; });
}

// ---------------------------------------------------------------- delegate

GroupNoticeDelegate::GroupNoticeDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , _pictures(this, [this](const QString &) {
        // A repaint is enough: the picture's place has a fixed size, so no row height depends on
        // it.
        if (_view)
            _view->viewport()->update();
    })
{
}

// Places the fixed picture and menu button first, then shares the top part's height between name
// and time, and wraps the content below. Only the left, top and width of rect are read; the card's
// height comes out of the text, which is why sizeHint can pass a rectangle of height 0.
GroupNoticeDelegate::Layout GroupNoticeDelegate::layoutOf(const GroupNoticeModel::Row &row, const QRect &rect,
                                                          const QFont &font, bool first, bool last)
{
    Q_UNUSED(last);
    Layout l;
    // Only the edges of inner are used. In a row 400 wide it runs from 16 to 383, so the parts lie
    // between 32 and 371, and the menu button starts at 371 - 32 + 1 = 340.
    const QRect inner(rect.left() + kSide, rect.top() + (first ? kTop : 0), rect.width() - 2 * kSide, 0);
    const int left = inner.left() + kPadLeft;
    const int right = inner.right() - kPadRight;
    const int top = inner.top() + kPadTop;
    l.avatar = QRect(left, top, kAvatarSize, kAvatarSize);
    if (row.manage)
        l.menu = QRect(right - kMenuSize + 1, top, kMenuSize, kMenuSize);

    // The sizes are those of the labels the cards were once made of: a text's own box, which a
    // fallback font for some of its characters may make taller than the font's height.
    const QFont nameF = nameFont(font);
    const QFont badgeF = badgeFont(font);
    // Measured after eliding, so that the badges follow the text as it is drawn and not the full
    // name.
    const QString shownName = QFontMetrics(nameF).elidedText(row.publisher, Qt::ElideRight, kNameWidth);
    const QSize nameBox = textBox(nameF, shownName);
    int lineHeight = nameBox.height();
    QList<int> badgeWidths;
    for (const QString &badge : badgesOf(row)) {
        const QSize box = textBox(badgeF, badge);
        // A text 22 wide with an indent of 6 gives 22 + 6 + 2 * (4 + 1) = 38.
        badgeWidths << box.width() + badgeIndent(badgeF) + 2 * (kBadgePadding + 1);
        // The 4 are the two pixels that paint keeps free above and below the badge's text.
        lineHeight = std::max(lineHeight, box.height() + 4);
    }
    // A default QSize has the height -1, so timeBox may count only where the time is known not to
    // be empty.
    const QSize timeBox = row.time.isEmpty() ? QSize() : textBox(timeFont(font), row.time);
    const int whoHeight = row.time.isEmpty() ? lineHeight : lineHeight + 2 + timeBox.height();
    const int topHeight = std::max({kAvatarSize, whoHeight, row.manage ? kMenuSize : 0});
    // The name line and the time line share the height the picture leaves over.
    int timeHeight = timeBox.height();
    // Without a time the name line takes the full height, which centres the name beside the
    // picture.
    if (row.time.isEmpty()) {
        lineHeight = topHeight;
    } else {
        // With a name line of 17 and a time line of 14, whoHeight is 17 + 2 + 14 = 33 and the
        // picture makes topHeight 36. Of the 3 extra pixels the name gets 1 and the time 2, so
        // that 18 + 2 + 16 fills the 36 exactly despite the integer division.
        const int extra = topHeight - whoHeight;
        lineHeight += extra / 2;
        timeHeight += extra - extra / 2;
    }
    const int whoLeft = l.avatar.right() + 1 + 10;
    l.name = QRect(whoLeft, top, nameBox.width(), lineHeight);
    int x = l.name.right() + 1;
    // x is the first free pixel after the previous part. After a name ending at 137, a badge 38
    // wide starts at 138 + 6 = 144, and the next one at 182 + 6 = 188.
    for (const int w : badgeWidths) {
        l.badges.append(QRect(x + 6, top, w, lineHeight));
        x += 6 + w;
    }
    if (!row.time.isEmpty()) {
        // The time stops 10 pixels short of the menu button; in a very narrow row its width is
        // held at 0 instead of going negative.
        const int whoRight = row.manage ? l.menu.left() - 10 : right;
        l.time = QRect(whoLeft, top + lineHeight + 2, std::max(0, whoRight - whoLeft), timeHeight);
    }

    // A viewport narrower than the paddings would give a width of zero or less to wrap in.
    const int contentWidth = std::max(1, right - left + 1);
    // The height is practically unlimited, so the text is measured whole. Font, width and word
    // wrap must match those paint draws the content with, or lines would be cut off or leave a
    // gap.
    const int contentHeight = QFontMetrics(contentFont(font))
                                  .boundingRect(QRect(0, 0, contentWidth, INT_MAX / 2),
                                                Qt::AlignLeft | Qt::TextWordWrap, row.content)
                                  .height();
    l.content = QRect(left, top + topHeight + 10, contentWidth, contentHeight);
    l.card = QRect(inner.left(), inner.top(), inner.width(), kPadTop + topHeight + 10 + contentHeight + kPadBottom);
    return l;
}

QSize GroupNoticeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const GroupNoticeModel *>(index.model());
    if (!model)
        return {};
    const bool first = index.row() == 0;
    const bool last = index.row() == model->rowCount() - 1;
    // The cast requires that a widget given in the option is an item view. The viewport's width is
    // used because the wrapping, and so the height, depends on it.
    const int width = option.widget ? static_cast<const QAbstractItemView *>(option.widget)->viewport()->width()
                                    : option.rect.width();
    const Layout l = layoutOf(model->rowAt(index.row()), QRect(0, 0, width, 0), option.font, first, last);
    // A single notice is both first and last and gets 8 + card + 24; one in the middle gets card +
    // 12.
    return {width, (first ? kTop : 0) + l.card.height() + (last ? kBottom : kGap)};
}

void GroupNoticeDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const GroupNoticeModel *>(index.model());
    if (!model)
        return;
    _view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    const QWidget *w = option.widget;
    const GroupNoticeModel::Row &row = model->rowAt(index.row());
    // The row spans the viewport, whatever width the view gave its rectangle.
    const QRect rect(option.rect.left(), option.rect.top(), _view ? _view->viewport()->width() : option.rect.width(),
                     option.rect.height());
    const Layout l = layoutOf(row, rect, option.font, index.row() == 0, index.row() == model->rowCount() - 1);
    const AppTheme &theme = themeOf(w);
    const QColor ink = w ? w->palette().color(QPalette::WindowText) : theme.largeBodyColor;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    // The card; a pinned one has the deeper shadow and an accent edge.
    const QRectF card = QRectF(l.card).adjusted(2, 2, -2, -2);
    // The shadow is a plain rounded rectangle under the card. It reaches at most 2 pixels beyond
    // it, which is what the inset above leaves free, so it stays inside l.card.
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, row.pinned ? 40 : 16));
    p->drawRoundedRect(card.adjusted(-1, 0, 1, row.pinned ? 2 : 1), 13, 13);
    p->setBrush(theme.cardColor);
    // For other cards the pen is still Qt::NoPen from the shadow, so they get no edge.
    if (row.pinned)
        p->setPen(QPen(list_row_painting::withAlpha(theme.primaryColor, 0.5), 1));
    p->drawRoundedRect(card, 12, 12);

    // The publisher's picture, or the first letter of the name on a tint.
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(l.avatar), 0.2 * kAvatarSize, 0.2 * kAvatarSize);
    // The clip rounds the corners of picture and tint alike. It has its own save and restore,
    // because the name and content outside it would otherwise not be drawn.
    p->setClipPath(clip);
    std::optional<QImage> picture;
    if (!row.avatar.isEmpty())
        picture = _pictures.network(row.avatar, QSize(2 * kAvatarSize, 0));
    // No picture yet and a null image both end in the letter.
    if (picture && !picture->isNull()) {
        list_row_painting::paintCover(*p, l.avatar, *picture);
    } else {
        p->fillRect(l.avatar, list_row_painting::withAlpha(theme.ext.primaryColor, 0.25));
        p->setFont(list_row_painting::pixelFont(option.font, int(0.45 * kAvatarSize), QFont::Bold));
        p->setPen(ink);
        p->drawText(l.avatar, Qt::AlignCenter, AvatarWidget::fallbackText(row.publisher));
    }
    p->restore();

    p->setFont(nameFont(option.font));
    p->setPen(ink);
    p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(row.publisher, Qt::ElideRight, kNameWidth));
    const QStringList badges = badgesOf(row);
    p->setFont(badgeFont(option.font));
    for (int i = 0; i < badges.size(); ++i) {
        // The colour is chosen by the badge's text, so this literal must stay equal to the one in
        // badgesOf.
        const QColor colour = badges.at(i) == QStringLiteral("置顶") ? kPinnedInk : kAtAllInk;
        p->setPen(QPen(colour, 1));
        p->setBrush(Qt::NoBrush);
        const QRect box = l.badges.at(i);
        // Half a pixel inwards puts the one-pixel line on pixel centres, which keeps it sharp
        // under antialiasing and inside the box.
        p->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        // Inside the frame and the border, by the padding and half the indent the width allowed for.
        p->drawText(box.adjusted(2 + kBadgePadding + badgeIndent(p->font()) / 2, 2, -2 - kBadgePadding, -2),
                    Qt::AlignLeft | Qt::AlignVCenter, badges.at(i));
    }
    if (!row.time.isEmpty()) {
        p->setFont(timeFont(option.font));
        p->setPen(theme.ext.subTextColor);
        p->drawText(l.time, Qt::AlignLeft | Qt::AlignVCenter, row.time);
    }
    // The rectangle is empty when the row has no menu. Otherwise 32 less 8 on each side leaves the
    // 16 pixels of the icon.
    if (!l.menu.isEmpty())
        // As the button it stands for drew it: the 20-pixel icon at the button's 16-pixel size.
        p->drawPixmap(l.menu.adjusted(8, 8, -8, -8),
                      AppIcon::icon(QStringLiteral("more_vert"), 20, ink).pixmap(QSize(16, 16)));

    p->setFont(contentFont(option.font));
    p->setPen(ink);
    p->drawText(l.content, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, row.content);
    p->restore();
}

// ---------------------------------------------------------------- view

GroupNoticeView::GroupNoticeView(QWidget *parent)
    : QListView(parent)
{
    list_row_painting::setUpPaintedList(this);
    setFocusPolicy(Qt::NoFocus);
}

GroupNoticeDelegate::Layout GroupNoticeView::layoutAt(int row) const
{
    const auto *notices = qobject_cast<const GroupNoticeModel *>(model());
    // The empty layout returned here contains no point, so hit tests on it simply fail.
    if (!notices || row < 0 || row >= notices->rowCount())
        return {};
    QRect rect = visualRect(notices->index(row));
    // paint and sizeHint use the viewport's width as well; with another one the menu button would
    // be looked for beside its picture.
    rect.setWidth(viewport()->width());
    return GroupNoticeDelegate::layoutOf(notices->rowAt(row), rect, font(), row == 0, row == notices->rowCount() - 1);
}

// Returns the row whose menu button contains the point, given in viewport coordinates, or -1. A
// row without a menu never matches, as its rectangle is empty.
int GroupNoticeView::_menuRowAt(const QPoint &at) const
{
    const QModelIndex index = indexAt(at);
    if (!index.isValid())
        return -1;
    return layoutAt(index.row()).menu.contains(at) ? index.row() : -1;
}

void GroupNoticeView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                  const QList<int> &roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A changed notice may wrap to another height; the list keeps the heights it laid out.
    scheduleDelayedItemsLayout();
}

bool GroupNoticeView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const auto *notices = qobject_cast<const GroupNoticeModel *>(model());
        // The name's rectangle covers the elided text only, while the tooltip gives the whole
        // name.
        if (notices && index.isValid() && layoutAt(index.row()).name.contains(help->pos()))
            QToolTip::showText(help->globalPos(), notices->rowAt(index.row()).publisher, viewport());
        else
            QToolTip::hideText();
        // Tooltip events end here, so the base class does not handle them again.
        return true;
    }
    return QListView::viewportEvent(event);
}

void GroupNoticeView::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    // Set on every move, so that the arrow comes back when the pointer leaves the button.
    viewport()->setCursor(_menuRowAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void GroupNoticeView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The place of the release decides; it is looked up after the base class has handled the
    // event.
    const int row = _menuRowAt(event->position().toPoint());
    if (row < 0)
        return;
    // bottom() is the button's last pixel line, so the anchor one below it lets a menu open
    // without covering the button.
    const QRect menu = layoutAt(row).menu;
    emit menuRequested(row, viewport()->mapToGlobal(QPoint(menu.left(), menu.bottom() + 1)));
}
