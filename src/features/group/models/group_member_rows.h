#pragma once

#include "core/database/tables.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A member as the group's lists paint it; the lists' models make it from a member map.
struct GroupMemberListRow {
    QString id;       // GroupMemberRows::idOf
    QString frameId;  // the first non-empty "userId", "id" or "memberUserId": whose frame to look up
    QString name;     // as the list names the member
    QString avatar;   // "headImage", "avatar" or "headImageThumb"
    QString frame;    // the member's own frame; empty: the look-up's
    int vipLevel = 0; // "memberLevel", else "vipStatus"
    bool isLiang = false;
    bool operator==(const GroupMemberListRow &) const = default;
};

// The one way the group pages turn the service's members into stored rows and
// stored rows into the member maps they hold and pass on. Every page that
// writes members goes through here, so a flag reads the same whichever page
// refreshed last.
class GroupMemberRows final {
public:
    GroupMemberRows() = delete;

    // The flag rule of every member and group flag: true, a number other
    // than 0, or the text "true" or "1"; anything else, absent included, is false.
    [[nodiscard]] static bool flag(const QJsonValue &value);

    // A stored row of account `me` for group `groupId` from one service member map.
    [[nodiscard]] static GroupMemberEntity fromServer(const QJsonObject &member, const QString &me,
                                                      const QString &groupId);

    // The member map of a stored row: "userId"/"id", "showNickName",
    // "remarkNickName", "headImage"/"avatar", "isManager", "isMuted", "quit",
    // "vipStatus" and "isBfType".
    [[nodiscard]] static QJsonObject memberMap(const GroupMemberEntity &row);

    // A member map's id: "userId", else "id", as text.
    [[nodiscard]] static QString idOf(const QJsonObject &member);
};
