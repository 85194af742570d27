#pragma once

#include "core/database/tables.h"
#include "features/group/models/group_member_rows.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The action the member selection page performs, in its wire-name order.
enum class GroupSelectType { addAdmin, inviteMember, removeMember, muteMember, unmuteMember };

// A candidate as the selection list holds it; the ticks live here, so they outlast a search.
struct GroupSelectRow {
    GroupMemberListRow member; // named by GroupMemberSelectRules::shownName
    qint64 inviteId = 0;       // GroupMemberSelectRules::inviteIdOf
    bool selected = false;
    bool disabled = false;
    bool operator==(const GroupSelectRow &) const = default;
};

// The widget-free rules of the member selection page: who is a candidate for
// an action, the rows made from friends, the search, and what confirming sends.
class GroupMemberSelectRules final {
public:
    GroupMemberSelectRules() = delete;

    // The route's name of an action; an unknown name is addAdmin.
    [[nodiscard]] static GroupSelectType typeNamed(const QString &name);
    [[nodiscard]] static QString nameOf(GroupSelectType type);
    [[nodiscard]] static QString titleOf(GroupSelectType type);

    // The members an action may touch, in list order, each with "selected" false.
    // ownerId comes from the group map's "ownerId" only; empty: nobody is the owner.
    [[nodiscard]] static QList<QJsonObject> memberCandidates(GroupSelectType type, const QList<QJsonObject> &members,
                                                             const QString &ownerId, const QString &me);
    // Friends as invite rows; those already in the group come ticked and disabled.
    [[nodiscard]] static QList<QJsonObject> friendCandidates(const QList<FriendEntity> &friends,
                                                             const QList<QJsonObject> &members);

    // remarkNickName, showNickName, nickname, userName: the first non-empty; else "成员".
    [[nodiscard]] static QString shownName(const QJsonObject &row);
    // The search text is already trimmed and lower-cased; empty matches every row.
    [[nodiscard]] static bool matches(const GroupSelectRow &row, const QString &search);

    // "userId", else "friendId", else "id" as an integer; 0 when it is no number.
    [[nodiscard]] static qint64 inviteIdOf(const QJsonObject &row);
    // The chosen rows' ids as text, "userId" else "id".
    [[nodiscard]] static QJsonArray chosenIds(const QList<GroupSelectRow> &chosen);
    // The newly ticked friends' ids as integers; rows of existing members and ids that are not numbers are left out.
    [[nodiscard]] static QJsonArray inviteIds(const QList<GroupSelectRow> &chosen);
    // The success toast of an action for count rows.
    [[nodiscard]] static QString doneText(GroupSelectType type, int count);
};
