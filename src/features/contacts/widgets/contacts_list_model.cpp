#include "features/contacts/widgets/contacts_list_model.h"

#include "core/common/json_read.h"
#include "core/common/keyed_diff.h"

#include <QHash>

#include <algorithm>
#include <climits>

namespace contact_rows {

namespace {

bool isHttp(const QString &text)
{
    return text.startsWith(QLatin1String("http"));
}

QString counterText(int count, std::optional<int> limit)
{
    if (limit && *limit >= 1)
        return QStringLiteral("%1/%2").arg(count).arg(*limit);
    return count >= 1 ? QString::number(count) : QString();
}

ContactRow header(QString section, QString key, QString title, int count, std::optional<int> limit, bool expanded)
{
    ContactRow r;
    r.kind = ContactRow::Kind::header;
    r.section = std::move(section);
    r.key = std::move(key);
    r.title = std::move(title);
    r.counter = counterText(count, limit);
    r.expanded = expanded;
    return r;
}

ContactRow personOf(const FriendEntity &f, const QString &section)
{
    ContactRow r;
    r.kind = ContactRow::Kind::person;
    // The default group holds most rows: its keys are the bare ids, so building them costs nothing.
    r.key = section == QLatin1String("default") ? f.friendId : section + QLatin1Char(':') + f.friendId;
    r.section = section;
    r.id = f.friendId;
    r.selectionKey = f.friendId;
    r.title = friendName(f);
    r.beautifulMark = f.beautifulMark;
    r.avatarUrl = isHttp(f.headImage) ? f.headImage : QString();
    r.vipLevel = int(std::clamp<qint64>(f.vipStatus, 0, 3));
    r.isLiang = f.isBfType == 1;
    r.isOfficial = f.friendId == kOfficialId;
    r.online = f.online;
    r.busy = f.isBusy;
    return r;
}

ContactRow personOf(const BlacklistEntity &b)
{
    ContactRow r;
    r.kind = ContactRow::Kind::person;
    r.key = QStringLiteral("blacklist:") + b.targetUserId;
    r.section = QStringLiteral("blacklist");
    r.id = b.targetUserId;
    r.selectionKey = b.targetUserId;
    r.title = blacklistName(b);
    r.beautifulMark = b.beautifulMark;
    r.avatarUrl = isHttp(b.headImageThumb) ? b.headImageThumb : QString();
    r.vipLevel = int(std::clamp<qint64>(b.vipStatus, 0, 3));
    r.isLiang = b.isBfType == 1;
    r.isOfficial = b.targetUserId == kOfficialId;
    r.blocked = true;
    return r;
}

ContactRow groupOf(const GroupSummaryEntity &g)
{
    ContactRow r;
    r.kind = ContactRow::Kind::group;
    r.key = QStringLiteral("group_") + g.groupId;
    r.id = g.groupId;
    r.selectionKey = QStringLiteral("group_") + g.groupId;
    r.title = groupName(g);
    r.beautifulMark = g.beautifulMark;
    r.avatarUrl = isHttp(g.headImageThumb) ? g.headImageThumb : isHttp(g.headImage) ? g.headImage : QString();
    r.vipLevel = int(std::clamp<qint64>(g.groupLevel, 0, 3));
    r.isLiang = g.isBfType == 1;
    return r;
}

} // namespace

QString friendName(const FriendEntity &f)
{
    if (f.remarkNickName && !f.remarkNickName->isEmpty())
        return *f.remarkNickName;
    return f.showNickName.isEmpty() ? f.nickname : f.showNickName;
}

QString blacklistName(const BlacklistEntity &b)
{
    if (!b.nickname.isEmpty())
        return b.nickname;
    if (b.beautifulMark && !b.beautifulMark->isEmpty() && *b.beautifulMark != QLatin1String("0"))
        return *b.beautifulMark;
    return b.targetUserId;
}

QString groupName(const GroupSummaryEntity &g)
{
    if (g.remarkGroupName && !g.remarkGroupName->isEmpty())
        return *g.remarkGroupName;
    return g.showGroupName.isEmpty() ? g.name : g.showGroupName;
}

QString idLine(const OptText &beautifulMark, const QString &id)
{
    if (beautifulMark && !beautifulMark->isEmpty() && *beautifulMark != QLatin1String("0"))
        return QStringLiteral("ID: ") + *beautifulMark;
    return QStringLiteral("ID: ") + id;
}

QString idLineOf(const ContactRow &row)
{
    if (row.kind != ContactRow::Kind::group)
        return idLine(row.beautifulMark, row.id);
    QString plain = row.id;
    plain.remove(QStringLiteral("group_"));
    return idLine(row.beautifulMark, plain);
}

std::optional<int> profileLimit(const std::optional<QJsonObject> &profile, std::initializer_list<const char *> keys)
{
    if (!profile)
        return std::nullopt;
    const QJsonValue v = json::firstPresent(*profile, keys);
    if (!json::isPresent(v))
        return std::nullopt;
    const std::optional<qint64> n = json::parseInt(json::text(v));
    if (!n || *n < INT_MIN || *n > INT_MAX)
        return std::nullopt;
    return int(*n);
}

QList<ContactRow> friendRows(const FriendsInput &in)
{
    QSet<qint64> groupIds;
    for (const FriendGroupEntity &g : in.groups)
        groupIds.insert(g.groupId);
    QSet<QString> blocked;
    for (const BlacklistEntity &b : in.blacklist)
        blocked.insert(b.targetUserId);

    // One pass places every friend in its sections.
    QList<const FriendEntity *> special;
    QList<const FriendEntity *> inDefault;
    QHash<qint64, QList<const FriendEntity *>> byGroup;
    for (const FriendEntity &f : in.friends) {
        if (f.deleted || f.friendId == in.me || blocked.contains(f.friendId))
            continue;
        if (f.isSpecialCare)
            special << &f;
        const qint64 group = f.groupId.value_or(0);
        if (group != 0 && groupIds.contains(group))
            byGroup[group] << &f;
        else if (!f.isSpecialCare)
            inDefault << &f;
    }

    const std::optional<int> limit = profileLimit(in.profile, {"friendLimit", "friendCountLimit"});
    const qint64 total = std::max<qint64>(inDefault.size(), in.defaultCount.value_or(inDefault.size()));

    QList<ContactRow> rows;
    rows.reserve(in.friends.size() + in.blacklist.size() + int(in.groups.size()) + 4);
    rows << header(QStringLiteral("special"), QStringLiteral("h:special"), QStringLiteral("特别关心"),
                   int(special.size()), std::nullopt, in.specialCareExpanded);
    if (in.specialCareExpanded) {
        for (const FriendEntity *f : std::as_const(special))
            rows << personOf(*f, QStringLiteral("special"));
    }
    for (const FriendGroupEntity &g : in.groups) {
        const QList<const FriendEntity *> members = byGroup.value(g.groupId);
        const bool open = in.expandedFriendGroupIds.contains(g.groupId);
        ContactRow h = header(QStringLiteral("friendGroup"), QStringLiteral("h:group:%1").arg(g.groupId), g.groupName,
                              int(members.size()), std::nullopt, open);
        h.friendGroupId = g.groupId;
        rows << h;
        if (open) {
            const QString section = QStringLiteral("group%1").arg(g.groupId);
            for (const FriendEntity *f : members)
                rows << personOf(*f, section);
        }
    }
    rows << header(QStringLiteral("default"), QStringLiteral("h:default"), QStringLiteral("我的好友"), int(total), limit,
                   in.myFriendsExpanded);
    if (in.myFriendsExpanded) {
        for (const FriendEntity *f : std::as_const(inDefault))
            rows << personOf(*f, QStringLiteral("default"));
        if (inDefault.size() < total) {
            ContactRow more;
            more.kind = ContactRow::Kind::loadMore;
            more.key = QStringLiteral("loadMore");
            more.title = QStringLiteral("点击加载更多好友");
            rows << more;
        }
    }
    rows << header(QStringLiteral("blacklist"), QStringLiteral("h:blacklist"), QStringLiteral("黑名单"),
                   int(in.blacklist.size()), std::nullopt, in.blacklistExpanded);
    if (in.blacklistExpanded) {
        for (const BlacklistEntity &b : in.blacklist)
            rows << personOf(b);
    }
    return rows;
}

QList<ContactRow> groupRows(const GroupsInput &in)
{
    QList<const GroupSummaryEntity *> created;
    QList<const GroupSummaryEntity *> joined;
    for (const GroupSummaryEntity &g : in.groups) {
        if (g.quit)
            continue;
        (g.ownerId == in.me && !in.me.isEmpty() ? created : joined) << &g;
    }
    if (created.isEmpty() && joined.isEmpty())
        return {};
    QList<ContactRow> rows;
    rows << header(QStringLiteral("created"), QStringLiteral("h:created"), QStringLiteral("我创建的群"),
                   int(created.size()), kCreatedGroupsLimit, in.createdExpanded);
    if (in.createdExpanded) {
        for (const GroupSummaryEntity *g : std::as_const(created))
            rows << groupOf(*g);
    }
    rows << header(QStringLiteral("joined"), QStringLiteral("h:joined"), QStringLiteral("我加入的群"),
                   int(joined.size()), std::nullopt, in.joinedExpanded);
    if (in.joinedExpanded) {
        for (const GroupSummaryEntity *g : std::as_const(joined))
            rows << groupOf(*g);
    }
    return rows;
}

} // namespace contact_rows

