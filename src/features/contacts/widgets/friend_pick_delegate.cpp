#include "features/contacts/widgets/friend_pick_delegate.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/contacts/widgets/contacts_paint.h"
#include "features/contacts/widgets/friend_pick_model.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/vip_name_text.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

using namespace contacts_paint;

namespace {

int avatarSize(FriendPickModel::Kind kind)
{
    switch (kind) {
    case FriendPickModel::Kind::member:
        return 40;
    case FriendPickModel::Kind::candidate:
        return 36;
    case FriendPickModel::Kind::picker:
        break;
    }
    return 44;
}

} // namespace

FriendPickDelegate::FriendPickDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , _pictures(this, [this](const QString &) {
        if (_view)
            _view->viewport()->update();
    })
{
}

QRect FriendPickDelegate::removeRect(const QRect &row)
{
    return {row.right() - kInset - 52 + 1, row.center().y() - 15, 52, 30};
}

QColor FriendPickDelegate::placeholderColor(const QString &friendId)
{
    // FNV-1a: qHash is seeded per process.
    quint32 h = 2166136261u;
    for (const QChar c : friendId) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return QColor::fromHsl(int(h % 360), 150, 150);
}

QSize FriendPickDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const FriendPickModel *>(index.model());
    const bool picker = model && model->kind() == FriendPickModel::Kind::picker;
    return {option.rect.width(), picker ? 68 : 64};
}

void FriendPickDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const FriendPickModel *>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    if (!_view)
        _view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    const FriendEntity &f = model->rowAt(index.row());
    const FriendPickModel::Kind kind = model->kind();
    const bool dark = isDarkMode(option.widget);
    const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
    const AppThemeExtension &ext = theme.ext;
    const QRect rect = option.rect;
    const int size = avatarSize(kind);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    int left = rect.left() + kInset;
    if (kind == FriendPickModel::Kind::candidate) {
        const QRectF box(left, rect.center().y() - 10, 20, 20);
        const bool checked = model->isChecked(index.row());
        p->setPen(checked ? Qt::NoPen : QPen(ext.subTextColor, 1.5));
        p->setBrush(checked ? QBrush(ext.primaryColor) : Qt::NoBrush);
        p->drawRoundedRect(box, 4, 4);
        if (checked)
            AppIcon::paint(*p, QStringLiteral("check"), box.adjusted(2, 2, -2, -2), Qt::white);
        left += 20 + 12;
    }
    const QRect avatar(left, rect.top() + (rect.height() - size) / 2, size, size);
    const qreal radius = size / 4.0;
    const std::optional<QImage> picture = f.headImage.startsWith(QLatin1String("http"))
                                              ? _pictures.network(f.headImage, OrvaneAvatar::decodeSizeFor(size))
                                              : std::nullopt;
    QPainterPath clip;
    clip.addRoundedRect(avatar, radius, radius);
    p->save();
    p->setClipPath(clip);
    const QString name = FriendPickModel::displayName(f);
    if (picture && !picture->isNull()) {
        list_row_painting::paintCover(*p, avatar, *picture);
    } else {
        p->fillRect(avatar, placeholderColor(f.friendId));
        p->setPen(Qt::white);
        QFont letter = option.font;
        letter.setPixelSize(size * 2 / 5);
        letter.setBold(true);
        p->setFont(letter);
        p->drawText(avatar, Qt::AlignCenter, AvatarWidget::fallbackText(name));
    }
    p->restore();
    if (kind == FriendPickModel::Kind::picker) {
        const QString frame = UserAvatarFrameHelper::getAccessory(f.friendId).value_or(QString());
        if (const std::optional<QImage> ring =
                frame.isEmpty() ? std::nullopt : _pictures.network(frame, OrvaneAvatar::frameDecodeSize());
            ring && !ring->isNull())
            OrvaneAvatar::paintFrame(*p, avatar, *ring);
    }

    int right = rect.right() - kInset;
    if (kind == FriendPickModel::Kind::member) {
        const QRect button = removeRect(rect);
        if (model->isBusy()) {
            const QRectF spin(button.center().x() - 9, button.center().y() - 9, 18, 18);
            p->setPen(QPen(ext.primaryColor, 2, Qt::SolidLine, Qt::RoundCap));
            p->setBrush(Qt::NoBrush);
            p->drawArc(spin, 90 * 16, 270 * 16);
        } else {
            p->setPen(theme.dangerColor);
            p->setFont(pixelFont(option.font, 14));
            p->drawText(button, Qt::AlignCenter, QStringLiteral("移除"));
        }
        right = button.left() - 12;
    }

    const int textLeft = avatar.right() + 1 + 12;
    const int width = qMax(0, right - textLeft);
    const QFont nameFont = pixelFont(option.font, 15, QFont::Bold);
    const bool twoLines = kind != FriendPickModel::Kind::candidate;
    const QRect nameBox(textLeft, twoLines ? rect.top() + 12 : rect.top(), width, twoLines ? 22 : rect.height());
    if (kind == FriendPickModel::Kind::picker) {
        VipNameText::Options o;
        o.vipLevel = int(f.vipStatus);
        o.isLiang = VipNameText::checkIsLiang(f.isBfType);
        o.isOfficial = f.friendId == QLatin1String("2");
        o.showBadges = true;
        o.font = nameFont;
        o.baseColor = theme.largeBodyColor;
        VipNameText::paintName(p, nameBox, name, o, dark);
    } else {
        p->setFont(nameFont);
        p->setPen(theme.largeBodyColor);
        p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, width));
    }
    if (twoLines) {
        const QFont small = pixelFont(option.font, 12);
        p->setFont(small);
        p->setPen(ext.subTextColor);
        p->drawText(QRect(textLeft, rect.top() + 36, width, 18), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    FriendPickModel::idLine(f, kind == FriendPickModel::Kind::picker));
    }
    p->fillRect(QRect(textLeft, rect.bottom(), rect.right() - textLeft, 1), theme.dividerColor);
    p->restore();
}
