/*
 * Clears the unread count on the device first, then reads one stored notice back and reports its
 * sequence number with a PUT. All steps share one try block, so a failure in an earlier one skips
 * the rest and no exception derived from std::exception reaches the caller.
 */
#include "features/message/services/system_notice_service.h"

#include "core/common/debug_print.h"
#include "core/database/app_database.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "features/message/models/chat_system_rules.h"

QCoro::Task<> SystemNoticeService::markReadAndReport(std::optional<QString> userId)
{
    if (!userId || userId->isEmpty())
        co_return;
    const QString sessionId = ChatSystemRules::kSessionId;
    try {
        co_await AppDatabase::instance().clearUnreadCount(*userId, sessionId);
        const QList<MessageEntity> newest = co_await AppDatabase::instance().getMessagePage(*userId, sessionId, 1);
        // An empty store gives 0, which the test below treats as nothing to report.
        const qint64 seqNo = newest.isEmpty() ? 0 : ChatSystemRules::seqNoOf(newest.first());
        if (seqNo > 0) {
            const QString path = QStringLiteral("/message/system/readed");
            QueryParams query;
            query.append({QStringLiteral("maxSeqNo"), QString::number(seqNo)});
            co_await ApiClient::instance().put(path, std::nullopt, query);
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatSystemPage] markReadAndReport error: %1 ======").arg(errorMessage(e)));
    }
}
