#include "shared/utils/user_avatar_frame_helper.h"

#include "core/common/debug_print.h"
#include "core/database/app_database.h"
#include "core/database/database_worker.h"
#include "core/database/sql_connection.h"

namespace {
struct FrameCache {
    QHash<QString, QString> cache;
    QSet<QString> pending;
    int lookups = 0;
};

FrameCache &state()
{
    static FrameCache s;
    return s;
}

std::optional<QString> nonEmpty(const QString &url)
{
    return url.isEmpty() ? std::nullopt : std::optional<QString>(url);
}
} // namespace

void UserAvatarFrameHelper::setAccessory(const QString &userId, const QString &url)
{
    if (!userId.isEmpty())
        state().cache.insert(userId, url);
}

std::optional<QString> UserAvatarFrameHelper::getAccessory(const QString &userId)
{
    if (userId.isEmpty())
        return std::nullopt;
    const auto it = state().cache.constFind(userId);
    return it == state().cache.constEnd() ? std::nullopt : nonEmpty(*it);
}

QCoro::Task<std::optional<QString>> UserAvatarFrameHelper::fetchAndCacheAccessory(QString userId)
{
    if (userId.isEmpty())
        co_return std::nullopt;
    if (const auto it = state().cache.constFind(userId); it != state().cache.constEnd())
        co_return nonEmpty(*it);
    if (state().pending.contains(userId))
        co_return std::nullopt;
    state().pending.insert(userId);
    ++state().lookups;
    QString url;
    try {
        auto task = AppDatabase::instance().worker().run([userId](SqlConnection &c) -> QString {
            StatementRef s = c.prepare(
                "SELECT \"avatar_accessory\" FROM \"sessions\" WHERE \"target_id\" = ? OR \"session_id\" = ? LIMIT 1");
            sqlbind::bindAll(*s, userId, userId);
            if (!s->executeStep() || s->getColumn(0).isNull())
                return QString();
            return QString::fromStdString(s->getColumn(0).getString());
        });
        url = co_await std::move(task);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [UserAvatarFrameHelper] lookup failed: %1 ======").arg(QString::fromUtf8(e.what())));
        url.clear();
    }
    state().cache.insert(userId, url);
    state().pending.remove(userId);
    co_return nonEmpty(url);
}

void UserAvatarFrameHelper::resetForTests()
{
    state() = FrameCache{};
}

int UserAvatarFrameHelper::lookups()
{
    return state().lookups;
}
