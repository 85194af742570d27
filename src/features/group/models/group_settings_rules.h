#pragma once

#include "core/database/tables.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Who the signed-in user is in a group, as the settings page decides it.
struct GroupRoles {
    bool owner = false;
    bool manager = false;
    bool visitor = false;
    QString myNickname;
    bool operator==(const GroupRoles &) const = default;
};

// What the group lets the signed-in user do, from the group map and the role.
struct GroupPermissions {
    bool allowInvite = true;
    bool allowShareCard = true;
    bool forbidViewMembers = false;
    bool forbidAddFriend = false;
    bool forbidModifyNick = false;
    bool operator==(const GroupPermissions &) const = default;
};

// One cell of the settings page's member grid.
struct GroupGridCell {
    enum class Kind { invite, remove, member, mute, unmute };
    Kind kind = Kind::member;
    QJsonObject member; // for Kind::member
};

// The widget-free rules of the group settings page: the group map built from
// local rows, roles, the member order, the grid, and the texts it shows.
// Group maps are the service's ("ownerId", "name", flags as true, 1 or "true").
class GroupSettingsRules final {
public:
    GroupSettingsRules() = delete;

    static constexpr int kGridCells = 10;

    // Every "group_" removed: a route or a chat may hand either form.
    [[nodiscard]] static QString bareGroupId(const QString &argument);
    // Where a bare numeric id is needed: nothing for an empty or non-numeric one.
    [[nodiscard]] static bool isNumericGroupId(const QString &groupId);

    // The group map drawn from the local summary and conversation before the service answers.
    [[nodiscard]] static QJsonObject localGroupMap(const std::optional<GroupSummaryEntity> &summary,
                                                   const std::optional<SessionEntity> &session,
                                                   const QString &groupId);

    // "ownerId", else "owner"."id", as text; empty when neither is there.
    [[nodiscard]] static QString ownerIdOf(const QJsonObject &group);

    [[nodiscard]] static GroupRoles decideRoles(const QList<QJsonObject> &members, const QString &ownerId,
                                                bool quit, const QString &me, const QString &myUserNickname);
    // Owner first, then managers, then the rest; the order within a rank stays.
    static void sortMembers(QList<QJsonObject> &members, const QString &ownerId);

    [[nodiscard]] static GroupPermissions permissions(const std::optional<QJsonObject> &group, bool ownerOrManager,
                                                      std::optional<bool> watchedNickBan);

    // The first notice after pinned ones are put first; "暂无群公告" when there is none.
    [[nodiscard]] static QString noticeText(const QJsonArray &notices);

    // The members an ordinary member may see while the member list is hidden from them.
    [[nodiscard]] static QList<QJsonObject> visibleMembers(const QList<QJsonObject> &members, const QString &ownerId,
                                                           const QString &me, bool ownerOrManager,
                                                           bool forbidViewMembers);
    [[nodiscard]] static QList<GroupGridCell> gridCells(const QList<QJsonObject> &visible, bool visitor,
                                                        bool ownerOrManager, bool allowInvite);
    // "12/30人": the whole list's length over the group's count (else the cached one, else the length).
    [[nodiscard]] static QString countText(int memberListLength, const std::optional<QJsonObject> &group,
                                           const QString &groupId);

    [[nodiscard]] static QString memberDisplayName(const QJsonObject &member);
    [[nodiscard]] static QString memberAvatar(const QJsonObject &member);

    enum class MemberTap { selfProfile, profile, avatarOnly };
    [[nodiscard]] static MemberTap memberTap(const QJsonObject &member, const QString &me, bool ownerOrManager,
                                             const QString &ownerId, bool forbidAddFriend);

    // The card's name: the remark when set, else the plain name.
    [[nodiscard]] static QString cardName(const std::optional<QJsonObject> &group);
    // The plain name of the "群名称" tile and the dialogs' targets.
    [[nodiscard]] static QString plainName(const std::optional<QJsonObject> &group);
    // The card's number: the premium number when non-empty, else the id.
    [[nodiscard]] static QString cardNumber(const std::optional<QJsonObject> &group, const QString &groupId);
    // The "群号" tile: an empty premium number stays empty.
    [[nodiscard]] static QString tileNumber(const std::optional<QJsonObject> &group, const QString &groupId);
    [[nodiscard]] static QString cardAvatar(const std::optional<QJsonObject> &group);

    // The content of the group card message handed to the forward picker.
    [[nodiscard]] static QJsonObject groupCardContent(const std::optional<QJsonObject> &group,
                                                      const QString &groupId);

    // Membership options of the upgrade sheet.
    [[nodiscard]] static qint64 upgradeLevelOf(const QJsonObject &membership);
    [[nodiscard]] static QString upgradeOptionLabel(const QJsonObject &membership);
};
