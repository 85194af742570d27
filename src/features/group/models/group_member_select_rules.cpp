/*
 * Decides who can be picked on the member selection page, what each row is called, and which ids
 * and message follow from the choice. For inviting, candidates come from the friends list through
 * friendCandidates; the other types filter the group's members through memberCandidates. Both
 * return JSON maps with a "selected" flag. The chosen rows then go through chosenIds, or through
 * inviteIds, which leaves out friends who are already in the group.
 */
#include "features/group/models/group_member_select_rules.h"

#include "core/common/json_read.h"
#include "features/group/models/group_member_rows.h"

#include <QSet>

namespace {

const QStringList &typeNames()
{
    // The position of a name is the value of its type: typeNamed casts the index to
    // GroupSelectType and nameOf indexes by the type. Reordering either side alone would swap the
    // actions.
    static const QStringList names{QStringLiteral("addAdmin"), QStringLiteral("inviteMember"),
                                   QStringLiteral("removeMember"), QStringLiteral("muteMember"),
                                   QStringLiteral("unmuteMember")};
    return names;
}

// Only the boolean true marks a member who left.
bool hasQuit(const QJsonObject &m)
{
    return m.value(QLatin1String("quit")) == QJsonValue(true);
}

bool isTrue(const QJsonObject &m, const char *key)
{
    return GroupMemberRows::flag(m.value(QLatin1String(key)));
}

QString firstNonEmpty(std::initializer_list<QString> values, const QString &fallback)
{
    for (const QString &v : values)
        if (!v.isEmpty())
            return v;
    return fallback;
}

} // namespace

GroupSelectType GroupMemberSelectRules::typeNamed(const QString &name)
{
    const qsizetype at = typeNames().indexOf(name);
    // An unknown or empty name falls back to addAdmin.
    return at < 0 ? GroupSelectType::addAdmin : GroupSelectType(at);
}

QString GroupMemberSelectRules::nameOf(GroupSelectType type)
{
    return typeNames().at(int(type));
}

QString GroupMemberSelectRules::titleOf(GroupSelectType type)
{
    switch (type) {
    case GroupSelectType::addAdmin:
        return QStringLiteral("添加管理员");
    case GroupSelectType::inviteMember:
        return QStringLiteral("邀请成员");
    case GroupSelectType::removeMember:
        return QStringLiteral("移除成员");
    case GroupSelectType::muteMember:
        return QStringLiteral("禁言成员");
    case GroupSelectType::unmuteMember:
        return QStringLiteral("解除禁言");
    }
    return {};
}

QList<QJsonObject> GroupMemberSelectRules::memberCandidates(GroupSelectType type, const QList<QJsonObject> &members,
                                                            const QString &ownerId, const QString &me)
{
    // Without the emptiness check, an unknown owner and an empty account id would compare equal
    // and give owner rights.
    const bool iAmOwner = !ownerId.isEmpty() && ownerId == me;
    QList<QJsonObject> out;
    for (const QJsonObject &m : members) {
        const QString id = GroupMemberRows::idOf(m);
        const bool isOwner = !ownerId.isEmpty() && id == ownerId;
        // A manager acts on ordinary members only; the owner on everyone.
        const bool reachable = iAmOwner || (!isOwner && !isTrue(m, "isManager"));
        bool keep = false;
        switch (type) {
        case GroupSelectType::addAdmin:
            keep = !isOwner && !isTrue(m, "isManager") && !hasQuit(m);
            break;
        case GroupSelectType::removeMember:
            keep = !hasQuit(m) && id != me && reachable;
            break;
        case GroupSelectType::muteMember:
            keep = !hasQuit(m) && id != me && reachable && !isTrue(m, "isMuted");
            break;
        case GroupSelectType::unmuteMember:
            keep = !hasQuit(m) && reachable && isTrue(m, "isMuted");
            break;
        case GroupSelectType::inviteMember:
            // Members already in the group are no candidates for an invitation, so this type
            // yields an empty list.
            break;
        }
        if (!keep)
            continue;
        // The flag goes into a copy, so the caller's maps stay unchanged, and a "selected" already
        // there is overwritten.
        QJsonObject row = m;
        row.insert(QStringLiteral("selected"), false);
        out << row;
    }
    return out;
}

