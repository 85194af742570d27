/*
 * Decides what the group settings page shows and allows, from JSON maps and local rows, without
 * touching a widget. A group map comes from the service or from localGroupMap, which writes the
 * same keys, so the later rules read both alike. ownerIdOf and decideRoles settle who the user is;
 * their results are then passed into permissions, visibleMembers, gridCells and memberTap. Nothing
 * is stored here, but countText may read the member count cached by GroupApiService.
 */
#include "features/group/models/group_settings_rules.h"

#include "core/common/json_read.h"
#include "features/group/models/group_member_rows.h"
#include "features/group/services/group_api_service.h"

#include <algorithm>

namespace {

const QString kDefaultName = QStringLiteral("群聊");
const QString kNoNotice = QStringLiteral("暂无群公告");

// No group and a missing key both give Undefined, so callers need not tell them apart.
QJsonValue at(const std::optional<QJsonObject> &group, const char *key)
{
    return group ? group->value(QLatin1String(key)) : QJsonValue(QJsonValue::Undefined);
}

// The first of the keys whose text is not empty.
QString firstNonEmpty(const std::optional<QJsonObject> &group, std::initializer_list<const char *> keys,
                      const QString &fallback = {})
{
    for (const char *key : keys) {
        const QString t = json::text(at(group, key));
        if (!t.isEmpty())
            return t;
    }
    return fallback;
}

QString nonEmpty(const QString &a, const QString &b)
{
    return a.isEmpty() ? b : a;
}

bool isTrue(const QJsonValue &v)
{
    return GroupMemberRows::flag(v);
}

// 0 is the owner, 1 a manager, 2 anyone else. The owner is tested first, so an owner who also
// carries the manager flag still ranks 0. With an empty ownerId nobody is the owner, not even a
// row without an id.
int rankOf(const QJsonObject &member, const QString &ownerId)
{
    if (!ownerId.isEmpty() && GroupMemberRows::idOf(member) == ownerId)
        return 0;
    return isTrue(member.value(QLatin1String("isManager"))) ? 1 : 2;
}

} // namespace

QString GroupSettingsRules::bareGroupId(const QString &argument)
{
    QString id = argument;
    id.remove(QStringLiteral("group_"));
    return id;
}

bool GroupSettingsRules::isNumericGroupId(const QString &groupId)
{
    return json::parseInt(groupId).has_value();
}

