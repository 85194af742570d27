#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The values updateGroup may change; an absent one keeps the current map's key.
struct GroupUpdate {
    std::optional<QString> name;
    std::optional<QString> remarkGroupName;
    std::optional<QString> remarkNickName;
    std::optional<QString> headImage;
    std::optional<QString> headImageThumb;
};

// The group switches updateGroupSetting may change; only those given are sent.
struct GroupSettingFlags {
    std::optional<bool> isAllowInvite;
    std::optional<bool> isAllowSearchGroup;
    std::optional<bool> isAllowShareCard;
    std::optional<bool> isApply;
    std::optional<bool> isCloseMemberChangeNotice;
    std::optional<bool> isForbidAddFriend;
    std::optional<bool> isForbidCollect;
    std::optional<bool> isForbidForward;
    std::optional<bool> isForbidSave;
    std::optional<bool> isForbidViewMembers;
};

// The group endpoints, with the VIP, order, bill and recharge calls that ride
// along. Stateless but for the member-count cache. Group ids are bare texts
// ("group_" already stripped); each operation converts them the one way the
// service expects. Unless a comment says otherwise a failure reaches the
// caller as ApiException after the client's toast.
class GroupApiService final {
public:
    // Group profile and life cycle.
    // GET "/group/find/<id>": the group, nothing when the answer holds none.
    // Records the group's member count.
    static QCoro::Task<std::optional<QJsonObject>> getGroupInfo(QString groupId);
    static QCoro::Task<std::optional<QJsonObject>> createGroup(QString headImage, QString headImageThumb,
                                                               QJsonArray memberIds, QString name);
    // Sends the current map (when given) with the id and the given values replaced.
    static QCoro::Task<> updateGroup(std::optional<QJsonObject> current, QString groupId, GroupUpdate values);
    static QCoro::Task<> updateGroupSetting(QString groupId, GroupSettingFlags flags);
    static QCoro::Task<> setNickModifySwitch(QString groupId, bool value);
    static QCoro::Task<> setAllMuted(QString groupId, bool isMuted);
    static QCoro::Task<> joinGroup(QString groupId);
    // The answer's "status" 2 means admitted at once.
    static QCoro::Task<std::optional<QJsonObject>> applyGroup(QString groupId, QString remark);
    static QCoro::Task<> quitGroup(QString groupId);
    static QCoro::Task<> deleteGroup(QString groupId);
    // The ids as texts, unchanged.
    static QCoro::Task<> batchQuitGroups(QStringList groupIds);
    // The ids as numbers where they parse.
    static QCoro::Task<> batchQuitGroup(QJsonArray groupIds);
    // The memberships the user holds, offered for a group upgrade.
    static QCoro::Task<QList<QJsonObject>> activeMembers();
    static QCoro::Task<std::optional<QJsonObject>> upgradeLevel(QString groupId, qint64 memberLevel);

    // Members and managers.
    // GET "/group/members/<id>" (with "version" when given), without the
    // failure toast: the member list, empty when the answer holds none.
    static QCoro::Task<QJsonArray> fetchGroupMembers(QString groupId, std::optional<qint64> version = std::nullopt);
    static QCoro::Task<> setMembersMuted(QString groupId, bool isMuted, QJsonArray userIds);
    static QCoro::Task<> removeMembers(QString groupId, QJsonArray userIds);
    static QCoro::Task<> inviteMembers(QJsonArray friendIds, QString groupId);
    static QCoro::Task<> addManagers(QString groupId, QJsonArray userIds);
    static QCoro::Task<> removeManagers(QString groupId, QJsonArray userIds);
    static QCoro::Task<> updateMemberRemarkNickName(QString groupId, QString remarkNickName, QString userId);

    // Notices and the pinned message.
    // The notices, empty when the answer holds none.
    static QCoro::Task<QJsonArray> getNoticeList(QString groupId);
    static QCoro::Task<std::optional<QJsonObject>> publishNotice(QString content, QString groupId, bool isAtAll,
                                                                 bool isTop);
    static QCoro::Task<> setTopNotice(QString groupId, bool isTop, QJsonValue noticeId);
    static QCoro::Task<> deleteNotice(QString groupId, QJsonValue noticeId);
    static QCoro::Task<> setTopMessage(QString groupId, QString messageId);

    // Join requests and invitations. Request and invitation ids go as the
    // service sent them. The three fetches below never fail: a failure gives
    // nothing, the empty default page and an empty list.
    static QCoro::Task<std::optional<QJsonObject>> fetchGroupRequestsPage(int pageNo, QString tab);
    static QCoro::Task<> approveGroupRequest(QJsonValue id);
    static QCoro::Task<> rejectGroupRequest(QJsonValue id);
    static QCoro::Task<> recallGroupRequest(QJsonValue id);
    static QCoro::Task<QJsonArray> fetchGroupInviteRequests();
    static QCoro::Task<QJsonObject> fetchAdminPendingInvitesPage(int pageNo);
    static QCoro::Task<> approveGroupInviteAsInvitee(QJsonValue id);
    static QCoro::Task<> rejectGroupInviteAsInvitee(QJsonValue id);
    static QCoro::Task<> approveGroupInviteAsAdmin(QJsonValue id);
    static QCoro::Task<> rejectGroupInviteAsAdmin(QJsonValue id);
    static QCoro::Task<> recallGroupInvite(QJsonValue id);

    // Sync. Nothing when the service has no data; an answer of another shape fails.
    static QCoro::Task<std::optional<QJsonObject>> fetchGroupBootstrap();
    static QCoro::Task<std::optional<QJsonObject>> fetchGroupChanges(qint64 sinceVersion);

    // Mall, wallet and settings.
    static QCoro::Task<QList<QJsonObject>> findAllCommodities();
    // The pay password travels only as this query value; it is never logged.
    static QCoro::Task<std::optional<QJsonObject>> purchase(qint64 commodityId, QString payPassword);
    static QCoro::Task<QList<QJsonObject>> userOrders();
    static QCoro::Task<std::optional<QJsonObject>> pageBills(int pageNo);
    // Only packages on sale, in ascending "sort".
    static QCoro::Task<QList<QJsonObject>> listRechargePackages();
    static QCoro::Task<std::optional<QJsonObject>> pageBannedGroups();
    static QCoro::Task<std::optional<QJsonObject>> fetchBannedGroupsPage(int pageNo);

    // groupMemberCountCache: the "memberCount" of the group's last getGroupInfo
    // answer, keyed by the id's numeric form ("007" and "7" are one group).
    [[nodiscard]] static std::optional<qint64> cachedMemberCount(const QString &groupId);
};
