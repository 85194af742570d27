/*
 * Repairs the real-time link and syncs messages from two triggers, a repeating timer and the
 * application's return to the active state, and closes both link and database at exit. The two
 * repair paths take their user id from one helper, and an empty id means no sync. The timer path
 * looks at the link first and does nothing while it is connected and not stale; the foreground
 * path asks for a healthy link and a sync without that test.
 */
#include "app/app_lifecycle_manager.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/database/app_database.h"
#include "core/network/web_socket_manager.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/sync/services/sync_service.h"

#include <QGuiApplication>

AppLifecycleManager::AppLifecycleManager(QObject *parent)
    : QObject(parent)
{
}

AppLifecycleManager &AppLifecycleManager::instance()
{
    static AppLifecycleManager manager;
    return manager;
}

void AppLifecycleManager::init(std::chrono::milliseconds interval)
{
    // A second init must not connect again, or one return to the foreground would start the repair
    // twice. The timer below is replaced on each call.
    if (!_observing && qApp) {
        _observing = true;
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this,
                         &AppLifecycleManager::didChangeAppLifecycleState);
    }
    _timer = Clock::current().repeating(interval, [this]() {
        // Ticks do not queue: each starts its own repair.
        runDetached(_periodicCheck(), QStringLiteral("AppLifecycleManager.periodicCheck"));
    });
}

QString AppLifecycleManager::_userIdForChecks()
{
    // After a sign-out the link keeps the last id; a repair then would sync an account nobody uses.
    const std::optional<QString> &active = CurrentUserNotifier::activeUserId();
    if (!active || active->isEmpty())
        return {};
    return WebSocketManager::instance().currentUserId();
}

QCoro::Task<> AppLifecycleManager::_periodicCheck()
{
    const QString userId = _userIdForChecks();
    if (userId.isEmpty())
        co_return;
    WebSocketManager &link = WebSocketManager::instance();
    if (link.isConnected() && !link.isStale())
        co_return;
    debugPrint(
        QStringLiteral("⏰ [AppLifecycleManager] 90s 定时检查: 检测到 WS 断开或僵尸挂死，开始健康恢复与 HTTP 消息同步..."));
    try {
        // The sync waits for the link here, so an exception from the link skips the sync until a
        // later trigger.
        co_await link.ensureHealthyConnection();
        co_await SyncService::instance().triggerSync(userId);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("⚠️ [AppLifecycleManager] 90s 定时检查恢复异常: ") + QString::fromUtf8(e.what()));
    }
}

void AppLifecycleManager::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    // Unlike in the periodic check, link repair and sync are started separately, so neither waits
    // for the other or fails with it.
    runDetached(WebSocketManager::instance().ensureHealthyConnection(),
                QStringLiteral("WebSocketManager.ensureHealthyConnection"));
    const QString userId = _userIdForChecks();
    if (!userId.isEmpty())
        runDetached(SyncService::instance().triggerSync(userId), QStringLiteral("SyncService.triggerSync"));
}

QCoro::Task<> AppLifecycleManager::didRequestAppExit()
{
    debugPrint(QStringLiteral("🚪 收到 App 退出请求，正在优雅清理底层资源与 SQLite 数据库..."));
    try {
        WebSocketManager::instance().close();
        co_await AppDatabase::instance().close();
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("⚠️ 退出优雅清理异常: ") + QString::fromUtf8(e.what()));
    }
}
