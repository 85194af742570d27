/*
 * Turns raw history answers into stored message rows. store maps the items, filters them and
 * writes what is left, while fetchAfter walks a sequence gap by handing each page to store and
 * starting the next request at the highest number read. Both are coroutines that may resume after
 * the account has changed, so requireUser is called between a wait and the work that follows it.
 */
#include "features/message/services/history_repair.h"

#include "core/common/debug_print.h"
#include "core/database/app_database.h"
#include "features/message/services/message_api_service.h"
#include "features/session/providers/signed_in_user.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace {

// Every write re-reads the signed-in id: a sign-out or an account switch in
// between must not write this account's history into another.
QString requireUser(const QString &owner)
{
    const auto &active = SignedInUser::activeUserId();
    if (!active || *active != owner)
        throw std::runtime_error("the account that asked for the history is no longer signed in");
    return owner;
}

} // namespace

bool HistoryRepair::isBlankText(const MessageEntity &row)
{
    // The row's type may be spelled as a code or as a word, and both count as text. A row of
    // another type is never blank, even with empty content.
    const bool text = row.type == QLatin1String("0") || row.type == QLatin1String("text");
    return text && row.content.trimmed().isEmpty();
}

QCoro::Task<HistoryRepair::Stored> HistoryRepair::store(QString owner, QString sessionId, QJsonArray items,
                                                        MessageSource source, std::optional<qint64> clearTime,
                                                        bool dropBlankTexts)
{
    AppDatabase &db = AppDatabase::instance();
    Stored out;
    out.read = MessageRowMapper::mapHistory(items, owner, sessionId, source);
    QStringList ids;
    ids.reserve(out.read.size());
    for (const MessageEntity &row : std::as_const(out.read))
        ids.append(row.messageId);
    // Deleted here stays deleted, whichever load brings the message back.
    const QSet<QString> deleted = co_await db.getDeletedMessageIds(owner, ids);
    for (const MessageEntity &row : std::as_const(out.read)) {
        // The bound is inclusive: with clearTime 1000, a row stamped 1000 is dropped and one
        // stamped 1001 stays.
        const bool cleared = clearTime && row.timestamp <= *clearTime;
        if (!cleared && !deleted.contains(row.messageId) && !(dropBlankTexts && isBlankText(row)))
            out.saved.append(row);
    }
    if (!out.saved.isEmpty()) {
        // The look-up of deleted ids has suspended since the caller's own check, so the account is
        // checked again with no wait before the save starts.
        requireUser(owner);
        co_await db.saveMessages(out.saved);
    }
    co_return out;
}

QCoro::Task<qsizetype> HistoryRepair::fetchAfter(QString owner, QString sessionId, qint64 after, qint64 upTo, int pages)
{
    qsizetype saved = 0;
    // When upTo is not above after, nothing is asked and the result is 0.
    for (int asked = 0; upTo > after && asked < pages; ++asked) {
        const std::optional<QJsonArray> items = co_await MessageApiService::fetchMessageHistory(sessionId, after, 100);
        if (!items || items->isEmpty())
            break;
        requireUser(owner);
        const Stored page = co_await store(owner, sessionId, *items, MessageSource::History);
        // Progress is measured on the rows read, not on those saved, so a page of deleted messages
        // still moves the walk on. A row without a number counts as 0 and cannot move it.
        qint64 reached = after;
        for (const MessageEntity &row : page.read)
            reached = std::max(reached, row.seqNo.value_or(0));
        saved += page.saved.size();
        debugPrint(
            QStringLiteral("====== [SEQ_NO GAP] %1: saved %2 messages ======").arg(sessionId).arg(page.saved.size()));
        // Deleted ones lower the stored maximum, so every repair asks for them again.
        if (reached <= after)
            break;
        after = reached;
    }
    co_return saved;
}
