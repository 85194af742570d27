/*
 * Shows a group's owner and managers as one flat list and paints its rows. GroupAdminsModel::split
 * picks these people out of the member maps, setAdmins turns them into rows, and the delegate
 * chooses height and drawing by each row's kind. Titles, the empty notice and the add entry are
 * rows too, so a row number says nothing about a manager's position; kindAt and rowOf translate
 * between the two. The delegate's picture callback repaints the viewport, and that paint asks for
 * the picture again.
 */
#include "features/group/widgets/group_admins_list.h"

#include "core/common/json_read.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/group/models/group_member_rows.h"
#include "shared/widgets/avatar_widget.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

using list_row_painting::pixelFont;
using list_row_painting::withAlpha;

namespace {

constexpr int kTitleHeight = 40;
constexpr int kMemberHeight = 64;
constexpr int kEmptyHeight = 52;
constexpr int kAddHeight = 64;

// The order of the keys is their priority. A key that is present but empty falls through to the
// next one, and the result is empty when none has text.
QString firstText(const QJsonObject &row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString v = json::text(row.value(QLatin1String(key)));
        if (!v.isEmpty())
            return v;
    }
    return {};
}

} // namespace

// The owner test comes first, so an owner who also carries the manager flag is not listed twice.
// With an empty ownerId nobody becomes owner and the flag alone decides. Members who are neither
// are left out.
GroupAdminsModel::Split GroupAdminsModel::split(const QList<QJsonObject> &members, const QString &ownerId)
{
    Split out;
    for (const QJsonObject &m : members) {
        if (!ownerId.isEmpty() && GroupMemberRows::idOf(m) == ownerId)
            out.owner = m;
        else if (GroupMemberRows::flag(m.value(QLatin1String("isManager"))))
            out.managers << m;
    }
    return out;
}

QString GroupAdminsModel::getMemberName(const std::optional<QJsonObject> &member, const QString &fallback)
{
    if (!member)
        return fallback;
    // The remark wins and userName comes last: an empty "remarkNickName" beside a "nickname" of
    // "Ann" gives "Ann".
    const QString name = firstText(*member, {"remarkNickName", "showNickName", "nickname", "nickName", "userName"});
    return name.isEmpty() ? fallback : name;
}

int GroupAdminsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant GroupAdminsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Row &r = _rows.at(index.row());
    if (role == KindRole)
        return int(r.kind);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return r.text;
    return {};
}

// Rebuilds the rows in display order: owner title, owner, managers title, the managers or the
// empty notice, then the add entry. Two managers give 3 + 2 + 1 = 6 rows, none gives 3 + 1 + 1 =
// 5.
void GroupAdminsModel::setAdmins(std::optional<QJsonObject> owner, QList<QJsonObject> managers)
{
    const auto memberRow = [](Kind kind, const std::optional<QJsonObject> &m, const QString &fallback) {
        Row r{kind, getMemberName(m, fallback)};
        // Without a member the row still appears, with the fallback text and no id or avatar.
        if (m) {
            r.memberId = GroupMemberRows::idOf(*m);
            r.avatar = firstText(*m, {"headImage", "avatar", "headImageThumb"});
        }
        return r;
    };
    QList<Row> next;
    next << Row{Kind::ownerTitle, QStringLiteral("群主")} << memberRow(Kind::owner, owner, QStringLiteral("群主"))
         << Row{Kind::managersTitle, QStringLiteral("管理员 (%1)").arg(managers.size())};
    for (const QJsonObject &m : std::as_const(managers))
        next << memberRow(Kind::manager, m, QStringLiteral("管理员"));
    if (managers.isEmpty())
        next << Row{Kind::noManagers, QStringLiteral("暂无管理员")};
    next << Row{Kind::addManagers, QStringLiteral("添加管理员")};
    // The owner's row stays one row whoever the owner is; a manager is known by id.
    replaceRows(_rows, std::move(next), [](const Row &r) {
        // A manager with id 42 gets the key "m:42", the other rows the number of their kind. The
        // prefix keeps a manager's id from being equal to such a number.
        return r.kind == Kind::manager ? QStringLiteral("m:") + r.memberId : QString::number(int(r.kind));
    });
}

GroupAdminsModel::Kind GroupAdminsModel::kindAt(int row) const
{
    // The row must exist; unlike data, this does not check the range.
    return _rows.at(row).kind;
}

// Gives the first row of the kind, so for managers the topmost one, and -1 when there is none, as
// for noManagers while the group has managers.
int GroupAdminsModel::rowOf(Kind kind) const
{
    for (int i = 0; i < _rows.size(); ++i)
        if (_rows.at(i).kind == kind)
            return i;
    return -1;
}

GroupAdminsDelegate::GroupAdminsDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , _pictures(this, [this](const QString &) {
        // _view is set by paint, so before the first paint there is nothing to refresh.
        if (_view)
            _view->viewport()->update();
    })
{
}

QRect GroupAdminsDelegate::removeRect(const QRect &row)
{
    // QRect::right() is the last pixel inside, hence the + 1. In a row from 0 with width 400 it is
    // 399, so the box starts at 344 - kInset and its 56 pixels end at 399 - kInset. paint draws
    // the label in this same box.
    return {row.right() - kInset - 56 + 1, row.center().y() - 16, 56, 32};
}