QList<QJsonObject> GroupMemberSelectRules::friendCandidates(const QList<FriendEntity> &friends,
                                                            const QList<QJsonObject> &members)
{
    QSet<QString> inGroup;
    // Members who left are not collected, so a friend who quit can be invited again.
    for (const QJsonObject &m : members)
        if (!hasQuit(m))
            inGroup.insert(GroupMemberRows::idOf(m));
    QList<QJsonObject> out;
    for (const FriendEntity &f : friends) {
        if (f.deleted)
            continue;
        const QString remark = f.remarkNickName.value_or(QString());
        // An empty remark does not hide the name: with remark "" and showNickName "Ann" the row is
        // called "Ann".
        const QString name = firstNonEmpty({remark, f.showNickName, f.nickname}, QStringLiteral("成员"));
        // Friends already in the group stay in the list, ticked and disabled, instead of
        // disappearing.
        const bool member = inGroup.contains(f.friendId);
        QJsonObject row{{QStringLiteral("userId"), f.friendId},
                        {QStringLiteral("id"), f.friendId},
                        {QStringLiteral("friendId"), f.friendId},
                        {QStringLiteral("nickname"), name},
                        {QStringLiteral("showNickName"), name},
                        {QStringLiteral("headImage"), f.headImage},
                        {QStringLiteral("selected"), member},
                        {QStringLiteral("disabled"), member}};
        // The key is written only for a set remark. One that is set but empty does no harm to the
        // shown name, as shownName skips empty texts.
        if (f.remarkNickName)
            row.insert(QStringLiteral("remarkNickName"), remark);
        out << row;
    }
    return out;
}

QString GroupMemberSelectRules::shownName(const QJsonObject &row)
{
    const auto t = [&row](const char *key) { return json::text(row.value(QLatin1String(key))); };
    return firstNonEmpty({t("remarkNickName"), t("showNickName"), t("nickname"), t("userName")},
                         QStringLiteral("成员"));
}

bool GroupMemberSelectRules::matches(const GroupSelectRow &row, const QString &search)
{
    // Only the name is lowered here, so the caller must pass the search in lower case: "an" finds
    // "Anna", "AN" does not.
    return search.isEmpty() || row.member.name.toLower().contains(search);
}

qint64 GroupMemberSelectRules::inviteIdOf(const QJsonObject &row)
{
    // Both "userId" and "friendId" go before "id"; inviteIds treats a result of 0 as no id.
    return json::toInt(json::firstPresent(row, {"userId", "friendId", "id"}));
}

QJsonArray GroupMemberSelectRules::chosenIds(const QList<GroupSelectRow> &chosen)
{
    QJsonArray ids;
    // Takes each chosen row as it is, with no check for disabled ones.
    for (const GroupSelectRow &row : chosen)
        ids.append(row.member.id);
    return ids;
}

QJsonArray GroupMemberSelectRules::inviteIds(const QList<GroupSelectRow> &chosen)
{
    QJsonArray ids;
    for (const GroupSelectRow &row : chosen) {
        // Disabled rows are the friends already in the group; they are ticked from the start, so
        // they can be among the chosen.
        if (row.disabled)
            continue;
        if (row.inviteId != 0)
            ids.append(row.inviteId);
    }
    return ids;
}

QString GroupMemberSelectRules::doneText(GroupSelectType type, int count)
{
    // The count appears only in the mute, unmute and remove messages; the other two ignore it.
    switch (type) {
    case GroupSelectType::unmuteMember:
        return QStringLiteral("已解除 %1 位成员的禁言").arg(count);
    case GroupSelectType::muteMember:
        return QStringLiteral("已对 %1 位成员进行禁言").arg(count);
    case GroupSelectType::removeMember:
        return QStringLiteral("已将选中的 %1 位成员移出群聊").arg(count);
    case GroupSelectType::inviteMember:
        return QStringLiteral("已发送邀请，等待对方确认");
    case GroupSelectType::addAdmin:
        return QStringLiteral("已成功添加管理员");
    }
    return {};
}
