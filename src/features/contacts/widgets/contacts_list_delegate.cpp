/*
 * Draws one row of a contacts list per paint call, from the ContactRow that ContactsListModel
 * derives for the index. The row's kind picks the layout: headers and the load-more row are
 * finished early, while people and groups share the avatar, name and ID line. Pictures and avatar
 * frames may arrive later, so paint draws what is at hand, and _repaintRows asks for another paint
 * when something comes in. That needs a view: paint remembers the one it draws for. Frame lookups
 * also need setAccountId to have been called first.
 */
#include "features/contacts/widgets/contacts_list_delegate.h"

#include "core/common/async.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/contacts/widgets/contacts_list_model.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/contact_tile.h"
#include "shared/widgets/list_row_painting.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/vip_name_text.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPainter>
#include <QPainterPath>

namespace {

using list_row_painting::pixelFont;
using list_row_painting::withAlpha;

QColor statusColor(const ContactRow &row)
{
    // Blocking hides presence: both flags go in as false, so a blocked user gets the same colour
    // as someone offline.
    return list_row_painting::presenceColor(!row.blocked && row.busy, !row.blocked && row.online);
}

} // namespace

// The same on every run and every machine.
ContactsListDelegate::ContactsListDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , _pictures(this, [this](const QString &) {
        // The address that arrived is not compared with the rows. Any row with an avatar address
        // qualifies, and one whose picture is still missing simply asks for it again.
        _repaintRows([](const ContactRow &row) { return !row.avatarUrl.isEmpty(); });
    })
{
}