// Each text falls back from the summary to the conversation, then to the argument or default. With
// a summary without a name and a conversation named "A", both "name" and "groupName" are "A".
QJsonObject GroupSettingsRules::localGroupMap(const std::optional<GroupSummaryEntity> &summary,
                                              const std::optional<SessionEntity> &session, const QString &groupId)
{
    const GroupSummaryEntity s = summary.value_or(GroupSummaryEntity{});
    const bool hasSummary = summary.has_value();
    const QString sessionName = session ? session->name : QString();
    const QString sessionHead = session ? nonEmpty(session->headImage.value_or(QString()), session->avatar) : QString();
    const QString id = nonEmpty(s.groupId, groupId);
    const QString name = nonEmpty(s.name, nonEmpty(sessionName, kDefaultName));

    QJsonObject m;
    m.insert(QStringLiteral("id"), id);
    m.insert(QStringLiteral("groupId"), id);
    m.insert(QStringLiteral("name"), name);
    m.insert(QStringLiteral("groupName"), name);
    m.insert(QStringLiteral("headImage"), nonEmpty(s.headImage, sessionHead));
    // These keys are left out rather than written empty when unknown. tileNumber depends on that:
    // an absent "beautifulMark" shows the group id, while an empty one shows as empty.
    if (hasSummary) {
        if (!s.ownerId.isEmpty())
            m.insert(QStringLiteral("ownerId"), s.ownerId);
        m.insert(QStringLiteral("headImageThumb"), s.headImageThumb);
        if (s.beautifulMark)
            m.insert(QStringLiteral("beautifulMark"), *s.beautifulMark);
        if (s.remarkGroupName)
            m.insert(QStringLiteral("remarkGroupName"), *s.remarkGroupName);
    }
    const qint64 sessionBf = session ? session->isBfType : 0;
    const qint64 sessionLevel = session ? session->memberLevel : 0;
    // For these two numbers 0 counts as unknown: a summary with 0 and a conversation with 2 give
    // 2.
    m.insert(QStringLiteral("isBfType"), s.isBfType >= 1 ? s.isBfType : sessionBf);
    m.insert(QStringLiteral("groupLevel"), s.groupLevel >= 1 ? s.groupLevel : sessionLevel);
    // For the flags, false is a real answer, so an existing summary decides alone and the
    // conversation counts only without one.
    m.insert(QStringLiteral("isTop"), hasSummary ? s.isTop : (session && session->isTop));
    m.insert(QStringLiteral("isDnd"), hasSummary ? s.isDnd : (session && session->isDnd));
    // A default-built summary holds the same defaults the page assumes without one.
    m.insert(QStringLiteral("isMuted"), s.isMuted);
    m.insert(QStringLiteral("quit"), s.quit);
    m.insert(QStringLiteral("isApply"), s.isApply);
    m.insert(QStringLiteral("isAllowInvite"), s.isAllowInvite);
    m.insert(QStringLiteral("isAllowShareCard"), s.isAllowShareCard);
    m.insert(QStringLiteral("isForbidViewMembers"), s.isForbidViewMembers);
    m.insert(QStringLiteral("isForbidAddFriend"), s.isForbidAddFriend);
    m.insert(QStringLiteral("isForbidModifyNick"), s.isForbidModifyNick);
    return m;
}

QString GroupSettingsRules::ownerIdOf(const QJsonObject &group)
{
    const QJsonValue owner = group.value(QLatin1String("ownerId"));
    if (json::isPresent(owner))
        return json::text(owner);
    return json::text(group.value(QLatin1String("owner")).toObject().value(QLatin1String("id")));
}

// Ownership needs only the two ids, so it holds even before the member list has arrived. Manager
// and visitor depend on finding the user's own row: with an empty list the user is a visitor, and
// having quit makes them one even if still listed.
GroupRoles GroupSettingsRules::decideRoles(const QList<QJsonObject> &members, const QString &ownerId, bool quit,
                                           const QString &me, const QString &myUserNickname)
{
    GroupRoles r;
    r.owner = !ownerId.isEmpty() && ownerId == me;
    // Points into the caller's list, which stays unchanged during this call; the pointer must not
    // be kept beyond it.
    const QJsonObject *mine = nullptr;
    if (!me.isEmpty()) {
        for (const QJsonObject &m : members) {
            if (GroupMemberRows::idOf(m) == me) {
                mine = &m;
                break;
            }
        }
    }
    r.manager = mine && isTrue(mine->value(QLatin1String("isManager")));
    r.visitor = quit || !mine;
    const QJsonValue nick =
        mine ? json::firstPresent(*mine, {"remarkNickName", "showNickName", "nickname", "nickName"}) : QJsonValue();
    if (json::isPresent(nick))
        r.myNickname = json::text(nick);
    else
        r.myNickname = nonEmpty(myUserNickname, QStringLiteral("我"));
    return r;
}

void GroupSettingsRules::sortMembers(QList<QJsonObject> &members, const QString &ownerId)
{
    // A stable sort is required: std::sort could shuffle members of equal rank.
    std::stable_sort(members.begin(), members.end(), [&ownerId](const QJsonObject &a, const QJsonObject &b) {
        return rankOf(a, ownerId) < rankOf(b, ownerId);
    });
}

