/*
 * Paints each target row straight from ForwardTargetModel, reading the target and its selection
 * state from the model instead of through item roles. Painting asks the picture store for images
 * by address and falls back to a drawn avatar when none is available. The view is remembered
 * during painting so that the store's callback can repaint it.
 */
#include "features/message/widgets/forward_target_delegate.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/message/widgets/forward_target_model.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/vip_name_text.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPainter>
#include <QPainterPath>

using forward_targets::Target;

ForwardTargetDelegate::ForwardTargetDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , _pictures(this, [this](const QString &) {
        // The view is unknown until the first paint, and the QPointer turns null if it is
        // destroyed, so the callback may find nothing to update. The whole viewport is repainted
        // because several rows can share a picture.
        if (_view)
            _view->viewport()->update();
    })
{
}

void ForwardTargetDelegate::setUpView(QListView *view, ForwardTargetDelegate *delegate)
{
    // The view does not take ownership, so the delegate must be kept alive by its own parent or
    // holder.
    view->setItemDelegate(delegate);
    // Holds only as long as sizeHint gives every row the same height.
    view->setUniformItemSizes(true);
    // The ticks come from the model's own selection, so the view must not keep a second one.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setMouseTracking(true);
}

QSize ForwardTargetDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

void ForwardTargetDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The model must be set on the view directly: behind a proxy model this cast fails and the
    // rows stay blank.
    const auto *model = qobject_cast<const ForwardTargetModel *>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    if (!_view)
        _view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    const Target &t = model->rowAt(index.row());
    const AppTheme &theme = themeOf(option.widget);
    const QRect rect = option.rect;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(rect, list_row_painting::withAlpha(theme.ext.subTextColor, 0.08));
    const QRect avatar(rect.left() + kInset, rect.top() + (rect.height() - kAvatar) / 2, kAvatar, kAvatar);
    const std::optional<QImage> picture = t.avatar.startsWith(QLatin1String("http"))
                                              ? _pictures.network(t.avatar, OrvaneAvatar::decodeSizeFor(kAvatar))
                                              : std::nullopt;
    if (picture && !picture->isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(avatar, OrvaneAvatar::kRadius, OrvaneAvatar::kRadius);
        // The inner save and restore confine the rounded clip to the picture, so the frame and the
        // text drawn later are not cut by it.
        p->save();
        p->setClipPath(clip);
        list_row_painting::paintCover(*p, avatar, *picture);
        p->restore();
    } else {
        OrvaneAvatar::paintFallback(*p, avatar, t.name, t.isGroup, theme.primaryColor, option.font);
    }
    if (!t.isGroup && t.peerId) {
        const QString frame = UserAvatarFrameHelper::getAccessory(*t.peerId).value_or(QString());
        if (const std::optional<QImage> ring =
                frame.isEmpty() ? std::nullopt : _pictures.network(frame, OrvaneAvatar::frameDecodeSize());
            ring && !ring->isNull())
            OrvaneAvatar::paintFrame(*p, avatar, *ring);
    }

    int right = rect.right() - kInset;
    if (model->isMultiSelect()) {
        // QRect::right() is the last pixel inside the rectangle, hence the + 1. In a row 300 wide
        // starting at 0, right is 283, the mark covers 262 to 284, and the name must end by 250.
        const QRectF mark(right - 22 + 1, rect.center().y() - 11, 22, 22);
        if (model->isSelected(index.row())) {
            p->setPen(Qt::NoPen);
            p->setBrush(theme.primaryColor);
            p->drawEllipse(mark);
            AppIcon::paint(*p, QStringLiteral("check"), mark.adjusted(4, 4, -4, -4), Qt::white);
        } else {
            p->setPen(QPen(theme.ext.subTextColor, 1.5));
            p->setBrush(Qt::NoBrush);
            // Inset by one pixel so the 1.5 pixel outline stays within the space of the filled
            // mark.
            p->drawEllipse(mark.adjusted(1, 1, -1, -1));
        }
        right = int(mark.left()) - 12;
    }
    // With the avatar at 16 to 59, the text starts at 72. The qMax below keeps the name's width
    // from going negative in a very narrow row.
    const int textLeft = avatar.right() + 1 + 12;
    VipNameText::Options o;
    o.vipLevel = int(t.vipLevel);
    o.isLiang = t.premium;
    o.isOfficial = t.official;
    o.showBadges = true;
    o.font = list_row_painting::pixelFont(option.font, 15, QFont::Bold);
    o.baseColor = theme.largeBodyColor;
    VipNameText::paintName(p, QRect(textLeft, rect.top(), qMax(0, right - textLeft), rect.height()), t.name, o,
                           theme.isDark);
    p->fillRect(QRect(textLeft, rect.bottom(), rect.right() - textLeft, 1), theme.dividerColor);
    p->restore();
}
