/*
 * Lays out friends, the blacklist and groups as one flat list of rows and keeps a Qt view in step
 * with it. Work is split in two: friendSlots and groupSlots place light slots that point into the
 * input, and derive builds the full ContactRow when rowAt first needs it. The pointers stay good
 * because the model holds the input in _source for as long as its slots refer to it. New input
 * goes through _apply and _applySlots, which compare keys so that the view is told of the
 * differences instead of starting over.
 */
#include "features/contacts/widgets/contacts_list_model.h"

#include "core/common/json_read.h"
#include "core/common/keyed_diff.h"

#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <climits>

namespace contact_rows {

namespace {

// The prefix also covers "https". An address that fails the test becomes empty in the row, which
// the delegate draws as a seeded avatar.
bool isHttp(const QString &text)
{
    return text.startsWith(QLatin1String("http"));
}

// With a limit of 500, a count of 3 gives "3/500" and 0 gives "0/500". Without a limit, or with
// one below 1, 0 gives no text at all.
QString counterText(int count, std::optional<int> limit)
{
    if (limit && *limit >= 1)
        return QStringLiteral("%1/%2").arg(count).arg(*limit);
    return count >= 1 ? QString::number(count) : QString();
}

// Leaves selectionKey unset, so isSelected cannot match a header.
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

// The key built here has to equal the one friendSlot gives the same friend, since the model tracks
// rows by the slot's key.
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
    // Clamped before narrowing: a vipStatus of 7 becomes 3 and -1 becomes 0.
    r.vipLevel = int(std::clamp<qint64>(f.vipStatus, 0, 3));
    r.isLiang = f.isBfType == 1;
    r.isOfficial = f.friendId == kOfficialId;
    r.online = f.online;
    r.busy = f.isBusy;
    return r;
}

// No presence is copied for a blocked user, and blocked tells the delegate to leave out the dot on
// the avatar.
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
    // The prefix keeps group 7 apart from user 7, so selecting one cannot highlight the other.
    r.selectionKey = QStringLiteral("group_") + g.groupId;
    r.title = groupName(g);
    r.beautifulMark = g.beautifulMark;
    // The thumbnail is preferred, then the full picture; if neither is a web address the row has
    // no picture.
    r.avatarUrl = isHttp(g.headImageThumb) ? g.headImageThumb : isHttp(g.headImage) ? g.headImage : QString();
    r.vipLevel = int(std::clamp<qint64>(g.groupLevel, 0, 3));
    r.isLiang = g.isBfType == 1;
    return r;
}

} // namespace

// An empty remark counts as none, so clearing a remark brings back the shown name, and after that
// the nickname.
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
    // A mark of "0" means there is none, here as in idLine, so the user's id is used instead.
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
    // Works on a copy, so the id that seeds the avatar is untouched while the line shows it
    // without the prefix.
    QString plain = row.id;
    plain.remove(QStringLiteral("group_"));
    return idLine(row.beautifulMark, plain);
}

// Returns nothing for a missing profile, a missing value or text that is not an integer, and the
// counter then shows no limit.
std::optional<int> profileLimit(const std::optional<QJsonObject> &profile, std::initializer_list<const char *> keys)
{
    if (!profile)
        return std::nullopt;
    const QJsonValue v = json::firstPresent(*profile, keys);
    if (!json::isPresent(v))
        return std::nullopt;
    const std::optional<qint64> n = json::parseInt(json::text(v));
    // Checked before the cast: 3000000000 does not fit an int and is dropped instead of turning
    // into some other number.
    if (!n || *n < INT_MIN || *n > INT_MAX)
        return std::nullopt;
    return int(*n);
}

namespace {

RowSlot derived(ContactRow row)
{
    RowSlot s;
    // The key must be copied before the next line moves the row away.
    s.key = row.key;
    s.row = std::make_shared<const ContactRow>(std::move(row));
    return s;
}

RowSlot friendSlot(const FriendEntity &f, const QString &section, bool bareKey = false)
{
    RowSlot s;
    // The default group holds most rows: its keys are the bare ids, so building them costs nothing.
    s.key = bareKey ? f.friendId : section + QLatin1Char(':') + f.friendId;
    s.section = section;
    // Stores the address of the caller's entity, not a copy. The input must therefore outlive the
    // slot and must not be changed meanwhile.
    s.friendRow = &f;
    return s;
}

template <typename Rows>
QList<ContactRow> deriveAll(const Rows &placed)
{
    QList<ContactRow> rows;
    rows.reserve(placed.size());
    for (const RowSlot &s : placed)
        rows << derive(s);
    return rows;
}

} // namespace

