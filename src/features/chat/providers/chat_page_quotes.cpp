/*
 * Resolves the quoted message of a chat bubble from the local database, without asking the server.
 * The row is looked up by quoteId, its sender is given a display name, and the result is cached
 * under the id of the message that holds the quote. Views learn of it through quoteResolved and
 * changed.
 */
#include "features/chat/providers/chat_page_data_mixin.h"

#include "core/common/debug_print.h"
#include "core/common/session_id_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "features/chat/models/chat_bubble_rules.h"

#include <QPointer>

QCoro::Task<> ChatPageDataMixin::fetchQuoteFromDbAsync(QString ownerMessageId, QString quoteId)
{
    // The id is entered before the first suspension, so repeated requests for one bubble do not
    // start parallel lookups.
    if (_quoteLoadingIds.contains(ownerMessageId))
        co_return;
    _quoteLoadingIds.insert(ownerMessageId);
    const std::optional<QString> meOpt = _me();
    if (!meOpt)
        co_return;
    const QString me = *meOpt;
    const QString sessionId = _sessionId;
    QPointer<ChatPageDataMixin> self(this);
    AppDatabase &db = AppDatabase::instance();
    try {
        const std::optional<MessageEntity> quoted = co_await db.getMessageByMessageId(me, quoteId);
        if (!self || !quoted)
            co_return;
        QString name;
        if (quoted->isSelf || quoted->sendId == me) {
            name = QStringLiteral("我");
        } else {
            // The chat title is the fallback when no better name is found below.
            name = _chatTitle;
            if (SessionIdUtil::groupIdOf(sessionId)) {
                // No co_await lies between finding the member and reading it, so the iterator
                // stays valid.
                const auto m = _groupMembers.constFind(quoted->sendId);
                if (m != _groupMembers.constEnd() && !m->showNickName.isEmpty())
                    name = m->showNickName;
            } else {
                const std::optional<FriendEntity> f = co_await db.getFriend(me, quoted->sendId);
                if (!self)
                    co_return;
                if (f) {
                    // Own remark first, then the shown name, then the nickname.
                    if (f->remarkNickName && !f->remarkNickName->isEmpty())
                        name = *f->remarkNickName;
                    else if (!f->showNickName.isEmpty())
                        name = f->showNickName;
                    else
                        name = f->nickname;
                } else {
                    const std::optional<UserEntity> u = co_await db.getUser(quoted->sendId);
                    if (!self)
                        co_return;
                    if (u)
                        name = u->nickname;
                }
            }
            // The title may still be its loading placeholder, which must not be cached as a
            // sender's name.
            if (name == QStringLiteral("加载中..."))
                name = QStringLiteral("好友");
        }
        // The cache is filled even when the page is not mounted; only the signals are withheld.
        _quoteCache.insert(ownerMessageId, ChatBubbleRules::quoteFromStoredRow(*quoted, quoteId, name));
        if (_mounted) {
            emit quoteResolved(ownerMessageId);
            emit changed();
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatPageDataMixin] fetchQuoteFromDbAsync: %1 ======").arg(errorMessage(e)));
    }
}
