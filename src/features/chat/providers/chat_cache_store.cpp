/*
 * Keeps the chat caches in memory, one set per account, and merges header details into them.
 * Header writes go through updateSessionHeaderCache(), which files them under the active account
 * and drops them when nobody is signed in. SessionLinks::accountChanged empties the whole store,
 * so an entry lasts no longer than the sign-in it was made under.
 */
#include "features/chat/providers/chat_cache_store.h"

#include "core/common/provider_container.h"
#include "core/common/session_id_util.h"
#include "features/session/providers/signed_in_user.h"
#include "features/session/services/session_links.h"

ChatCacheStore::ChatCacheStore(ProviderContainer &)
{
    connect(&SessionLinks::instance(), &SessionLinks::accountChanged, this, &ChatCacheStore::clearSessionCaches);
}

ChatCacheStore &ChatCacheStore::of(ProviderContainer &ref)
{
    return ref.get<ChatCacheStore>();
}

const ChatCaches *ChatCacheStore::find(const QString &account) const
{
    const auto it = _byAccount.constFind(account);
    // The pointer leads into the hash, so use it before the next insert or clear.
    return it == _byAccount.constEnd() ? nullptr : &*it;
}

void ChatCacheStore::updateSessionHeaderCache(const QString &sessionId, const QString &title, const QString &avatar,
                                              const HeaderFlags &flags)
{
    const std::optional<QString> &account = SignedInUser::activeUserId();
    if (sessionId.isEmpty() || !account)
        return;
    SessionHeader &h = caches(*account).sessionHeaderCache[sessionId];
    if (!title.isEmpty())
        h.title = title;
    if (!avatar.isEmpty())
        h.avatar = avatar;
    // Tests whether a flag was given, not its value: isOnline = false replaces a cached true.
    if (flags.isOnline)
        h.flags.isOnline = flags.isOnline;
    if (flags.isBusy)
        h.flags.isBusy = flags.isBusy;
    if (flags.isLiang)
        h.flags.isLiang = flags.isLiang;
    if (flags.vipBadge)
        h.flags.vipBadge = flags.vipBadge;
    if (flags.groupLevel)
        h.flags.groupLevel = flags.groupLevel;
    if (flags.isGroupLiang)
        h.flags.isGroupLiang = flags.isGroupLiang;
}

void ChatCacheStore::seedPrivateChatHeader(const QString &userId, const QString &title, const QString &avatar,
                                           std::optional<bool> isBusy, std::optional<bool> isOnline)
{
    const QString me = SignedInUser::activeUserId().value_or(QString());
    // The peer's own id stands in when no id for the pair can be formed.
    const QString key = SessionIdUtil::privateSessionId(me, userId).value_or(SessionIdUtil::peerSessionId(userId));
    HeaderFlags flags;
    flags.isOnline = isOnline;
    flags.isBusy = isBusy;
    updateSessionHeaderCache(key, title, avatar, flags);
}