// Only the two allow flags are lifted by the role. The forbid flags are returned as the group has
// them, so a caller must combine them with the role, as visibleMembers and memberTap do through
// their ownerOrManager parameter.
GroupPermissions GroupSettingsRules::permissions(const std::optional<QJsonObject> &group, bool ownerOrManager,
                                                 std::optional<bool> watchedNickBan)
{
    GroupPermissions p;
    p.allowInvite = ownerOrManager || json::parseBool(at(group, "isAllowInvite"), true);
    p.allowShareCard = ownerOrManager || json::parseBool(at(group, "isAllowShareCard"), true);
    p.forbidViewMembers = json::parseBool(at(group, "isForbidViewMembers"));
    p.forbidAddFriend = json::parseBool(at(group, "isForbidAddFriend"));
    // A watched value wins over the map even when it is false.
    p.forbidModifyNick = watchedNickBan ? *watchedNickBan : json::parseBool(at(group, "isForbidModifyNick"));
    return p;
}

QString GroupSettingsRules::noticeText(const QJsonArray &notices)
{
    if (notices.isEmpty())
        return kNoNotice;
    QList<QJsonObject> ordered;
    for (const QJsonValue &v : notices)
        ordered.append(v.toObject());
    // Stable, so with several pinned notices the one the service listed first is shown. The list
    // has at least one entry here, which first() requires.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const QJsonObject &n) { return json::parseBool(n.value(QLatin1String("isTop"))); });
    return json::textOf(ordered.first().value(QLatin1String("content"))).value_or(kNoNotice);
}

// Once the list is hidden, an ordinary viewer still sees the owner, the managers and their own
// row, in the incoming order. The empty-id guards keep a row without an id from passing as owner
// or self.
QList<QJsonObject> GroupSettingsRules::visibleMembers(const QList<QJsonObject> &members, const QString &ownerId,
                                                      const QString &me, bool ownerOrManager, bool forbidViewMembers)
{
    if (ownerOrManager || !forbidViewMembers)
        return members;
    QList<QJsonObject> out;
    for (const QJsonObject &m : members) {
        const QString id = GroupMemberRows::idOf(m);
        if ((!ownerId.isEmpty() && id == ownerId) || isTrue(m.value(QLatin1String("isManager")))
            || (!me.isEmpty() && id == me))
            out.append(m);
    }
    return out;
}

// The order is fixed: invite, remove, members, mute, unmute. Members are cut to the space left, so
// the action cells are never pushed out.
QList<GroupGridCell> GroupSettingsRules::gridCells(const QList<QJsonObject> &visible, bool visitor,
                                                   bool ownerOrManager, bool allowInvite)
{
    using K = GroupGridCell::Kind;
    QList<GroupGridCell> cells;
    const bool invite = !visitor && allowInvite;
    if (invite)
        cells.append({K::invite, {}});
    if (ownerOrManager)
        cells.append({K::remove, {}});
    // The 3 stands for remove, mute and unmute. A manager who may invite gets 10 - 1 - 3 = 6
    // members, 10 cells in all; a visitor without a managing role gets up to 10 members. A new
    // action cell must be subtracted here too.
    const int room = (invite ? kGridCells - 1 : kGridCells) - (ownerOrManager ? 3 : 0);
    for (int i = 0; i < visible.size() && i < room; ++i)
        cells.append({K::member, visible.at(i)});
    if (ownerOrManager) {
        cells.append({K::mute, {}});
        cells.append({K::unmute, {}});
    }
    return cells;
}

QString GroupSettingsRules::countText(int memberListLength, const std::optional<QJsonObject> &group,
                                      const QString &groupId)
{
    qint64 total = memberListLength;
    // The map's own count goes first; the cache is asked only when the map has none.
    const QJsonValue count = at(group, "memberCount");
    if (json::isPresent(count))
        total = json::toInt(count);
    else if (const std::optional<qint64> cached = GroupApiService::cachedMemberCount(groupId))
        total = *cached;
    return QString::number(memberListLength) + QLatin1Char('/') + QString::number(total) + QStringLiteral("人");
}

