#pragma once

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

// User id to avatar-frame URL, for rows and bubbles that draw frames without a
// request each. An empty URL records "no frame". Lives for the process; UI thread only.
class UserAvatarFrameHelper final {
public:
    static void setAccessory(const QString &userId, const QString &url);
    [[nodiscard]] static std::optional<QString> getAccessory(const QString &userId);
    // On a miss, the signed-in account's conversation with that user is asked;
    // a second caller for the same id gets nothing while the first lookup runs.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> fetchAndCacheAccessory(QString accountId, QString userId);

    // Tests start from nothing and count lookups.
    static void resetForTests();
    [[nodiscard]] static int lookups();
};
