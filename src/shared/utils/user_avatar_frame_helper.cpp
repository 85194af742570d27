/*
 * Keeps one process-wide table of frame URLs, filled by setAccessory or by a database lookup on a
 * miss. getAccessory only reads the table, while fetchAndCacheAccessory may suspend and uses the
 * pending set to keep one lookup per user.
 */
#include "shared/utils/user_avatar_frame_helper.h"

#include "core/common/debug_print.h"
#include "core/database/app_database.h"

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
    // Nothing is returned both for an unknown user and for one recorded as having no frame.
    return it == state().cache.constEnd() ? std::nullopt : nonEmpty(*it);
}

QCoro::Task<std::optional<QString>> UserAvatarFrameHelper::fetchAndCacheAccessory(QString accountId, QString userId)
{
    if (userId.isEmpty() || accountId.isEmpty())
        co_return std::nullopt;
    // The table is searched directly rather than through getAccessory, so a recorded "no frame"
    // ends here and starts no new lookup.
    if (const auto it = state().cache.constFind(userId); it != state().cache.constEnd())
        co_return nonEmpty(*it);
    if (state().pending.contains(userId))
        co_return std::nullopt;
    state().pending.insert(userId);
    ++state().lookups;
    QString url;
    try {
        auto task = AppDatabase::instance().getSession(accountId, userId);
        const std::optional<SessionEntity> row = co_await std::move(task);
        url = row ? row->avatarAccessory.value_or(QString()) : QString();
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [UserAvatarFrameHelper] lookup failed: %1 ======").arg(QString::fromUtf8(e.what())));
        // A failed lookup is stored as "no frame" too, so later calls answer from the table until
        // setAccessory changes it.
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