QString GroupSettingsRules::memberDisplayName(const QJsonObject &member)
{
    return firstNonEmpty(member, {"remarkNickName", "showNickName"}, QStringLiteral("成员"));
}

QString GroupSettingsRules::memberAvatar(const QJsonObject &member)
{
    return json::text(json::firstPresent(member, {"headImage", "avatar", "headImageThumb"}));
}

// The order of the tests matters: the user's own row comes first, so an owner tapping themselves
// gets selfProfile. avatarOnly remains for one case: an ordinary viewer, an ordinary member, and
// adding friends forbidden.
GroupSettingsRules::MemberTap GroupSettingsRules::memberTap(const QJsonObject &member, const QString &me,
                                                            bool ownerOrManager, const QString &ownerId,
                                                            bool forbidAddFriend)
{
    const QString id = GroupMemberRows::idOf(member);
    if (!me.isEmpty() && id == me)
        return MemberTap::selfProfile;
    if (ownerOrManager)
        return MemberTap::profile;
    if ((!ownerId.isEmpty() && id == ownerId) || isTrue(member.value(QLatin1String("isManager"))))
        return MemberTap::profile;
    return forbidAddFriend ? MemberTap::avatarOnly : MemberTap::profile;
}

QString GroupSettingsRules::cardName(const std::optional<QJsonObject> &group)
{
    return firstNonEmpty(group, {"remarkGroupName", "name", "groupName"}, kDefaultName);
}

QString GroupSettingsRules::plainName(const std::optional<QJsonObject> &group)
{
    return firstNonEmpty(group, {"name", "groupName"}, kDefaultName);
}

QString GroupSettingsRules::cardNumber(const std::optional<QJsonObject> &group, const QString &groupId)
{
    // firstNonEmpty passes over an empty mark, so the id shows here where tileNumber would show
    // nothing.
    return firstNonEmpty(group, {"beautifulMark"}, groupId);
}

QString GroupSettingsRules::tileNumber(const std::optional<QJsonObject> &group, const QString &groupId)
{
    const QJsonValue mark = at(group, "beautifulMark");
    return json::isPresent(mark) ? json::text(mark) : groupId;
}

QString GroupSettingsRules::cardAvatar(const std::optional<QJsonObject> &group)
{
    // Prefers the full picture, while groupCardContent prefers the thumbnail.
    return firstNonEmpty(group, {"headImage", "headImageThumb", "avatar"});
}

QJsonObject GroupSettingsRules::groupCardContent(const std::optional<QJsonObject> &group, const QString &groupId)
{
    QJsonObject o;
    // A numeric id is sent as a JSON number, "42" as 42; any other id stays text.
    if (const std::optional<qint64> n = json::parseInt(groupId))
        o.insert(QStringLiteral("groupId"), *n);
    else
        o.insert(QStringLiteral("groupId"), groupId);
    // Uses plainName and not cardName, so the user's own remark for the group does not go out with
    // the shared card.
    o.insert(QStringLiteral("groupName"), plainName(group));
    o.insert(QStringLiteral("headImage"), firstNonEmpty(group, {"headImageThumb", "headImage"}));
    return o;
}

qint64 GroupSettingsRules::upgradeLevelOf(const QJsonObject &membership)
{
    return json::toInt(membership.value(QLatin1String("memberLevel")));
}

// A "memberName" of "A" with a limit of 500 gives "A (500人)"; without a limit the brackets are
// dropped.
QString GroupSettingsRules::upgradeOptionLabel(const QJsonObject &membership)
{
    QString label = json::textOf(membership.value(QLatin1String("memberName"))).value_or(QStringLiteral("会员群"));
    const QJsonValue limit = membership.value(QLatin1String("groupMemberLimit"));
    if (json::isPresent(limit))
        label += QStringLiteral(" (") + json::text(limit) + QStringLiteral("人)");
    return label;
}