ContactsListModel::ContactsListModel(QObject *parent)
    : KeyedListModel(parent)
{
}

int ContactsListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ContactsListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const ContactRow &r = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.title;
    case KeyRole:
        return r.key;
    case KindRole:
        return int(r.kind);
    case SelectedRole:
        return isSelected(index.row());
    default:
        return {};
    }
}

bool ContactsListModel::isSelected(int row) const
{
    const ContactRow &r = _rows.at(row);
    return _selected && !r.selectionKey.isEmpty() && r.selectionKey == *_selected;
}

int ContactsListModel::rowOf(const QString &key) const
{
    return int(_keys.indexOf(key));
}

void ContactsListModel::setRows(QList<ContactRow> rows)
{
    QList<QString> keys;
    keys.reserve(rows.size());
    for (const ContactRow &r : rows)
        keys << r.key;
    // From nothing there is no place to keep: one reset costs the view less than inserting thousands of rows.
    const std::optional<QList<KeyedStep>> steps = _rows.isEmpty()
        ? std::nullopt
        : keyedDiff(_keys, keys, [&](int from, int to) { return !(_rows.at(from) == rows.at(to)); });
    if (!steps) {
        beginResetModel();
        _rows = std::move(rows);
        _keys = std::move(keys);
        endResetModel();
        return;
    }
    applyKeyedSteps(
        *steps,
        [&](int row, int to) {
            _rows.insert(row, rows.at(to));
            _keys.insert(row, keys.at(to));
        },
        _rows, _keys);
    _rows = std::move(rows);
    _keys = std::move(keys);
    for (const KeyedStep &step : *steps) {
        if (step.kind == KeyedStep::Kind::change)
            emit dataChanged(index(step.row), index(step.row + step.count - 1));
    }
}

void ContactsListModel::setSelectedId(std::optional<QString> id)
{
    if (_selected == id)
        return;
    _selected = std::move(id);
    if (!_rows.isEmpty())
        emit dataChanged(index(0), index(int(_rows.size()) - 1), {SelectedRole});
}
