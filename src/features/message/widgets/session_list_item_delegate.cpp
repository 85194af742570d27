#include "features/message/widgets/session_list_item_delegate.h"

#include "core/common/image_cache.h"
#include "core/theme/app_themes.h"
#include "features/message/widgets/conversation_list_model.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kRed(0xFF, 0x3B, 0x30);
const QColor kOrange(0xFF, 0x95, 0x00);
const QColor kBlue(0x38, 0x77, 0xFF);
const QString kAtMe = QStringLiteral("[有人@我] ");
const QString kAtAll = QStringLiteral("[@所有人] ");

QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

QFont pixelFont(const QFont &base, int px, QFont::Weight weight = QFont::Normal)
{
    QFont f(base);
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// A stable colour per title, so a placeholder keeps its look between paints.
QColor placeholderColor(const QString &seed)
{
    static const QColor palette[] = {QColor(0x56, 0xA0, 0xE3), QColor(0x3B, 0xC6, 0xD9), QColor(0x8E, 0x7C, 0xE8),
                                     QColor(0xF0, 0x8C, 0x4C), QColor(0x4C, 0xB8, 0x7A)};
    return palette[qHash(seed) % (sizeof(palette) / sizeof(palette[0]))];
}

void drawBell(QPainter *p, const QRectF &r, const QColor &color, bool struck)
{
    p->save();
    QPen pen(color, qMax(1.0, r.width() / 10.0));
    pen.setCapStyle(Qt::RoundCap);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    QPainterPath bell;
    const qreal w = r.width();
    const qreal h = r.height();
    bell.moveTo(r.left() + w * 0.15, r.top() + h * 0.75);
    bell.lineTo(r.left() + w * 0.85, r.top() + h * 0.75);
    bell.cubicTo(r.left() + w * 0.75, r.top() + h * 0.6, r.left() + w * 0.8, r.top() + h * 0.1,
                 r.left() + w * 0.5, r.top() + h * 0.12);
    bell.cubicTo(r.left() + w * 0.2, r.top() + h * 0.1, r.left() + w * 0.25, r.top() + h * 0.6,
                 r.left() + w * 0.15, r.top() + h * 0.75);
    p->drawPath(bell);
    p->drawLine(QPointF(r.left() + w * 0.42, r.top() + h * 0.88), QPointF(r.left() + w * 0.58, r.top() + h * 0.88));
    if (struck)
        p->drawLine(QPointF(r.left() + w * 0.1, r.top() + h * 0.1), QPointF(r.right() - w * 0.1, r.bottom() - h * 0.1));
    p->restore();
}

void drawAvatar(QPainter *p, const QRect &r, const ConversationRow &row)
{
    QPainterPath clip;
    clip.addRoundedRect(r, 12, 12);
    p->save();
    p->setClipPath(clip);
    if (row.isSystem) {
        p->fillRect(r, kBlue);
        drawBell(p, QRectF(r).adjusted(12, 12, -12, -12), Qt::white, false);
        p->restore();
        return;
    }
    std::optional<QImage> picture;
    if (row.avatarUrl.startsWith(QLatin1String("http")))
        picture = ImageCache::instance().find(row.avatarUrl);
    if (picture && !picture->isNull()) {
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->drawImage(r, *picture);
    } else {
        p->fillRect(r, placeholderColor(row.title));
        p->setPen(Qt::white);
        if (row.isGroup) {
            // Two heads: the group fallback.
            p->setBrush(Qt::white);
            p->setPen(Qt::NoPen);
            const QPointF c = QRectF(r).center();
            p->drawEllipse(c + QPointF(-6, -5), 5, 5);
            p->drawEllipse(c + QPointF(6, -5), 5, 5);
            p->drawRoundedRect(QRectF(c.x() - 14, c.y() + 2, 28, 10), 5, 5);
        } else {
            p->setFont(pixelFont(p->font(), 18, QFont::DemiBold));
            p->drawText(r, Qt::AlignCenter, row.title.left(1));
        }
    }
    p->restore();
}

} // namespace