// Tells whether a row would look the same after an update. Two ready rows are compared directly;
// otherwise the entities behind them are, which spares deriving the new one. Slots of different
// kinds count as different.
bool RowSlot::sameAs(const RowSlot &other) const
{
    if (row && other.row)
        return *row == *other.row;
    // The section is part of the derived row too, so equal friends in different sections are not
    // the same row.
    if (friendRow && other.friendRow)
        return section == other.section && *friendRow == *other.friendRow;
    if (blacklistRow && other.blacklistRow)
        return *blacklistRow == *other.blacklistRow;
    if (groupRow && other.groupRow)
        return *groupRow == *other.groupRow;
    return false;
}

// Does not store its result; rowAt does that. A slot with nothing set gives a default row.
ContactRow derive(const RowSlot &slot)
{
    if (slot.row)
        return *slot.row;
    if (slot.friendRow)
        return personOf(*slot.friendRow, slot.section);
    if (slot.blacklistRow)
        return personOf(*slot.blacklistRow);
    if (slot.groupRow)
        return groupOf(*slot.groupRow);
    return {};
}

QList<ContactRow> friendRows(const FriendsInput &in)
{
    // The slots die here while the input is still alive, and the returned rows hold their own
    // values, so they may outlive it.
    return deriveAll(friendSlots(in));
}

QList<ContactRow> groupRows(const GroupsInput &in)
{
    return deriveAll(groupSlots(in));
}

// The sections come in a fixed order: special care, the user's own groups, the default group, the
// blacklist. Their headers are added even when empty or closed, while members follow just the open
// ones. The result points into the given input.
QList<RowSlot> friendSlots(const FriendsInput &in)
{
    QSet<qint64> groupIds;
    for (const FriendGroupEntity &g : in.groups)
        groupIds.insert(g.groupId);
    // A set makes the test for each friend quick, where searching the whole blacklist per friend
    // would grow with both lists.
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
        // A special-care friend in group 5 appears twice, under special care and under group 5. If
        // group 5 is not among the groups, the friend stays under special care alone, and an
        // ordinary friend falls to the default group.
        if (group != 0 && groupIds.contains(group))
            byGroup[group] << &f;
        else if (!f.isSpecialCare)
            inDefault << &f;
    }

    const std::optional<int> limit = profileLimit(in.profile, {"friendLimit", "friendCountLimit"});
    // The known count may run ahead of the loaded friends or lag behind them, so the larger one is
    // taken. With 200 loaded and a count of 350 the header says 350 and more can be loaded; with a
    // count of 180 it says 200.
    const qint64 total = std::max<qint64>(inDefault.size(), in.defaultCount.value_or(inDefault.size()));

    QList<RowSlot> rows;
    // The 4 stands for the three fixed headers and the load-more row. It is an estimate, as a
    // special-care friend can take two rows.
    rows.reserve(in.friends.size() + in.blacklist.size() + int(in.groups.size()) + 4);
    rows << derived(header(QStringLiteral("special"), QStringLiteral("h:special"), QStringLiteral("特别关心"),
                           int(special.size()), std::nullopt, in.specialCareExpanded));
    if (in.specialCareExpanded) {
        const QString section = QStringLiteral("special");
        for (const FriendEntity *f : std::as_const(special))
            rows << friendSlot(*f, section);
    }
    for (const FriendGroupEntity &g : in.groups) {
        const QList<const FriendEntity *> members = byGroup.value(g.groupId);
        const bool open = in.expandedFriendGroupIds.contains(g.groupId);
        ContactRow h = header(QStringLiteral("friendGroup"), QStringLiteral("h:group:%1").arg(g.groupId), g.groupName,
                              int(members.size()), std::nullopt, open);
        h.friendGroupId = g.groupId;
        rows << derived(std::move(h));
        if (open) {
            // The section goes into the member's key, so a friend who is listed under special care
            // as well keeps two distinct keys.
            const QString section = QStringLiteral("group%1").arg(g.groupId);
            for (const FriendEntity *f : members)
                rows << friendSlot(*f, section);
        }
    }
    rows << derived(header(QStringLiteral("default"), QStringLiteral("h:default"), QStringLiteral("我的好友"),
                           int(total), limit, in.myFriendsExpanded));
    if (in.myFriendsExpanded) {
        const QString section = QStringLiteral("default");
        for (const FriendEntity *f : std::as_const(inDefault))
            rows << friendSlot(*f, section, true);
        // Sits inside the open section, so a closed default group offers no loading row even when
        // friends are still missing.
        if (inDefault.size() < total) {
            ContactRow more;
            more.kind = ContactRow::Kind::loadMore;
            more.key = QStringLiteral("loadMore");
            more.title = QStringLiteral("点击加载更多好友");
            rows << derived(std::move(more));
        }
    }
    rows << derived(header(QStringLiteral("blacklist"), QStringLiteral("h:blacklist"), QStringLiteral("黑名单"),
                           int(in.blacklist.size()), std::nullopt, in.blacklistExpanded));
    if (in.blacklistExpanded) {
        for (const BlacklistEntity &b : in.blacklist) {
            RowSlot s;
            // The same key as the blacklist personOf builds; the two must change together.
            s.key = QStringLiteral("blacklist:") + b.targetUserId;
            s.blacklistRow = &b;
            rows << s;
        }
    }
    return rows;
}

