#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

// The account endpoints of the REST service.
class AuthApiService final {
public:
    // GET "/user/find/<id>"; nothing when the service has no data for the id.
    static QCoro::Task<std::optional<QJsonObject>> findUserById(QString userId);
    // GET "/user/self": the own profile, or nothing when the answer carries none.
    static QCoro::Task<std::optional<QJsonObject>> getSelfInfo();
};
