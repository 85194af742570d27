/*
 * Lays out and paints one row of the request list. The static rect functions work out the avatar
 * and each button from the row's rectangle alone, and paint() uses the same functions, so what is
 * drawn and what a hit test finds stay in step. In paint() the row's side picks the buttons,
 * spinner or status text at the right, that choice sets a right limit, and the name and remark are
 * elided into the space left over. The view is remembered during painting so that the picture
 * callback can repaint it.
 */
#include "features/contacts/widgets/friend_requests_delegate.h"

#include "core/theme/app_themes.h"
#include "features/contacts/widgets/contacts_paint.h"
#include "features/contacts/widgets/friend_requests_model.h"
#include "shared/widgets/avatar_widget.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

using namespace contacts_paint;
using add_friend_rows::RequestSide;

namespace {

const QColor kRed(0xFE, 0x2B, 0x54);

// A radius of half the height makes both ends half circles. The pen, brush and font set here stay
// on the painter, so whatever is drawn afterwards must set its own.
void pill(QPainter *p, const QRect &r, const QBrush &fill, const QString &label, const QFont &base)
{
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
    p->setPen(Qt::white);
    p->setFont(pixelFont(base, 13, QFont::Bold));
    p->drawText(r, Qt::AlignCenter, label);
}

} // namespace

FriendRequestsDelegate::FriendRequestsDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , _pictures(this, [this](const QString &) {
        // _view is null until a paint has found the view, and again once that view is destroyed.
        if (_view)
            _view->viewport()->update();
    })
{
}

QRect FriendRequestsDelegate::avatarRect(const QRect &row)
{
    return {row.left() + kInset, row.top() + (row.height() - kAvatarSize) / 2, kAvatarSize, kAvatarSize};
}

QRect FriendRequestsDelegate::approveRect(const QRect &row)
{
    // QRect::right() is the last pixel inside, hence the + 1. In a row 400 wide starting at 0 the
    // button covers 328 to 383, leaving the 16 pixel inset; in a row 72 high the centre is y = 35,
    // so it covers 20 to 49.
    return {row.right() - kInset - 56 + 1, row.center().y() - 15, 56, 30};
}

QRect FriendRequestsDelegate::rejectRect(const QRect &row)
{
    const QRect approve = approveRect(row);
    // In the same 400 wide row this covers 264 to 319, 8 pixels short of approve.
    return {approve.left() - 8 - 56, approve.top(), 56, 30};
}

QRect FriendRequestsDelegate::recallRect(const QRect &row)
{
    // Recall takes approve's place, so only the row's side tells which of the two a point there
    // means.
    return approveRect(row);
}

QSize FriendRequestsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

void FriendRequestsDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const FriendRequestsModel *>(index.model());
    // Under another model, a proxy included, the cast gives null and nothing is painted. The row
    // check must come before rowAt() and sideAt(), which make none of their own.
    if (!model || index.row() >= model->rowCount())
        return;
    // Set before the picture lookup below, because the callback given to _pictures needs it to
    // repaint.
    if (!_view)
        _view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    const add_friend_rows::RequestRow &row = model->rowAt(index.row());
    const RequestSide side = model->sideAt(index.row());
    const bool dark = isDarkMode(option.widget);
    const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
    const AppThemeExtension &ext = theme.ext;
    const QRect rect = option.rect;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect avatar = avatarRect(rect);
    const qreal radius = kAvatarSize / 2.8;
    const std::optional<QImage> picture = row.avatar.startsWith(QLatin1String("http"))
                                              ? _pictures.network(row.avatar, OrvaneAvatar::decodeSizeFor(kAvatarSize))
                                              : std::nullopt;
    QPainterPath clip;
    clip.addRoundedRect(avatar, radius, radius);
    // This second save keeps the avatar's clip from cutting off the buttons and texts painted
    // after it.
    p->save();
    p->setClipPath(clip);
    if (picture && !picture->isNull()) {
        list_row_painting::paintCover(*p, avatar, *picture);
    } else {
        p->fillRect(avatar, withAlpha(ext.primaryColor, 0.12));
        p->setPen(ext.primaryColor);
        QFont letter = option.font;
        letter.setPixelSize(18);
        letter.setBold(true);
        p->setFont(letter);
        p->drawText(avatar, Qt::AlignCenter, AvatarWidget::fallbackText(row.name));
    }
    p->restore();

    // The right limit for name and remark; each case moves it 12 pixels clear of what it drew.
    // With approve and reject in a 400 wide row it becomes 264 - 12 = 252, and the text, starting
    // at 16 + 44 + 12 = 72, gets 180 pixels.
    int right = rect.right() - kInset;
    switch (side) {
    case RequestSide::approveReject:
        pill(p, rejectRect(rect), kRed, QStringLiteral("拒绝"), option.font);
        pill(p, approveRect(rect), accent(approveRect(rect)), QStringLiteral("同意"), option.font);
        right = rejectRect(rect).left() - 12;
        break;
    case RequestSide::recall:
        pill(p, recallRect(rect), kRed, QStringLiteral("撤回"), option.font);
        right = recallRect(rect).left() - 12;
        break;
    case RequestSide::spinner: {
        const QRectF spin(rect.right() - kInset - 24, rect.center().y() - 12, 24, 24);
        p->setPen(QPen(ext.primaryColor, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock: this is
        // three quarters of a ring starting at the top, with the gap at the upper right. The inset
        // of 2 keeps the outer half of the 2.5 wide pen inside the square.
        p->drawArc(spin.adjusted(2, 2, -2, -2), 90 * 16, 270 * 16);
        right = int(spin.left()) - 12;
        break;
    }
    case RequestSide::agreed:
    case RequestSide::rejected:
    case RequestSide::waiting: {
        QColor colour = withAlpha(ext.subTextColor, 0.8);
        // Sent requests get a colour by outcome; received ones keep the muted text colour for all
        // three states.
        if (model->isSent()) {
            colour = side == RequestSide::agreed ? QColor(0x34, 0xC7, 0x59)
                : side == RequestSide::rejected  ? QColor(0xFF, 0x3B, 0x30)
                                                 : QColor(0xFF, 0x95, 0x00);
        }
        const QString text = add_friend_rows::requestSideText(side);
        const QFont font = pixelFont(option.font, 13);
        const int w = QFontMetrics(font).horizontalAdvance(text);
        p->setFont(font);
        p->setPen(colour);
        p->drawText(QRect(rect.right() - kInset - w, rect.top(), w, rect.height()), Qt::AlignRight | Qt::AlignVCenter,
                    text);
        right = rect.right() - kInset - w - 12;
        break;
    }
    }

    const int left = avatar.right() + 1 + 12;
    // In a very narrow row the limit can fall left of where the text starts; the floor of 0 keeps
    // the width from going negative.
    const int width = qMax(0, right - left);
    const QFont nameFont = pixelFont(option.font, 15, QFont::Bold);
    p->setFont(nameFont);
    p->setPen(theme.largeBodyColor);
    p->drawText(QRect(left, rect.top() + 14, width, 22), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetrics(nameFont).elidedText(row.name, Qt::ElideRight, width));
    const QFont small = pixelFont(option.font, 12);
    p->setFont(small);
    p->setPen(withAlpha(ext.subTextColor, 0.7));
    p->drawText(QRect(left, rect.top() + 38, width, 18), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetrics(small).elidedText(row.remark, Qt::ElideRight, width));
    p->fillRect(QRect(left, rect.bottom(), rect.right() - left, 1), theme.dividerColor);
    p->restore();
}