// The view does not take ownership of the delegate, so the caller must keep it alive for as long
// as the view uses it.
void ContactsListDelegate::setUpView(QListView *view, ContactsListDelegate *delegate)
{
    view->setItemDelegate(delegate);
    // Holds because sizeHint gives the same height for each row kind; a kind with its own height
    // would be misplaced.
    view->setUniformItemSizes(true);
    // The highlight comes from the model's selected id, not from Qt's selection, so the view must
    // not keep a second one.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QSize ContactsListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

// Called from paint, so it must not wait: it answers from the cache or returns nothing while a
// lookup runs. The cached text may be empty, which means there is no frame to draw.
std::optional<QString> ContactsListDelegate::frameFor(const QString &userId) const
{
    if (const std::optional<QString> cached = UserAvatarFrameHelper::getAccessory(userId))
        return cached;
    // With no account set, the id is not marked as pending, so a paint after setAccountId can
    // still start its lookup.
    if (userId.isEmpty() || _accountId.isEmpty() || _framePending.contains(userId))
        return std::nullopt;
    // Marked before the lookup starts, because paints repeat often and each would otherwise start
    // another one for the same id.
    _framePending.insert(userId);
    auto *self = const_cast<ContactsListDelegate *>(this);
    // The coroutine outlives this call and the lambda object itself, so it captures nothing and
    // takes its values as parameters, which are copied into the coroutine's own frame.
    runDetached(
        [](QPointer<ContactsListDelegate> self, QString id, QCoro::Task<std::optional<QString>> task) -> QCoro::Task<> {
            const std::optional<QString> frame = co_await std::move(task);
            // The delegate may have been destroyed during the wait; the QPointer is then null and
            // nothing may be touched.
            if (!self)
                co_return;
            // Pending stays set: the helper's cache answers from now on, found or not.
            if (frame)
                self->_repaintRows([&id](const ContactRow &row) { return row.id == id; });
        }(QPointer<ContactsListDelegate>(self), userId, UserAvatarFrameHelper::fetchAndCacheAccessory(_accountId, userId)),
        QStringLiteral("ContactsListDelegate.frame"));
    return std::nullopt;
}

void ContactsListDelegate::_repaintRows(const std::function<bool(const ContactRow &)> &shows)
{
    // Before the first paint no view is remembered, so a parent that is a view stands in for it.
    // Without either, or with another kind of model, there is nothing to repaint.
    QAbstractItemView *view = _view ? _view.data() : qobject_cast<QAbstractItemView *>(parent());
    const auto *model = view ? qobject_cast<const ContactsListModel *>(view->model()) : nullptr;
    if (!model)
        return;
    list_row_painting::repaintRowsInView(view, [&](int i) { return shows(model->rowAt(i)); });
}

void ContactsListDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The index must come straight from a ContactsListModel; behind a proxy model the cast fails
    // and the row stays unpainted.
    const auto *model = qobject_cast<const ContactsListModel *>(index.model());
    if (!model)
        return;
    if (!_view)
        _view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    // The first read of a row derives it, so rows that are never painted cost little. The
    // reference holds as long as the model's rows are not replaced.
    const ContactRow &row = model->rowAt(index.row());
    const bool dark = isDarkMode(option.widget);
    const AppThemeExtension &ext = themeExt(option.widget);
    const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
    const QRect rect = option.rect;

    // Each way out below has to restore the painter, as the view goes on to draw the next row with
    // it.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (row.kind == ContactRow::Kind::header) {
        const QRectF arrow(rect.left() + kInset - 4, rect.center().y() - 9, 18, 18);
        AppIcon::paint(*p, row.expanded ? QStringLiteral("keyboard_arrow_down") : QStringLiteral("keyboard_arrow_right"),
                       arrow, withAlpha(ext.subTextColor, 0.7));
        const QFont titleFont = pixelFont(option.font, 14, QFont::DemiBold);
        const QFont countFont = pixelFont(option.font, 12);
        // The counter is measured first so that the title is cut before reaching it. In a row 300
        // wide with a counter of 20, the title gets 300 - 32 - 28 - 20 = 220 pixels from x 36, and
        // the counter starts at 263.
        const int countWidth = QFontMetrics(countFont).horizontalAdvance(row.counter);
        p->setFont(titleFont);
        p->setPen(theme.largeBodyColor);
        const QRect titleBox(rect.left() + kInset + 20, rect.top(), rect.width() - kInset * 2 - 28 - countWidth,
                             rect.height());
        p->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetrics(titleFont).elidedText(row.title, Qt::ElideRight, titleBox.width()));
        p->setFont(countFont);
        p->setPen(withAlpha(ext.subTextColor, 0.6));
        p->drawText(QRect(rect.right() - kInset - countWidth, rect.top(), countWidth, rect.height()),
                    Qt::AlignRight | Qt::AlignVCenter, row.counter);
        p->restore();
        return;
    }
    if (row.kind == ContactRow::Kind::loadMore) {
        const QFont font = pixelFont(option.font, 13);
        p->setFont(font);
        p->setPen(ext.primaryColor);
        const int w = QFontMetrics(font).horizontalAdvance(row.title);
        // Text and arrow are centred as one block: the extra 20 is a gap of 2 plus the 18 pixel
        // icon.
        const int left = rect.center().x() - (w + 20) / 2;
        p->drawText(QRect(left, rect.top(), w, rect.height()), Qt::AlignCenter, row.title);
        AppIcon::paint(*p, QStringLiteral("keyboard_arrow_down"), QRectF(left + w + 2, rect.center().y() - 9, 18, 18),
                       ext.primaryColor);
        p->restore();
        return;
    }

    const bool selected = _desktop && model->isSelected(index.row());
    if (selected)
        list_row_painting::paintSelected(*p, rect, dark, ext.primaryColor);
    const bool group = row.kind == ContactRow::Kind::group;
    const QRect avatar(rect.left() + kInset, rect.top() + (rect.height() - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
    QPainterPath clip;
    clip.addRoundedRect(avatar, kAvatarSize * 0.2, kAvatarSize * 0.2);
    // A second save keeps the rounded clip to the picture alone. The frame and the presence dot
    // reach beyond the avatar and would be cut off by it.
    p->save();
    p->setClipPath(clip);
    const std::optional<QImage> picture =
        row.avatarUrl.isEmpty() ? std::nullopt : _pictures.network(row.avatarUrl, OrvaneAvatar::decodeSizeFor(kAvatarSize));
    // A missing address, a picture not yet loaded and a null image all end in the drawing seeded
    // from the id.
    if (picture && !picture->isNull())
        list_row_painting::paintCover(*p, avatar, *picture);
    else
        list_row_painting::paintSeeded(*p, avatar, row.id, group);
    p->restore();
    if (!group) {
        if (const std::optional<QString> frame = frameFor(row.id); frame && !frame->isEmpty()) {
            if (const std::optional<QImage> image = _pictures.networkOrBundled(*frame, OrvaneAvatar::frameDecodeSize()))
                OrvaneAvatar::paintFrame(*p, avatar, *image);
        }
        if (!row.blocked) {
            // The outline separates the dot from the picture beneath it, so its colour changes
            // with the theme.
            p->setPen(QPen(dark ? QColor(0x17, 0x18, 0x22) : QColor(Qt::white), 2));
            p->setBrush(statusColor(row));
            p->drawEllipse(QRectF(avatar.right() - 9, avatar.bottom() - 9, 11, 11));
        }
    }

    // QRect::right() is the last pixel inside, hence the 1: an avatar from 16 to 55 puts the text
    // at 68, 12 pixels past its edge.
    const int left = avatar.right() + 1 + 12;
    const int width = qMax(0, rect.right() - kInset - left);
    VipNameText::Options name;
    name.vipLevel = row.vipLevel;
    name.isLiang = row.isLiang;
    name.isOfficial = row.isOfficial;
    name.showBadges = true;
    name.font = pixelFont(option.font, 15, QFont::DemiBold);
    name.baseColor = theme.largeBodyColor;
    VipNameText::paintName(p, QRect(left, rect.top() + 8, width, 22), row.title, name, dark);

    const QFont small = pixelFont(option.font, 12);
    p->setFont(small);
    int x = left;
    const QRect line(left, rect.top() + 33, width, 16);
    if (!group) {
        p->setPen(Qt::NoPen);
        p->setBrush(statusColor(row));
        p->drawEllipse(QRectF(x, line.center().y() - 3, 6, 6));
        // x moves along the line: 6 pixels of dot and 4 of gap here, then the status word. A group
        // skips both, so its ID starts at the left edge.
        x += 10;
        const QString status = ContactTile::statusWord(row.blocked, row.busy, row.online) + QStringLiteral(" | ");
        p->setPen(statusColor(row));
        p->drawText(QRect(x, line.top(), line.right() - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter, status);
        x += QFontMetrics(small).horizontalAdvance(status);
    }
    p->setPen(withAlpha(ext.subTextColor, 0.6));
    // The ID takes what the status leaves over. The width is held at 0 or more because a narrow
    // row may leave nothing.
    p->drawText(QRect(x, line.top(), qMax(0, line.right() - x), line.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetrics(small).elidedText(contact_rows::idLineOf(row), Qt::ElideRight, qMax(0, line.right() - x)));
    p->restore();
}