SessionListItemDelegate::SessionListItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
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

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QColor background;
    if (selected)
        background = dark ? QColor(0x2A, 0x2B, 0x3F) : QColor(0xEE, 0xF2, 0xFF);
    else if (row.isTop)
        background = dark ? QColor(0x1E, 0x1F, 0x2C) : QColor(0xF7, 0xF9, 0xFC);
    else
        background = dark ? QColor(0x17, 0x18, 0x22) : QColor(Qt::white);
    p->fillRect(rect, background);
    if (selected)
        p->fillRect(QRect(rect.left(), rect.top(), 3, rect.height()), ext.primaryColor);

    // Avatar and presence dot.
    const QRect avatar(rect.left() + kInset, rect.top() + (rect.height() - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
    drawAvatar(p, avatar, row);
    if (row.showPresence) {
        const QColor dot = row.busy ? QColor(0xFF, 0xB0, 0x20) : row.online ? QColor(0x34, 0xC7, 0x59)
                                                                            : QColor(0xA0, 0xA4, 0xAB);
        const QRectF d(avatar.right() - 10, avatar.bottom() - 10, 12, 12);
        p->setPen(QPen(background, 2));
        p->setBrush(dot);
        p->drawEllipse(d);
    }

    // Right column: time above the status line.
    const int right = rect.right() - kInset;
    const QFont timeFont = pixelFont(option.font, 11);
    int rightColumn = 0;
    if (!row.timeText.isEmpty()) {
        p->setFont(timeFont);
        p->setPen(withAlpha(ext.subTextColor, 0.5));
        const int w = QFontMetrics(timeFont).horizontalAdvance(row.timeText);
        rightColumn = w;
        p->drawText(QRect(right - w, rect.top() + 14, w, 16), Qt::AlignRight | Qt::AlignVCenter, row.timeText);
    }
    const int statusTop = rect.top() + 38;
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

    // Middle column: title (with the official mark) over the preview.
    const int left = avatar.right() + 1 + 12;
    const int middleWidth = qMax(0, right - rightColumn - 8 - left);
    const QFont titleFont = pixelFont(option.font, 15, QFont::DemiBold);
    const QFontMetrics titleMetrics(titleFont);
    const int markWidth = row.isOfficial ? 18 : 0;
    const QString title = titleMetrics.elidedText(row.title, Qt::ElideRight, qMax(0, middleWidth - markWidth));
    p->setFont(titleFont);
    p->setPen(theme.largeBodyColor);
    const QRect titleRect(left, rect.top() + 12, middleWidth, 22);
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    if (row.isOfficial) {
        const QRectF mark(left + titleMetrics.horizontalAdvance(title) + 4, titleRect.center().y() - 7, 14, 14);
        p->setPen(Qt::NoPen);
        p->setBrush(kBlue);
        p->drawEllipse(mark);
        QPen tick(Qt::white, 1.6);
        tick.setCapStyle(Qt::RoundCap);
        p->setPen(tick);
        p->drawPolyline(QPolygonF({mark.topLeft() + QPointF(3.5, 7.5), mark.topLeft() + QPointF(6, 10),
                                   mark.topLeft() + QPointF(10.5, 4.5)}));
    }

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
        const QString shown = QFontMetrics(bold).elidedText(prefix, Qt::ElideRight, previewRect.width());
        p->drawText(QRect(x, previewRect.top(), previewRect.width(), previewRect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        x += QFontMetrics(bold).horizontalAdvance(shown);
        rest = row.preview.mid(prefix.size());
    }
    const int restWidth = previewRect.right() + 1 - x;
    if (restWidth > 0) {
        p->setFont(previewFont);
        p->setPen(withAlpha(ext.subTextColor, 0.6));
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
