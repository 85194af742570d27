#include "app/session_preload.h"

#include "core/common/debug_print.h"
#include "core/database/app_database.h"
#include "core/network/multi_account_manager.h"
#include "core/network/secure_storage_helper.h"

#include <algorithm>

namespace {

const QString kActiveUserIdKey = QString::fromLatin1(SecureStorageHelper::kActiveUserIdKey);

// Earlier clients could store a profile that named no user: an empty active user,
// a saved account and a users row keyed by "". They name nobody, so they go; the
// tokens stay, and the restore reads the profile again.
QCoro::Task<> dropUnnamedLeftovers()
{
    const std::optional<QString> active = co_await SecureStorageHelper::read(kActiveUserIdKey);
    if (active && active->isEmpty()) {
        debugPrint(QStringLiteral("====== start-up: removing an empty active user id ======"));
        co_await SecureStorageHelper::remove(kActiveUserIdKey);
    }
    const QList<QJsonObject> accounts = co_await MultiAccountManager::getSavedAccounts();
    const bool unnamed = std::any_of(accounts.begin(), accounts.end(), [](const QJsonObject &account) {
        return account.value(QLatin1String("userId")) == QJsonValue(QString());
    });
    if (unnamed) {
        debugPrint(QStringLiteral("====== start-up: removing a saved account without a user id ======"));
        co_await MultiAccountManager::removeAccount(QString());
    }
    const int rows = co_await AppDatabase::instance().deleteUnnamedUsers();
    if (rows > 0)
        debugPrint(QStringLiteral("====== start-up: removed %1 user row(s) without a user id ======").arg(rows));
}

} // namespace

QCoro::Task<SessionPreload> preloadSession()
{
    SessionPreload result;
    try {
        co_await dropUnnamedLeftovers();
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== start-up clean-up error: %1 ======").arg(QString::fromUtf8(e.what())));
    }
    try {
        result.token = co_await SecureStorageHelper::getToken();
        const std::optional<QString> userId = co_await SecureStorageHelper::read(kActiveUserIdKey);
        if (result.token && !result.token->isEmpty() && userId && !userId->isEmpty()) {
            AppDatabase &db = AppDatabase::instance();
            result.user = co_await db.getUser(*userId);
            // The first page: pinned first, then newest.
            if (result.user)
                result.sessions = co_await db.getSessionsWithDetail(*userId);
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== session preload error: %1 ======").arg(QString::fromUtf8(e.what())));
        result.sessions.reset();
    }
    co_return result;
}