QList<RowSlot> groupSlots(const GroupsInput &in)
{
    QList<const GroupSummaryEntity *> created;
    QList<const GroupSummaryEntity *> joined;
    for (const GroupSummaryEntity &g : in.groups) {
        if (g.quit)
            continue;
        (g.ownerId == in.me && !in.me.isEmpty() ? created : joined) << &g;
    }
    // With no groups left the list is empty, headers included. As soon as one group exists both
    // headers appear, even if one of them has no members.
    if (created.isEmpty() && joined.isEmpty())
        return {};
    const auto groupSlot = [](const GroupSummaryEntity *g) {
        RowSlot s;
        s.key = QStringLiteral("group_") + g->groupId;
        s.groupRow = g;
        return s;
    };
    QList<RowSlot> rows;
    rows << derived(header(QStringLiteral("created"), QStringLiteral("h:created"), QStringLiteral("我创建的群"),
                           int(created.size()), kCreatedGroupsLimit, in.createdExpanded));
    if (in.createdExpanded) {
        for (const GroupSummaryEntity *g : std::as_const(created))
            rows << groupSlot(g);
    }
    rows << derived(header(QStringLiteral("joined"), QStringLiteral("h:joined"), QStringLiteral("我加入的群"),
                           int(joined.size()), std::nullopt, in.joinedExpanded));
    if (in.joinedExpanded) {
        for (const GroupSummaryEntity *g : std::as_const(joined))
            rows << groupSlot(g);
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
    // The list is flat, so a row has no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ContactsListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    // Answered before rowAt is called, so reading keys does not derive rows.
    if (role == KeyRole)
        return _keys.at(index.row());
    const ContactRow &r = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.title;
    case KindRole:
        return int(r.kind);
    case SelectedRole:
        return isSelected(index.row());
    default:
        return {};
    }
}

// Derives on first use and keeps the result in the slot, although the method is const. The index
// must be in range, and the reference may not be kept across an update of the rows.
const ContactRow &ContactsListModel::rowAt(int row) const
{
    const contact_rows::RowSlot &slot = _rows.at(row);
    if (!slot.row) {
        slot.row = std::make_shared<const ContactRow>(contact_rows::derive(slot));
        // Notes a row first built during an update, when its slot may still point at old data;
        // _applySlots checks this at the end.
        _readWhileApplying = _readWhileApplying || _applying;
    }
    return *slot.row;
}

// Compares selectionKey and not the row key, so a friend listed twice is highlighted in both
// places.
bool ContactsListModel::isSelected(int row) const
{
    const ContactRow &r = rowAt(row);
    return _selected && !r.selectionKey.isEmpty() && r.selectionKey == *_selected;
}

int ContactsListModel::rowOf(const QString &key) const
{
    // Searches from the start and gives -1 for an unknown key.
    return int(_keys.indexOf(key));
}

