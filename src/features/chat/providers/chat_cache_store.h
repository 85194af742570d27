#pragma once

#include "core/database/tables.h"
#include "features/chat/models/chat_values.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

class ProviderContainer;

// What chats leave behind for the next chat of the same conversation, for one account.
// A key held with no value differs from a missing key: the next chat copies the "none".
struct ChatCaches {
    QHash<QString, SessionHeader> sessionHeaderCache;                   // by session id
    QHash<QString, QHash<QString, GroupMemberEntity>> groupMemberCache; // by group id
    QHash<QString, std::optional<QJsonObject>> topMessageCache;         // by session id
    QHash<QString, std::optional<QJsonObject>> groupNoticeCache;        // by session id
    QHash<QString, QString> offlineTimeCache;                           // by peer id
    QHash<QString, qint64> userInfoFetchTtl;                            // by peer id: when the last fetch began
};

// The chats' caches of one program, per account. Emptied when another account or
// none is signed in, so nothing cached for one account reaches the next.
class ChatCacheStore final : public QObject {
    Q_OBJECT
public:
    explicit ChatCacheStore(ProviderContainer &ref);
    [[nodiscard]] static ChatCacheStore &of(ProviderContainer &ref);

    [[nodiscard]] ChatCaches &caches(const QString &account) { return _byAccount[account]; }
    // The caches of that account, if any chat left something.
    [[nodiscard]] const ChatCaches *find(const QString &account) const;

    // What a chat's header is known to show, for the signed-in account; an empty
    // title or avatar, or an absent flag, keeps what is cached.
    void updateSessionHeaderCache(const QString &sessionId, const QString &title, const QString &avatar,
                                  const HeaderFlags &flags = {});
    // The header of the chat with that user, under the id that names both users.
    void seedPrivateChatHeader(const QString &userId, const QString &title, const QString &avatar,
                               std::optional<bool> isBusy = std::nullopt, std::optional<bool> isOnline = std::nullopt);
    void clearSessionCaches() { _byAccount.clear(); }

private:
    QHash<QString, ChatCaches> _byAccount;
};
