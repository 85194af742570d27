#pragma once

#include <QCoroTask>
#include <QJsonObject>

#include <optional>

// The sync endpoints of the service.
class SyncApiService final {
public:
    struct Cursors {
        qint64 sessionSinceTime = 0;
        qint64 friendSinceTime = 0;
        qint64 blacklistSinceTime = 0;
        qint64 groupSinceVersion = 0;
        qint64 eventSinceTime = 0;
    };

    // GET "/home/sync" with the five cursors; nothing when the service has no data.
    static QCoro::Task<std::optional<QJsonObject>> fetchHomeSync(Cursors cursors);
    // GET "/home/bootstrap": the answer as it came, or nothing when the service has no data.
    static QCoro::Task<std::optional<QJsonValue>> fetchHomeBootstrap();
};