void ContactsListModel::setFriends(contact_rows::FriendsInput in)
{
    // The input gets its final address before any slot points into it; moving it after friendSlots
    // could leave those pointers dangling.
    auto source = std::make_shared<const contact_rows::FriendsInput>(std::move(in));
    QList<contact_rows::RowSlot> placed = contact_rows::friendSlots(*source);
    _apply(std::move(placed), std::move(source));
}

void ContactsListModel::setGroups(contact_rows::GroupsInput in)
{
    auto source = std::make_shared<const contact_rows::GroupsInput>(std::move(in));
    QList<contact_rows::RowSlot> placed = contact_rows::groupSlots(*source);
    _apply(std::move(placed), std::move(source));
}

// Replaces rows and source together. previous keeps the old input alive while _applySlots compares
// against it, and must outlast that call. If no one else holds a large old input afterwards, it is
// handed to a pool thread to be freed.
void ContactsListModel::_apply(QList<contact_rows::RowSlot> placed, std::shared_ptr<const void> source)
{
    // The current rows point into the current source until they are replaced.
    std::shared_ptr<const void> previous = std::exchange(_source, std::move(source));
    // Counted before the rows are replaced, as the size of the old list decides where it is freed.
    const qsizetype replaced = _rows.size();
    _applySlots(std::move(placed));
    // Thousands of friends take milliseconds to free; the UI thread has better things to do.
    // Their counts are atomic, so sharing is safe.
    if (replaced >= kFreeAside && previous.use_count() == 1)
        QThreadPool::globalInstance()->start([previous = std::move(previous)]() mutable { previous.reset(); });
}

void ContactsListModel::_applySlots(QList<contact_rows::RowSlot> placed)
{
    QList<QString> keys;
    keys.reserve(placed.size());
    for (contact_rows::RowSlot &s : placed)
        keys << std::move(s.key);
    // From nothing there is no place to keep: one reset costs the view less than inserting thousands of rows.
    // A row never derived was never shown: there is nothing to refresh.
    const std::optional<QList<KeyedStep>> steps = _rows.isEmpty()
        ? std::nullopt
        : keyedDiff(_keys, keys, [&](int from, int to) {
              const contact_rows::RowSlot &old = _rows.at(from);
              return old.row && !old.sameAs(placed.at(to));
          });
    // Reached when the list was empty or keyedDiff gave no steps. A reset makes the view read
    // everything anew, so no further signals are needed.
    if (!steps) {
        beginResetModel();
        _rows = std::move(placed);
        _keys = std::move(keys);
        endResetModel();
        return;
    }
    // The view may read rows between the steps, and rowAt has to know that in order to record it.
    _applying = true;
    _readWhileApplying = false;
    applyKeyedSteps(
        *steps,
        [&](int row, int to) {
            // Rows and keys are inserted together so that both lists agree whenever the view reads
            // one in the middle of the update.
            _rows.insert(row, placed.at(to));
            _keys.insert(row, keys.at(to));
        },
        _rows, _keys);
    _applying = false;
    // The steps leave unchanged rows as old slots pointing into the previous input. Taking over
    // the whole new list removes those pointers before _apply lets that input go.
    _rows = std::move(placed);
    _keys = std::move(keys);
    // A row read between the steps may have been derived from the rows it replaced.
    if (_readWhileApplying) {
        // It is not recorded which rows were read early, so the whole list is refreshed, which
        // covers the single changes below.
        if (!_rows.isEmpty())
            emit dataChanged(index(0), index(int(_rows.size()) - 1));
        return;
    }
    // Changes are announced after the new slots are in place; sent earlier, they would make the
    // view read the old values again.
    for (const KeyedStep &step : *steps) {
        if (step.kind == KeyedStep::Kind::change)
            emit dataChanged(index(step.row), index(step.row + step.count - 1));
    }
}

void ContactsListModel::clear()
{
    // Goes the same way as an update, so the view sees the rows removed and the old input is
    // released as usual.
    _apply({}, nullptr);
}

void ContactsListModel::setSelectedId(std::optional<QString> id)
{
    // Setting the same id again sends no signal, which spares a repaint.
    if (_selected == id)
        return;
    _selected = std::move(id);
    // Both the old and the new id can belong to several rows, so the full range is announced,
    // limited to the selected role.
    if (!_rows.isEmpty())
        emit dataChanged(index(0), index(int(_rows.size()) - 1), {SelectedRole});
}
