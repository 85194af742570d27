/*
 * Paints a conversation row directly with a painter: avatar on the left, time over unread state on
 * the right, title over preview in the width left between them. The right column is painted before
 * the middle one, because its measured width decides how much room the title and preview get.
 * Pictures are requested during paint; when the picture store reports a key later, that key is
 * compared with those of the model's rows and the matching rows are repainted. That repaint goes
 * to the view remembered from an earlier paint, or else to the delegate's parent.
 */
#include "features/message/widgets/session_list_item_delegate.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/message/widgets/conversation_list_model.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/list_row_painting.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/vip_name_text.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kRed(0xFF, 0x3B, 0x30);
const QColor kOrange(0xFF, 0x95, 0x00);
const QColor kBlue(0x38, 0x77, 0xFF);
// The trailing space is part of both marks: a preview that lacks it is painted as ordinary text.
// Their length is also what is cut from the preview before the rest is drawn.
const QString kAtMe = QStringLiteral("[有人@我] ");
const QString kAtAll = QStringLiteral("[@所有人] ");

using list_row_painting::pixelFont;
using list_row_painting::withAlpha;

void drawBell(QPainter *p, const QRectF &r, const QColor &color, bool struck)
{
    AppIcon::paint(*p, struck ? QStringLiteral("notifications_off") : QStringLiteral("notifications"), r, color);
}

// A case-sensitive prefix test, so "https" addresses pass too. An empty string does not, which
// lets callers skip a separate check.
bool isHttp(const QString &text)
{
    return text.startsWith(QLatin1String("http"));
}

// The request in paint() and the key comparison in _repaintRowsShowing() both take their size from
// here. The size is part of the cache key's input, so with two different sizes a loaded avatar
// might not be matched to its row.
QSize avatarDecode()
{
    return OrvaneAvatar::decodeSizeFor(SessionListItemDelegate::kAvatarSize);
}

// A system row takes the bell whatever picture is passed. For other rows a missing picture and a
// null image both end in the fallback drawn from the title. The rounded clip applies to all three
// cases and is dropped by the restore, so the frame and presence dot painted afterwards are not
// cut by it.
void drawAvatar(QPainter *p, const QRect &r, const ConversationRow &row, const std::optional<QImage> &picture,
                const QColor &primary, const QFont &font)
{
    QPainterPath clip;
    clip.addRoundedRect(r, OrvaneAvatar::kRadius, OrvaneAvatar::kRadius);
    p->save();
    p->setClipPath(clip);
    if (row.isSystem) {
        p->fillRect(r, kBlue);
        // The inset of 12 on each side leaves a 20 pixel bell in the 44 pixel avatar.
        drawBell(p, QRectF(r).adjusted(12, 12, -12, -12), Qt::white, false);
    } else if (picture && !picture->isNull()) {
        list_row_painting::paintCover(*p, r, *picture);
    } else {
        OrvaneAvatar::paintFallback(*p, QRectF(r), row.title, row.isGroup, primary, font);
    }
    p->restore();
}

// The three tick points are fixed offsets from the top left corner, laid out for a 14 pixel mark.
// Another mark size needs new offsets.
void drawOfficialTick(QPainter *p, const QRectF &mark)
{
    p->save();
    p->setPen(Qt::NoPen);
    p->setBrush(kBlue);
    p->drawEllipse(mark);
    QPen tick(Qt::white, 1.6);
    tick.setCapStyle(Qt::RoundCap);
    p->setPen(tick);
    p->drawPolyline(QPolygonF({mark.topLeft() + QPointF(3.5, 7.5), mark.topLeft() + QPointF(6, 10),
                               mark.topLeft() + QPointF(10.5, 4.5)}));
    p->restore();
}

} // namespace

SessionListItemDelegate::SessionListItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , _pictures(this, [this](const QString &key) { _repaintRowsShowing(key); })
{
}

// The left edge and the 12 and 22 pixel offsets repeat those of the name box in paint() and must
// change with them. The width does not subtract the time column: a row at 0 that is 300 wide gives
// left 72 and width 299 - 16 - 72 = 211. A row too narrow for the insets gives width 0.
QRect SessionListItemDelegate::titleRect(const QRect &rowRect)
{
    const int left = rowRect.left() + kInset + kAvatarSize + 12;
    return {left, rowRect.top() + 12, qMax(0, rowRect.right() - kInset - left), 22};
}

