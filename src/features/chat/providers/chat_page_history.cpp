#include "features/chat/providers/chat_page_data_mixin.h"

#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "features/chat/models/chat_history_rows.h"
#include "features/message/providers/message_providers.h"
#include "features/message/services/history_repair.h"
#include "features/message/services/message_api_service.h"

#include <QPointer>

#include <algorithm>

namespace {

bool allAtOrBefore(const QList<MessageEntity> &rows, qint64 clearTime)
{
    return std::all_of(rows.begin(), rows.end(), [clearTime](const MessageEntity &m) { return m.timestamp <= clearTime; });
}

// The id of the page's oldest row: where the next older page starts.
QString oldestId(const QList<MessageEntity> &rows)
{
    const auto oldest = std::min_element(rows.begin(), rows.end(), [](const MessageEntity &a, const MessageEntity &b) {
        return a.timestamp < b.timestamp;
    });
    return oldest == rows.end() ? QString() : oldest->messageId;
}

// An older page as it is stored: without what came before the conversation was cleared
// (at clearTime) or what the user deleted here.
struct OlderRows {
    HistoryRepair::Stored page;
    qint64 clearTime = 0;
};
QCoro::Task<OlderRows> storeOlderPage(QString me, QString sessionId, QJsonArray items)
{
    OlderRows out;
    const std::optional<SessionEntity> session = co_await AppDatabase::instance().getSession(me, sessionId);
    out.clearTime = session ? session->clearTimestamp : 0;
    out.page = co_await HistoryRepair::store(me, sessionId, items, MessageSource::HistoryPage, out.clearTime);
    co_return out;
}

// The first row above a skip in the stored sequence numbers not asked about yet: the rows
// below it are not the next messages. Rows without a number (tips, own rows still on their
// way) are passed over.
std::optional<qsizetype> holeBelow(const QList<MessageEntity> &newestFirst, const QSet<QString> &asked)
{
    std::optional<qsizetype> above;
    for (qsizetype i = 0; i < newestFirst.size(); ++i) {
        const qint64 n = newestFirst[i].seqNo.value_or(0);
        if (n <= 0)
            continue;
        if (above && newestFirst[*above].seqNo.value_or(0) > n + 1 && !asked.contains(newestFirst[*above].messageId))
            return above;
        above = i;
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<int>> ChatPageDataMixin::_fillHole(QList<MessageEntity> newestFirst, int shown, bool insideOnly)
{
    const std::optional<qsizetype> hole = holeBelow(newestFirst, _askedHoles);
    if (!hole || (insideOnly && *hole + 1 >= shown))
        co_return std::nullopt;
    const std::optional<QString> meOpt = _me();
    if (!meOpt)
        co_return std::nullopt;
    const QString me = *meOpt;
    const QString sessionId = _sessionId;
    const QString above = newestFirst[*hole].messageId;
    QPointer<ChatPageDataMixin> self(this);
    const Page page = co_await _fetchPage(kServerPage, above);
    if (!self)
        co_return std::nullopt;
    // What the service answered below this row is all it has there.
    self->_askedHoles.insert(above);
    if (!page.answered)
        co_return std::nullopt;
    const OlderRows older = co_await storeOlderPage(me, sessionId, page.items);
    const QList<MessageEntity> &rows = older.page.saved;
    // The screen shows down to the row above the skip and what came below it, so no row of
    // the island beyond shows before the service's rows that go between.
    const int through = int(*hole) + 1;
    if (rows.isEmpty())
        co_return through < shown ? shown : int(newestFirst.size());
    co_return std::min(shown, through) + int(rows.size());
}

bool ChatPageDataMixin::_usesPlainHistory() const
{
    return _chatType != ChatType::group || _groupMembers.size() > kLargeGroup;
}

QCoro::Task<ChatPageDataMixin::Page> ChatPageDataMixin::_fetchPage(int limit, std::optional<QString> minId)
{
    QPointer<ChatPageDataMixin> self(this);
    const QString sessionId = _sessionId;
    const QString gid = groupId();
    Page page;
    if (_usesPlainHistory()) {
        const std::optional<QJsonArray> items =
            co_await MessageApiService::fetchMessageHistory(sessionId, std::nullopt, limit, minId);
        page.answered = items.has_value();
        page.items = items.value_or(QJsonArray());
        co_return page;
    }
    const std::optional<QJsonObject> reply =
        co_await MessageApiService::fetchMessageHistoryWithSender(limit, sessionId, minId);
    if (!reply)
        co_return page;
    for (const char *key : {"messages", "records", "list"}) {
        const QJsonValue v = reply->value(QLatin1String(key));
        if (v.isArray()) {
            page.items = v.toArray();
            page.answered = true;
            break;
        }
    }
    // The senders are stored before the messages that name them.
    if (const QJsonValue senders = reply->value(QLatin1String("senderMap")); senders.isObject() && self)
        co_await self->_processAndCacheSenderMap(senders.toObject(), gid);
    co_return page;
}

QCoro::Task<> ChatPageDataMixin::loadHistory(std::function<void()> onSaved)
{
    QPointer<ChatPageDataMixin> self(this);
    co_await _loadFirstPage(std::move(onSaved));
    if (self)
        co_await self->_fillHoleOnScreen();
}

QCoro::Task<> ChatPageDataMixin::_fillHoleOnScreen()
{
    const std::optional<QString> me = _me();
    if (!me)
        co_return;
    const QString sessionId = _sessionId;
    QPointer<ChatPageDataMixin> self(this);
    try {
        const int shown = messageLimitProvider(_ref, sessionId).value();
        const QList<MessageEntity> window = co_await AppDatabase::instance().getMessagePage(*me, sessionId, shown);
        if (!self)
            co_return;
        const std::optional<int> filled = co_await self->_fillHole(window, shown, true);
        if (self && filled && self->_mounted)
            messageLimitProvider(self->_ref, sessionId).setValue(*filled);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatPageDataMixin] filling a skip in the history: %1 ======").arg(errorMessage(e)));
    }
}

QCoro::Task<> ChatPageDataMixin::_loadFirstPage(std::function<void()> onSaved)
{
    const std::optional<QString> meOpt = _me();
    if (!meOpt)
        co_return;
    const QString me = *meOpt;
    const QString sessionId = _sessionId;
    QPointer<ChatPageDataMixin> self(this);
    AppDatabase &db = AppDatabase::instance();
    try {
        const QList<MessageEntity> local = co_await db.getMessagePage(me, sessionId, kLocalPage);
        const std::optional<SessionEntity> session = co_await db.getSession(me, sessionId);
        const qint64 unread = session ? session->unreadCount : 0;
        const std::optional<QString> newestLocal =
            local.isEmpty() ? std::nullopt : std::optional<QString>(local.first().messageId);
        const std::optional<QString> lastId = session ? session->lastMessageId : std::nullopt;
        if (!local.isEmpty() && unread == 0 && (!lastId || lastId->isEmpty() || lastId == newestLocal))
            co_return;
        if (!self)
            co_return;
        const int limit = unread > kLocalPage ? int(std::min<qint64>(unread, kFirstPageCap)) : kLocalPage;
        const Page page = co_await _fetchPage(limit, std::nullopt);
        if (page.items.isEmpty())
            co_return;

        const qint64 clearTime = session ? session->clearTimestamp : 0;
        const HistoryRepair::Stored stored =
            co_await HistoryRepair::store(me, sessionId, page.items, MessageSource::HistoryPage, clearTime, true);
        if (stored.saved.isEmpty()) {
            // Only a page with nothing newer than the clear time ends the history; one emptied by
            // deleted or blank messages leaves older pages to fetch.
            if (self && allAtOrBefore(stored.read, clearTime))
                self->_noMoreHistory = true;
            co_return;
        }
        if (self && self->_mounted && onSaved)
            onSaved();
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatPageDataMixin] loadHistory: %1 ======").arg(errorMessage(e)));
    }
}

QCoro::Task<> ChatPageDataMixin::loadMoreHistory()
{
    const std::optional<QString> meOpt = _me();
    if (_isLoadingMore || _noMoreHistory || !meOpt)
        co_return;
    const QString me = *meOpt;
    const QString sessionId = _sessionId;
    QPointer<ChatPageDataMixin> self(this);
    AppDatabase &db = AppDatabase::instance();
    _isLoadingMore = true;
    try {
        StateProvider<int> &limitHolder = messageLimitProvider(_ref, sessionId);
        const int limit = limitHolder.value();
        const QList<MessageEntity> local = co_await db.getMessagePage(me, sessionId, limit + kLocalPage);
        if (!self)
            co_return;
        // The store's older rows show only where they follow on by number.
        const std::optional<int> filled = co_await self->_fillHole(local, limit, false);
        if (!self)
            co_return;
        if (filled) {
            if (_mounted)
                messageLimitProvider(_ref, sessionId).setValue(*filled);
            _isLoadingMore = false;
            co_return;
        }
        if (local.size() > limit) {
            if (_mounted)
                messageLimitProvider(_ref, sessionId).setValue(int(local.size()));
            _isLoadingMore = false;
            co_return;
        }
        const QString oldestLocal = local.isEmpty() ? QString() : local.last().messageId;
        std::optional<QString> minId;
        if (!oldestLocal.isEmpty())
            minId = oldestLocal;
        if (_olderCursor && _olderCursor->first == oldestLocal)
            minId = _olderCursor->second;

        for (int skipped = 0;; ++skipped) {
            const Page page = co_await self->_fetchPage(kServerPage, minId);
            if (!self)
                co_return;
            if (page.items.isEmpty()) {
                _noMoreHistory = true;
                break;
            }
            const OlderRows older = co_await storeOlderPage(me, sessionId, page.items);
            const QList<MessageEntity> &rows = older.page.saved;
            const qint64 clearTime = older.clearTime;
            if (!rows.isEmpty()) {
                if (!self)
                    co_return;
                _olderCursor.reset();
                if (_mounted) {
                    StateProvider<int> &holder = messageLimitProvider(_ref, sessionId);
                    holder.setValue(holder.value() + int(rows.size()));
                }
                break;
            }
            if (!self)
                co_return;
            if (allAtOrBefore(older.page.read, clearTime)) {
                _noMoreHistory = true;
                break;
            }
            // Every message of the page was deleted here: older ones may still be there.
            minId = oldestId(older.page.read);
            _olderCursor = qMakePair(oldestLocal, *minId);
            if (skipped + 1 >= kSkippedPagesPerLoad)
                break;
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatPageDataMixin] loadMoreHistory: %1 ======").arg(errorMessage(e)));
    }
    if (self)
        self->_isLoadingMore = false;
}

QCoro::Task<> ChatPageDataMixin::_processAndCacheSenderMap(QJsonObject senderMap, QString groupId)
{
    const QString me = _me().value_or(QString());
    if (me.isEmpty() || senderMap.isEmpty())
        co_return;
    QPointer<ChatPageDataMixin> self(this);
    QList<GroupMemberEntity> rows;
    for (auto it = senderMap.constBegin(); it != senderMap.constEnd(); ++it) {
        if (it.value().isObject())
            rows.append(ChatHistoryRows::senderMember(it.key(), it.value().toObject(), me, groupId));
    }
    if (rows.isEmpty())
        co_return;
    co_await AppDatabase::instance().saveGroupMembers(rows);
    if (!self || !self->_mounted)
        co_return;
    QHash<QString, GroupMemberEntity> next = _groupMembers;
    for (const GroupMemberEntity &m : rows)
        next.insert(m.memberUserId, m);
    _groupMembers = std::move(next);
    emit changed();
}

QCoro::Task<> ChatPageDataMixin::markRead()
{
    const std::optional<QString> meOpt = _me();
    if (_isMarkingRead || !meOpt)
        co_return;
    const QString me = *meOpt;
    const QString sessionId = _sessionId;
    QPointer<ChatPageDataMixin> self(this);
    AppDatabase &db = AppDatabase::instance();
    _isMarkingRead = true;
    try {
        const std::optional<SessionEntity> session = co_await db.getSession(me, sessionId);
        if (session && session->unreadCount >= 1) {
            co_await db.clearUnreadCount(me, sessionId);
            // Only an id the service gave: a frame without one got an id made here.
            const std::optional<QString> messageId = co_await db.readReportId(me, sessionId, session->lastMessageId);
            co_await MessageApiService::markSessionRead(messageId, sessionId, me);
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatPageDataMixin] markRead ERROR: %1 ======").arg(errorMessage(e)));
    }
    if (self)
        self->_isMarkingRead = false;
}
