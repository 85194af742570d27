/*
 * Turns member maps into typed rows, narrows them by the search text and paints the ones that are
 * shown. The model keeps the full list beside the shown one. setMembers rebuilds the full list and
 * setSearch replaces only the text; both end in refilter, which passes the new shown rows to
 * replaceRows. The delegate reads rows straight from the model, since data() gives out just the
 * name.
 */
#include "features/group/widgets/group_members_list.h"

#include "core/common/json_read.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/group/models/group_member_rows.h"

#include <QAbstractItemView>
#include <QPainter>

namespace {

void badge(QPainter *p, const QRect &r, const QBrush &fill, const QString &label, const QFont &base)
{
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(r, 4, 4);
    p->setPen(Qt::white);
    p->setFont(list_row_painting::pixelFont(base, 11, QFont::Bold));
    p->drawText(r, Qt::AlignCenter, label);
}

QLinearGradient ownerGradient(const QRectF &r)
{
    // The end points are in painter coordinates, so the gradient must be built for the very
    // rectangle it fills; elsewhere the fill would be mostly one end colour.
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor(0x34, 0xC7, 0x59));
    g.setColorAt(0.5, QColor(0x32, 0xD2, 0xE0));
    g.setColorAt(1, QColor(0x3B, 0x82, 0xF6));
    return g;
}

} // namespace

int GroupMembersModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_shown.size());
}

QVariant GroupMembersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _shown.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return _shown.at(index.row()).member.name;
    return {};
}

QString GroupMembersModel::nameOf(const QJsonObject &member)
{
    for (const char *key : {"remarkNickName", "showNickName"}) {
        const QString v = json::text(member.value(QLatin1String(key)));
        if (!v.isEmpty())
            return v;
    }
    return QStringLiteral("成员");
}

void GroupMembersModel::setMembers(const QList<QJsonObject> &members, const QString &ownerId, bool canEdit)
{
    _all.clear();
    _all.reserve(members.size());
    for (const QJsonObject &m : members) {
        // Both raw names are kept beside the displayed one, so a search for the nickname still
        // finds a member shown under a remark. The fallback name is not searched.
        Row r{GroupMemberPainter::rowOf(m, nameOf(m)), json::text(m.value(QLatin1String("remarkNickName"))),
              json::text(m.value(QLatin1String("showNickName")))};
        // Without the check for an empty ownerId, a member with an empty id would become the
        // owner.
        r.owner = !ownerId.isEmpty() && r.member.id == ownerId;
        r.manager = !r.owner && GroupMemberRows::flag(m.value(QLatin1String("isManager")));
        _all << r;
    }
    // Row does not hold canEdit, so comparing rows cannot reveal that it changed; the difference
    // must be taken before _canEdit is overwritten.
    const bool editChanged = canEdit != _canEdit;
    _canEdit = canEdit;
    refilter(editChanged);
}

void GroupMembersModel::setSearch(const QString &search)
{
    if (search == _search)
        return;
    _search = search;
    refilter(false);
}

void GroupMembersModel::refilter(bool editChanged)
{
    QList<Row> shown;
    for (const Row &r : std::as_const(_all)) {
        if (_search.isEmpty() || r.remark.toLower().contains(_search) || r.nickName.toLower().contains(_search))
            shown << r;
    }
    // The edit pen is on every row or on none.
    replaceRows(_shown, std::move(shown), [](const Row &r) { return r.member.id; },
                [editChanged](const Row &a, const Row &b) { return editChanged || !(a == b); });
}

GroupMembersDelegate::GroupMembersDelegate(QString me, QObject *parent)
    : QStyledItemDelegate(parent)
    , _painter(this, std::move(me), [this](const QString &) {
        // _view is null until the first paint, and again once the view is destroyed.
        if (_view)
            _view->viewport()->update();
    })
{
}

QRect GroupMembersDelegate::editRect(const QRect &row)
{
    // QRect::right() is the last pixel inside, hence the + 1. For a row 400 wide at x 0 the pen
    // starts at 399 - 16 - 32 + 1 = 352 and ends at 383, which leaves 16 pixels free.
    return {row.right() - kInset - 32 + 1, row.center().y() - 16, 32, 32};
}

QSize GroupMembersDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

void GroupMembersDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const GroupMembersModel *>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    if (!_view)
        _view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    const GroupMembersModel::Row &row = model->rowAt(index.row());
    const AppTheme &theme = isDarkMode(option.widget) ? AppThemes::darkTheme() : AppThemes::lightTheme();
    const QRect rect = option.rect;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect avatar(rect.left() + kInset, rect.top() + (rect.height() - kAvatarSize) / 2, kAvatarSize,
                       kAvatarSize);
    _painter.paintAvatar(p, avatar, row.member, option);

    int right = rect.right() - kInset;
    if (model->canEdit()) {
        const QRect pen = editRect(rect);
        const QPixmap icon = AppIcon::pixmap(QStringLiteral("edit"), 18, list_row_painting::withAlpha(theme.ext.subTextColor, 0.8));
        p->drawPixmap(pen.center() - QPoint(9, 9), icon);
        right = pen.left() - 8;
    }
    const int left = avatar.right() + 1 + 12;
    const bool owner = row.owner;
    const bool manager = row.manager;
    // The badge's room is taken off before the name is painted, so a long name cannot push it out.
    // For an owner in an editable row 400 wide, the pen leaves right at 344, the name ends by 344
    // - 36 - 8 = 300, and the badge follows the width actually used.
    const int badgeWidth = owner || manager ? (owner ? 36 : 48) : 0;
    const int nameRight = badgeWidth ? right - badgeWidth - 8 : right;
    const int used = GroupMemberPainter::paintName(p, QRect(left, rect.top(), qMax(0, nameRight - left), rect.height()),
                                                   row.member, option, true);
    if (badgeWidth) {
        const QRect b(left + used + 8, rect.center().y() - 9, badgeWidth, 18);
        if (owner)
            badge(p, b, ownerGradient(b), QStringLiteral("群主"), option.font);
        else
            badge(p, b, QColor(0x32, 0xD2, 0xE0), QStringLiteral("管理员"), option.font);
    }
    p->fillRect(QRect(left, rect.bottom(), rect.right() - left, 1), theme.dividerColor);
    p->restore();
}
