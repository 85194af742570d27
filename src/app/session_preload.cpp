#include "app/session_preload.h"

#include "core/common/debug_print.h"
#include "core/database/app_database.h"
#include "core/network/secure_storage_helper.h"

QCoro::Task<SessionPreload> preloadSession()
{
    SessionPreload result;
    try {
        result.token = co_await SecureStorageHelper::getToken();
        const std::optional<QString> userId = co_await SecureStorageHelper::read(QStringLiteral("active_user_id"));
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
