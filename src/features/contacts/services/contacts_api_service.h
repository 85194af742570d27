#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The friend, friend-group, blacklist and do-not-disturb endpoints. Stateless;
// every call leaves the client's failure toast on and fails with ApiException.
// Ids are texts here; each operation converts them the one way the service expects.
class ContactsApiService final {
public:
    // GET "/friend/bootstrap"; nothing when the service has no data.
    static QCoro::Task<std::optional<QJsonObject>> fetchFriendBootstrap();
    // GET "/friend/changes" with "sinceTime"; nothing when the service has no data.
    static QCoro::Task<std::optional<QJsonObject>> fetchFriendChanges(qint64 sinceTime);
    // GET "/friend/find/<id>": the signed-in user's record of that friend, nothing when there is none.
    static QCoro::Task<std::optional<QJsonObject>> findFriend(QString friendId);

    static QCoro::Task<std::optional<QJsonObject>> createFriendGroup(QString groupName);
    static QCoro::Task<> deleteFriendGroup(qint64 groupId);
    // No group moves them into the default group.
    static QCoro::Task<> moveFriendsToGroup(QStringList friendIds, std::optional<qint64> groupId);

    // Always the first page.
    static QCoro::Task<std::optional<QJsonObject>> fetchFriendStatusPage(QString category, int pageSize);
    static QCoro::Task<std::optional<QJsonArray>> fetchBlackedMeList();
    static QCoro::Task<> addBlacklist(QString userId);
    static QCoro::Task<> removeBlacklist(QString userId);

    static QCoro::Task<> batchDeleteFriends(QStringList friendIds);
    // An absent or empty list is left out of the body.
    static QCoro::Task<> batchSetDnd(std::optional<QStringList> friendIds = std::nullopt,
                                     std::optional<QStringList> groupIds = std::nullopt);

    static QCoro::Task<> setSpecialCare(QString friendId, bool specialCare);
    static QCoro::Task<> setNoLookHim(QString friendId, bool value);
    static QCoro::Task<> setNoAllowHimLook(QString friendId, bool value);
    static QCoro::Task<> deleteFriend(QString friendId, bool isSaveSession);
    static QCoro::Task<> updateFriendRemark(QString friendId, QString remark);

    // GET "/user/searchList": users and groups whose id or premium number matches name.
    // A bare list or {"data": [...]}; any other answer is an empty list.
    static QCoro::Task<QJsonArray> searchUsers(QString name, QString userId);
    // GET "/friend/request/list": the list as sent, bare or under "data"; its elements unchecked.
    static QCoro::Task<QJsonArray> fetchFriendRequests();
    static QCoro::Task<> approveFriendRequest(QString requestId);
    static QCoro::Task<> rejectFriendRequest(QString requestId);
    static QCoro::Task<> recallFriendRequest(QString requestId);

    // The three id conversions of the wire.
    [[nodiscard]] static qint64 intOrZero(const QString &id);
    [[nodiscard]] static QJsonValue intOrText(const QString &id);
    // A path segment: the integer's decimal form, else the text percent-encoded.
    [[nodiscard]] static QString pathSegment(const QString &id);
};
