#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

// The contact endpoints the sync uses.
class ContactsApiService final {
public:
    // GET "/friend/bootstrap"; nothing when the service has no data.
    static QCoro::Task<std::optional<QJsonObject>> fetchFriendBootstrap();
    // GET "/friend/changes" with "sinceTime"; nothing when the service has no data.
    static QCoro::Task<std::optional<QJsonObject>> fetchFriendChanges(qint64 sinceTime);
    // GET "/friend/find/<id>": the signed-in user's record of that friend (the
    // envelope's data), nothing when there is none; failures as ApiException.
    static QCoro::Task<std::optional<QJsonObject>> findFriend(QString userId);
};