void SessionListItemDelegate::_repaintRowsShowing(const QString &key)
{
    // A row painted outside a view (a swipe overlay) leaves the view to the parent.
    QAbstractItemView *view = _view ? _view.data() : qobject_cast<QAbstractItemView *>(parent());
    const auto *model = view ? qobject_cast<const ConversationListModel *>(view->model()) : nullptr;
    if (!model)
        return;
    // Several rows can show the same picture, so each row offered is tested, by avatar and by
    // frame. The sizes must be those paint() requests with. A frame that is not a network address
    // is never matched.
    list_row_painting::repaintRowsInView(view, [&](int i) {
        const ConversationRow &row = model->rowAt(i);
        return (isHttp(row.avatarUrl) && NetworkImageLoader::cacheKey(row.avatarUrl, avatarDecode()) == key)
            || (isHttp(row.avatarFrame)
                && NetworkImageLoader::cacheKey(row.avatarFrame, OrvaneAvatar::frameDecodeSize()) == key);
    });
}

QSize SessionListItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

void SessionListItemDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ConversationListModel *>(index.model());
    if (!model)
        return;
    const ConversationRow &row = model->rowAt(index.row());
    const bool dark = isDarkMode(option.widget);
    const AppThemeExtension &ext = themeExt(option.widget);
    const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
    const bool selected = _desktop && index.data(ConversationListModel::SelectedRole).toBool();
    const QRect rect = option.rect;
    // Set only while empty. The cast gives null for a widget that is not an item view, so a row
    // painted on an overlay first leaves this open for a later paint by the view itself. The
    // QPointer clears if the view is destroyed, and the next paint then looks again.
    if (!_view)
        _view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Selection wins over the pinned tint, and that over the plain fill. The final colour is kept
    // because the presence dot's ring uses it again.
    QColor background;
    if (selected)
        background = list_row_painting::selectedFill(dark);
    else if (row.isTop)
        background = dark ? QColor(0x1E, 0x1F, 0x2C) : QColor(0xF7, 0xF9, 0xFC);
    else
        background = dark ? QColor(0x17, 0x18, 0x22) : QColor(Qt::white);
    // Only the view's own paint knows the row under the pointer: a row painted on a widget
    // of its own (the swiped face) carries the whole list's hover.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const bool hovered = (option.state & QStyle::State_MouseOver) && view && p->device() == view->viewport();
    if (!selected && hovered)
        // Mixed to an opaque colour rather than painted over, so the presence dot's ring matches the row.
        background = mixColors(background, ext.primaryColor, 0.06);
    p->fillRect(rect, background);
    if (selected)
        p->fillRect(QRect(rect.left(), rect.top(), 3, rect.height()), ext.primaryColor);

    // Avatar, its frame over it, and the presence dot.
    const QRect avatar(rect.left() + kInset, rect.top() + (rect.height() - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
    // Stays empty for system rows and non-network addresses, which sends nothing to the loader and
    // leaves the choice of bell or fallback to drawAvatar().
    std::optional<QImage> picture;
    if (!row.isSystem && isHttp(row.avatarUrl))
        picture = _pictures.network(row.avatarUrl, avatarDecode());
    drawAvatar(p, avatar, row, picture, ext.primaryColor, option.font);
    // Tested for being non-empty rather than for a network address, since frames may also be
    // bundled ones.
    if (!row.isSystem && !row.avatarFrame.isEmpty()) {
        if (const std::optional<QImage> frame = _pictures.networkOrBundled(row.avatarFrame, OrvaneAvatar::frameDecodeSize()))
            OrvaneAvatar::paintFrame(*p, avatar, *frame);
    }
    if (row.showPresence) {
        const QColor dot = list_row_painting::presenceColor(row.busy, row.online);
        // QRect::right() is one less than the outer edge, so the dot reaches one pixel past the
        // avatar: an avatar from 16 to 60 has right() 59 and its dot runs from 49 to 61.
        const QRectF d(avatar.right() - 10, avatar.bottom() - 10, 12, 12);
        // The outline in the row's own background colour makes the dot look cut out of the avatar.
        p->setPen(QPen(background, 2));
        p->setBrush(dot);
        p->drawEllipse(d);
    }

    // Right column: time above the status line.
    const int right = rect.right() - kInset;
    const QFont timeFont = pixelFont(option.font, 11);
    // The wider of the time and the status line, in pixels; it stays 0 when neither is drawn.
    int rightColumn = 0;
    if (!row.timeText.isEmpty()) {
        p->setFont(timeFont);
        p->setPen(withAlpha(ext.subTextColor, 0.5));
        const int w = QFontMetrics(timeFont).horizontalAdvance(row.timeText);
        rightColumn = w;
        p->drawText(QRect(right - w, rect.top() + 14, w, 16), Qt::AlignRight | Qt::AlignVCenter, row.timeText);
    }
    const int statusTop = rect.top() + 38;
    // A muted row shows a plain dot instead of the unread text. With the dot, x moves 12 to the
    // left and the column counts 12 + 12 = 24 pixels; with the struck bell alone it counts 12.
    if (row.isDnd) {
        int x = right;
        if (row.hasUnread) {
            p->setPen(Qt::NoPen);
            p->setBrush(kRed);
            p->drawEllipse(QRectF(x - 8, statusTop + 4, 8, 8));
            x -= 12;
        }
        drawBell(p, QRectF(x - 12, statusTop + 2, 12, 12), withAlpha(ext.subTextColor, 0.4), true);
        rightColumn = qMax(rightColumn, right - x + 12);
    } else if (!row.unreadText.isEmpty()) {
        const QFont badgeFont = pixelFont(option.font, 9, QFont::Bold);
        // The minimum equals the pill's height, so short text gives a circle: text 6 wide stays at
        // 16, text 14 wide gives 24.
        const int w = qMax(16, QFontMetrics(badgeFont).horizontalAdvance(row.unreadText) + 10);
        const QRectF pill(right - w, statusTop, w, 16);
        p->setPen(Qt::NoPen);
        p->setBrush(kRed);
        p->drawRoundedRect(pill, 8, 8);
        p->setPen(Qt::white);
        p->setFont(badgeFont);
        p->drawText(pill, Qt::AlignCenter, row.unreadText);
        rightColumn = qMax(rightColumn, w);
    }

    // Middle column: the title, coloured and badged like the shared name control, over the preview.
    const int left = avatar.right() + 1 + 12;
    // For a row 300 wide with a time 30 wide this is 283 - 30 - 8 - 72 = 173. It is held at 0 when
    // the columns would overlap.
    const int middleWidth = qMax(0, right - rightColumn - 8 - left);
    VipNameText::Options name;
    name.vipLevel = row.level;
    name.isLiang = row.isLiang;
    name.isOfficial = row.isOfficial;
    name.showBadges = true;
    name.font = pixelFont(option.font, 15, QFont::DemiBold);
    name.baseColor = theme.largeBodyColor;
    // Without the official picture the mark is drawn by hand.
    const bool drawnTick = row.isOfficial && UserBadge::stillFor(QStringLiteral("official"), dark).isNull();
    if (drawnTick)
        name.isOfficial = false;
    // The 18 pixels are the tick's 14 plus the gap of 4 before it, reserved up front so that a
    // long name does not push the tick into the right column.
    const QRect nameBox(left, rect.top() + 12, qMax(0, middleWidth - (drawnTick ? 18 : 0)), 22);
    const int titleWidth = VipNameText::paintName(p, nameBox, row.title, name, dark);
    if (drawnTick)
        drawOfficialTick(p, QRectF(left + titleWidth + 4, nameBox.center().y() - 7, 14, 14));

    const QFont previewFont = pixelFont(option.font, 13);
    const QRect previewRect(left, rect.top() + 38, middleWidth, 18);
    QString prefix;
    QColor prefixColor;
    if (row.preview.startsWith(kAtMe)) {
        prefix = kAtMe;
        prefixColor = kRed;
    } else if (row.preview.startsWith(kAtAll)) {
        prefix = kAtAll;
        prefixColor = kOrange;
    }
    int x = previewRect.left();
    QString rest = row.preview;
    if (!prefix.isEmpty()) {
        const QFont bold = pixelFont(option.font, 13, QFont::Bold);
        p->setFont(bold);
        p->setPen(prefixColor);
        // The mark itself is elided when the column is narrower than it. The pen then moves by the
        // width of what was shown, while the text is cut by the full length of the mark.
        const QString shown = QFontMetrics(bold).elidedText(prefix, Qt::ElideRight, previewRect.width());
        p->drawText(QRect(x, previewRect.top(), previewRect.width(), previewRect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        x += QFontMetrics(bold).horizontalAdvance(shown);
        rest = row.preview.mid(prefix.size());
    }
    // With the preview at 72, 173 wide, and a mark 60 wide, this is 244 + 1 - 132 = 113. When the
    // mark has used up the column, nothing more is drawn.
    const int restWidth = previewRect.right() + 1 - x;
    if (restWidth > 0) {
        p->setFont(previewFont);
        p->setPen(withAlpha(ext.subTextColor, 0.6));
        // Line feeds become spaces before measuring, so a message of several lines is elided as
        // one line.
        rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
        p->drawText(QRect(x, previewRect.top(), restWidth, previewRect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetrics(previewFont).elidedText(rest, Qt::ElideRight, restWidth));
    }

    // Separator past the avatar column.
    p->setPen(withAlpha(theme.dividerColor, 0.5));
    p->drawLine(QPoint(left, rect.bottom()), QPoint(rect.right(), rect.bottom()));
    p->restore();
}
