/*
 * Draws one search hit per row, reading it straight from AddFriendResultsModel instead of through
 * item roles. Painting runs from the outside in: the avatar at the left, then the relation text or
 * button at the right, and the name, badges and tags in the width that remains. Web pictures are
 * requested while painting, and the picture loader's callback repaints the view remembered from an
 * earlier paint. Rows have a fixed height, which is why the vertical offsets are constants.
 */
#include "features/contacts/widgets/add_friend_results_delegate.h"

#include "core/theme/app_themes.h"
#include "features/contacts/widgets/add_friend_results_model.h"
#include "features/contacts/widgets/contacts_paint.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/list_row_painting.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/vip_name_text.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

using namespace contacts_paint;
using add_friend_rows::Relation;

namespace {

// A small coloured label after the name.
int paintTag(QPainter *p, int x, int centreY, const QString &label, const QColor &colour, const QFont &base)
{
    const QFont font = pixelFont(base, 10);
    // The 8 extra pixels leave 4 on each side of the centred text, so a label 30 wide gets a box
    // of 38. The returned width leaves out the gap before the tag.
    const int w = QFontMetrics(font).horizontalAdvance(label) + 8;
    const QRectF box(x, centreY - 8, w, 16);
    p->setPen(QPen(withAlpha(colour, 0.5), 0.5));
    p->setBrush(withAlpha(colour, 0.12));
    p->drawRoundedRect(box, 4, 4);
    p->setPen(colour);
    p->setFont(font);
    p->drawText(box, Qt::AlignCenter, label);
    return w;
}

} // namespace

AddFriendResultsDelegate::AddFriendResultsDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , _pictures(this, [this](const QString &) {
        // The view is unknown until the first paint, and the guarded pointer clears itself when
        // the view is destroyed. The callback repaints the whole viewport without looking up which
        // rows use the picture.
        if (_view)
            _view->viewport()->update();
    })
{
}

QRect AddFriendResultsDelegate::buttonRect(const QRect &row)
{
    // QRect::right() is the last pixel inside, hence the + 1. For a row from 0 with width 400 it
    // is 399, so the button starts at 308 and ends at 383, leaving 16 pixels. Painting uses this
    // same rectangle, so clicks tested against it match what is drawn.
    return {row.right() - kInset - 76 + 1, row.center().y() - 15, 76, 30};
}

QSize AddFriendResultsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

void AddFriendResultsDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast needs the model itself: behind a proxy model the rows would stay blank.
    const auto *model = qobject_cast<const AddFriendResultsModel *>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    // Kept from the first paint for as long as that view exists; painting for another view does
    // not replace it.
    if (!_view)
        _view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    const AddFriendResultsModel::Row &row = model->rowAt(index.row());
    const add_friend_rows::SearchHit &hit = row.hit;
    const bool dark = isDarkMode(option.widget);
    const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
    const AppThemeExtension &ext = theme.ext;
    const QRect rect = option.rect;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect avatar(rect.left() + kInset, rect.top() + (rect.height() - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
    QPainterPath clip;
    clip.addRoundedRect(avatar, OrvaneAvatar::kRadius, OrvaneAvatar::kRadius);
    // The inner save limits the rounded clip to the avatar. It is undone before the frame is
    // painted, so the frame is not cut to the avatar's shape.
    p->save();
    p->setClipPath(clip);
    const bool web = hit.avatar.startsWith(QLatin1String("http"));
    const std::optional<QImage> picture = web ? _pictures.network(hit.avatar, OrvaneAvatar::decodeSizeFor(kAvatarSize)) : std::nullopt;
    list_row_painting::paintAvatar(*p, avatar, picture, web, hit.name, hit.id, !hit.isUser, ext.primaryColor,
                                   option.font);
    p->restore();
    if (hit.isUser && NetworkImageLoader::isNetworkUrl(hit.frame)) {
        if (const std::optional<QImage> frame = _pictures.network(hit.frame, OrvaneAvatar::frameDecodeSize()))
            OrvaneAvatar::paintFrame(*p, avatar, *frame);
    }

    // The right-hand side first: the name gives way to it.
    QString stateText;
    QString buttonLabel;
    int stateSize = 13;
    // Each branch fills either stateText or buttonLabel, and the drawing below chooses by whether
    // buttonLabel is empty. A user gets the button unless added or waiting, a group unless joined.
    if (hit.isUser) {
        if (row.relation == Relation::friendAdded) {
            stateText = QStringLiteral("已添加");
        } else if (row.relation == Relation::waiting) {
            stateText = QStringLiteral("等待对方验证");
            stateSize = 12;
        } else {
            buttonLabel = QStringLiteral("加为好友");
        }
    } else if (row.relation == Relation::joined) {
        stateText = QStringLiteral("已加入");
    } else {
        buttonLabel = QStringLiteral("加入群聊");
    }
    // From here on this is the limit for the name and subtitle; both branches below move it left
    // past what they draw, plus a gap of 12.
    int right = rect.right() - kInset;
    if (!buttonLabel.isEmpty()) {
        const QRect button = buttonRect(rect);
        p->setPen(Qt::NoPen);
        p->setBrush(accent(button));
        p->drawRoundedRect(button, 15, 15);
        p->setPen(Qt::white);
        p->setFont(pixelFont(option.font, 12, QFont::Bold));
        p->drawText(button, Qt::AlignCenter, buttonLabel);
        right = button.left() - 12;
    } else {
        const QFont font = pixelFont(option.font, stateSize);
        const int w = QFontMetrics(font).horizontalAdvance(stateText);
        p->setFont(font);
        p->setPen(withAlpha(ext.subTextColor, 0.8));
        p->drawText(QRect(right - w, rect.top(), w, rect.height()), Qt::AlignRight | Qt::AlignVCenter, stateText);
        right -= w + 12;
    }

    const int left = avatar.right() + 1 + 12;
    // In a row 400 wide with a button, right is 308 - 12 = 296 and left is 16 + 46 + 12 = 74,
    // which leaves 222. The clamp keeps a very narrow row from giving a negative width.
    const int width = qMax(0, right - left);
    QStringList badges;
    if (hit.isLiang)
        badges << QStringLiteral("lianghao");
    if (!hit.vipBadge.isEmpty())
        badges << hit.vipBadge;
    if (hit.official)
        badges << QStringLiteral("official");
    QList<QImage> badgeImages;
    QList<QSize> badgeSizes;
    int reserved = 0;
    // Badges are measured before the name is drawn, so the name can be kept short enough: two
    // badges 16 wide reserve 2 * (4 + 16) = 40.
    for (const QString &type : std::as_const(badges)) {
        const QImage still = UserBadge::stillFor(type, dark);
        const QSize size = UserBadge::sizeFor(type, 16, still.size());
        badgeImages << still;
        badgeSizes << size;
        reserved += 4 + size.width();
    }
    const QFont tagFont = pixelFont(option.font, 10);
    // Must agree with paintTag: the same font size and 8 of padding, plus the gap of 4 before the
    // tag. If the two drift apart, the space reserved no longer fits the tags.
    const auto tagWidth = [&](const QString &t) { return QFontMetrics(tagFont).horizontalAdvance(t) + 8 + 4; };
    if (hit.deregistered)
        reserved += tagWidth(QStringLiteral("已注销"));
    if (hit.banned)
        reserved += tagWidth(QStringLiteral("已封禁"));

    VipNameText::Options name;
    name.vipLevel = hit.vipLevel;
    name.isLiang = hit.isLiang;
    name.font = pixelFont(option.font, 15, QFont::Bold);
    name.baseColor = theme.largeBodyColor;
    const QRect nameBox(left, rect.top() + 12, qMax(0, width - reserved), 22);
    // Badges continue from the width paintName returns, not from the right edge of the name box.
    int x = left + VipNameText::paintName(p, nameBox, hit.name, name, dark);
    const int centreY = nameBox.center().y();
    for (int i = 0; i < badgeImages.size(); ++i) {
        x += 4;
        const QRect box(x, centreY - badgeSizes[i].height() / 2, badgeSizes[i].width(), badgeSizes[i].height());
        // A missing image is not drawn, but x still advances by its size, matching the space
        // reserved above.
        if (!badgeImages[i].isNull())
            p->drawImage(box, badgeImages[i]);
        x += box.width();
    }
    if (hit.deregistered)
        x += 4 + paintTag(p, x + 4, centreY, QStringLiteral("已注销"), QColor(0xFF, 0x3B, 0x30), option.font);
    if (hit.banned)
        x += 4 + paintTag(p, x + 4, centreY, QStringLiteral("已封禁"), QColor(0xFF, 0x95, 0x00), option.font);

    const QFont small = pixelFont(option.font, 12);
    p->setFont(small);
    p->setPen(withAlpha(ext.subTextColor, 0.7));
    const QRect line(left, rect.top() + 38, width, 18);
    // The subtitle may use the full width, because badges and tags take space on the name's line
    // alone.
    p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetrics(small).elidedText(add_friend_rows::subtitleOf(hit, model->searchText()), Qt::ElideRight,
                                               line.width()));
    p->restore();
}