QSize GroupAdminsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    int height = kMemberHeight;
    // There is no default label, so a compiler can warn when a new kind is given no height here.
    switch (GroupAdminsModel::Kind(index.data(GroupAdminsModel::KindRole).toInt())) {
    case GroupAdminsModel::Kind::ownerTitle:
    case GroupAdminsModel::Kind::managersTitle:
        height = kTitleHeight;
        break;
    case GroupAdminsModel::Kind::noManagers:
        height = kEmptyHeight;
        break;
    case GroupAdminsModel::Kind::addManagers:
        height = kAddHeight;
        break;
    case GroupAdminsModel::Kind::owner:
    case GroupAdminsModel::Kind::manager:
        break;
    }
    return {option.rect.width(), height};
}

void GroupAdminsDelegate::paintAvatar(QPainter *p, const QRect &box, const QString &image, const QColor &tint) const
{
    // Only http(s) addresses load; anything else, and a failed load, shows the person placeholder.
    const std::optional<QImage> picture = _pictures.network(image, OrvaneAvatar::decodeSizeFor(box.width()));
    QPainterPath clip;
    clip.addEllipse(box);
    // The round clip lasts until restore; without the pair it would also cut off the name drawn
    // afterwards.
    p->save();
    p->setClipPath(clip);
    if (picture && !picture->isNull()) {
        list_row_painting::paintCover(*p, box, *picture);
    } else {
        p->fillRect(box, withAlpha(tint, 0.15));
        AppIcon::paint(*p, QStringLiteral("person"), QRectF(box).adjusted(10, 10, -10, -10), tint);
    }
    p->restore();
}

void GroupAdminsDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Kind and avatar are read from the model itself, so the view has to use GroupAdminsModel
    // directly. With a proxy model in between the cast gives null and nothing is painted.
    const auto *model = qobject_cast<const GroupAdminsModel *>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    // Remembers the view for the picture callback, which gets no widget of its own. option.widget
    // is const, while updating the viewport is not, hence the const_cast.
    if (!_view)
        _view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    const AppTheme &theme = isDarkMode(option.widget) ? AppThemes::darkTheme() : AppThemes::lightTheme();
    const QRect rect = option.rect;
    const GroupAdminsModel::Kind kind = model->kindAt(index.row());
    const QString text = index.data(Qt::DisplayRole).toString();

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case GroupAdminsModel::Kind::ownerTitle:
    case GroupAdminsModel::Kind::managersTitle:
        p->setPen(theme.ext.subTextColor);
        p->setFont(pixelFont(option.font, 13, QFont::Medium));
        p->drawText(rect.adjusted(kInset + 4, 12, -kInset, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    text);
        break;
    case GroupAdminsModel::Kind::noManagers:
        p->setPen(theme.ext.subTextColor);
        p->setFont(pixelFont(option.font, 14));
        p->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
        break;
    case GroupAdminsModel::Kind::owner:
    case GroupAdminsModel::Kind::manager: {
        const QRect avatar(rect.left() + kInset, rect.top() + (rect.height() - kAvatarSize) / 2, kAvatarSize,
                           kAvatarSize);
        paintAvatar(p, avatar, model->rowAt(index.row()).avatar, theme.ext.primaryColor);
        // The + 1 steps past the avatar's last pixel, then 12 pixels stay free before the name.
        const int left = avatar.right() + 1 + 12;
        int right = rect.right() - kInset;
        if (kind == GroupAdminsModel::Kind::manager) {
            const QRect remove = removeRect(rect);
            p->setPen(theme.dangerColor);
            p->setFont(pixelFont(option.font, 14, QFont::Medium));
            p->drawText(remove, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("移除"));
            // The name box ends 8 pixels before the remove label, and a longer name is elided
            // there. The owner's row has no label, so its name may run up to the inset.
            right = remove.left() - 8;
        }
        p->setPen(theme.largeBodyColor);
        const QFont font = pixelFont(option.font, 15, QFont::Medium);
        p->setFont(font);
        // In a very narrow row right can lie before left; the box then gets width 0 instead of a
        // negative one.
        const QRect nameBox(left, rect.top(), qMax(0, right - left), rect.height());
        p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetrics(font).elidedText(text, Qt::ElideRight, nameBox.width()));
        // The divider starts under the name, not the avatar, and takes the row's last pixel line.
        p->fillRect(QRect(left, rect.bottom(), rect.right() - left, 1), theme.dividerColor);
        break;
    }
    case GroupAdminsModel::Kind::addManagers: {
        const QRect circle(rect.left() + kInset, rect.top() + (rect.height() - kAvatarSize) / 2, kAvatarSize,
                           kAvatarSize);
        // The circle is filled without an outline, so the pen has to be set again before the text.
        p->setPen(Qt::NoPen);
        p->setBrush(withAlpha(theme.ext.primaryColor, 0.12));
        p->drawEllipse(circle);
        AppIcon::paint(*p, QStringLiteral("add"), QRectF(circle).adjusted(10, 10, -10, -10), theme.ext.primaryColor);
        p->setPen(theme.ext.primaryColor);
        p->setFont(pixelFont(option.font, 15, QFont::Medium));
        // The box starts at circle.right() + 13, and this width puts its last pixel at
        // rect.right() - kInset, the same right edge as the owner's name.
        p->drawText(QRect(circle.right() + 1 + 12, rect.top(), rect.right() - kInset - circle.right() - 12,
                          rect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        break;
    }
    }
    p->restore();
}
