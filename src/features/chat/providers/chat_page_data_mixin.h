#pragma once

#include "core/database/database_worker.h"
#include "core/database/tables.h"
#include "features/chat/models/chat_values.h"
#include "features/chat/providers/chat_cache_store.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ProviderContainer;

// The data side of one chat screen: header, peer and group state, members,
// pinned message and notice, history loading and paging, read reports. The
// screen owns it; it works on its own too. Only this object writes its state (the
// screen tells it what happened through the methods below), on the UI thread, each
// change followed by changed(); after dispose() results are dropped.
class ChatPageDataMixin final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kUserInfoTtlMs = 300000;
    static constexpr int kLocalPage = 30;
    static constexpr int kServerPage = 30;
    // A first page sized by the unread count stays within what one answer and one save handle well.
    static constexpr int kFirstPageCap = 100;
    // Groups with more known members than this page without the sender map.
    static constexpr int kLargeGroup = 100;
    // Pages wholly made of locally deleted messages skipped in one older-page load.
    static constexpr int kSkippedPagesPerLoad = 5;

    ChatPageDataMixin(ProviderContainer &ref, QString sessionId, QObject *parent = nullptr);
    ~ChatPageDataMixin() override;

    [[nodiscard]] const QString &actualSessionId() const { return _sessionId; }
    // Whether the account signed in now is the one this chat was opened for; the first
    // account seen owns a chat opened before anyone was known.
    [[nodiscard]] bool belongsTo(const QString &userId);
    // The group's bare id; empty for a chat that is no group.
    [[nodiscard]] QString groupId() const;
    [[nodiscard]] bool isMounted() const { return _mounted; }
    // The screen is gone: watches and the listener end, results still on their way are dropped.
    void dispose();

    // ---- header and session state
    void initSessionHeaderFromCache();
    QCoro::Task<> loadSessionData();
    void cancelSubscriptions();
    [[nodiscard]] static bool _isMapEqual(const std::optional<QJsonObject> &a, const std::optional<QJsonObject> &b);

    // ---- follow-up loads
    QCoro::Task<> fetchTargetUserInfo(QString userId, QString myId);
    QCoro::Task<> syncGroupMembers(QString groupId);
    QCoro::Task<> loadGroupNotice(QString groupId);

    // ---- history and reading
    QCoro::Task<> loadHistory(std::function<void()> onSaved = {});
    QCoro::Task<> loadMoreHistory();
    QCoro::Task<> markRead();
    QCoro::Task<> _processAndCacheSenderMap(QJsonObject senderMap, QString groupId);

    // ---- quotes
    // Looks the quoted message up in the store, once per quoting message, and caches its
    // quote under the quoting message's id; quoteResolved follows. Failures are swallowed.
    QCoro::Task<> fetchQuoteFromDbAsync(QString ownerMessageId, QString quoteId);


    // The mentions of the text being composed, as the input bar shows them: "userId",
    // "showNickName", "headImage"; an id the group does not know gives no item.
    [[nodiscard]] QList<QJsonObject> atUsers() const;

    // ---- what happened on the screen; each changes the state below and says so by changed()
    // The screen opened: it shows `title` until a load names the chat. Nothing listens yet.
    void opened(const QString &title);
    // The message stream delivered these rows (newest first). No signal: the screen follows the stream itself.
    void messagesShown(QList<MessageEntity> newestFirst);
    // The user chose a message to quote, or closed the quote.
    void quoteChosen(const MessageEntity &row);
    void quoteCancelled();
    // A member was mentioned from the list; the picker's choice replaced the mentions.
    void mentionAdded(const QString &userId);
    void mentionsPicked(const QStringList &userIds);
    // The composed text went out, with its quote and mentions.
    void composedMessageSent();
    // The user pinned this message here; the notifier tells the other chats.
    void messagePinned(const QJsonObject &pinned);

    // ---- the state the screen shows (in the order the screen declares it); written only here
    [[nodiscard]] const QString &chatTitle() const { return _chatTitle; }
    [[nodiscard]] ChatType chatType() const { return _chatType; }
    [[nodiscard]] bool isOnline() const { return _isOnline; }
    [[nodiscard]] bool isBusy() const { return _isBusy; }
    [[nodiscard]] bool isLiang() const { return _isLiang; }
    [[nodiscard]] bool isGroupLiang() const { return _isGroupLiang; }
    [[nodiscard]] qint64 groupLevel() const { return _groupLevel; }
    [[nodiscard]] const std::optional<QString> &vipBadge() const { return _vipBadge; }
    [[nodiscard]] const std::optional<QString> &lastOfflineTime() const { return _lastOfflineTime; }
    [[nodiscard]] bool isTargetBanned() const { return _isTargetBanned; }
    [[nodiscard]] qint64 targetStatus() const { return _targetStatus; }
    [[nodiscard]] bool isLoadingMore() const { return _isLoadingMore; }
    [[nodiscard]] bool noMoreHistory() const { return _noMoreHistory; }
    [[nodiscard]] bool isSavingTargetUser() const { return _isSavingTargetUser; }
    [[nodiscard]] const QString &chatAvatar() const { return _chatAvatar; }
    [[nodiscard]] const QString &targetAvatarAccessory() const { return _targetAvatarAccessory; }
    [[nodiscard]] bool isGroupOwner() const { return _isGroupOwner; }
    [[nodiscard]] bool isGroupManager() const { return _isGroupManager; }
    [[nodiscard]] bool isAllMuted() const { return _isAllMuted; }
    [[nodiscard]] bool isSelfMuted() const { return _isSelfMuted; }
    [[nodiscard]] bool isQuit() const { return _isQuit; }
    [[nodiscard]] bool isAllowShareCard() const { return _isAllowShareCard; }
    [[nodiscard]] bool isForbidForward() const { return _isForbidForward; }
    [[nodiscard]] bool isForbidSave() const { return _isForbidSave; }
    [[nodiscard]] bool isForbidCollect() const { return _isForbidCollect; }
    [[nodiscard]] const std::optional<QString> &groupOwnerId() const { return _groupOwnerId; }
    [[nodiscard]] const QHash<QString, GroupMemberEntity> &groupMembers() const { return _groupMembers; }
    [[nodiscard]] const std::optional<MessageEntity> &quotedMessage() const { return _quotedMessage; }
    [[nodiscard]] const std::optional<QJsonObject> &topMessage() const { return _topMessage; }
    [[nodiscard]] const std::optional<QJsonObject> &groupNotice() const { return _groupNotice; }
    [[nodiscard]] const QList<MessageEntity> &loadedMessages() const { return _loadedMessages; }
    [[nodiscard]] const QStringList &atUserIds() const { return _atUserIds; }
    [[nodiscard]] const QHash<QString, DecodedQuote> &quoteCache() const { return _quoteCache; }
    [[nodiscard]] const QSet<QString> &quoteLoadingIds() const { return _quoteLoadingIds; }
    [[nodiscard]] bool isMarkingRead() const { return _isMarkingRead; }
    [[nodiscard]] const WatchHandle &groupSummarySubscription() const { return _groupSummarySubscription; }
    [[nodiscard]] const WatchHandle &selfMemberSubscription() const { return _selfMemberSubscription; }
    [[nodiscard]] const WatchHandle &friendSubscription() const { return _friendSubscription; }
    [[nodiscard]] const QMetaObject::Connection &topMessageListener() const { return _topMessageListener; }
    [[nodiscard]] const QSet<QString> &userInfoFetchingIds() const { return _userInfoFetchingIds; }

signals:
    void changed();
    void quoteResolved(const QString &ownerMessageId);

private:
    QString _chatTitle;
    ChatType _chatType = ChatType::single;
    bool _isOnline = false;
    bool _isBusy = false;
    bool _isLiang = false;
    bool _isGroupLiang = false;
    qint64 _groupLevel = 0;
    std::optional<QString> _vipBadge;
    std::optional<QString> _lastOfflineTime;
    bool _isTargetBanned = false;
    qint64 _targetStatus = 0;
    bool _isLoadingMore = false;
    bool _noMoreHistory = false;
    bool _isSavingTargetUser = false;
    QString _chatAvatar;
    QString _targetAvatarAccessory;
    bool _isGroupOwner = false;
    bool _isGroupManager = false;
    bool _isAllMuted = false;
    bool _isSelfMuted = false;
    bool _isQuit = false;
    bool _isAllowShareCard = true;
    bool _isForbidForward = false;
    bool _isForbidSave = false;
    bool _isForbidCollect = false;
    std::optional<QString> _groupOwnerId;
    QHash<QString, GroupMemberEntity> _groupMembers;
    std::optional<MessageEntity> _quotedMessage;
    std::optional<QJsonObject> _topMessage;
    std::optional<QJsonObject> _groupNotice;
    QList<MessageEntity> _loadedMessages;
    QStringList _atUserIds;
    QHash<QString, DecodedQuote> _quoteCache;
    QSet<QString> _quoteLoadingIds;
    bool _isMarkingRead = false;
    WatchHandle _groupSummarySubscription;
    WatchHandle _selfMemberSubscription;
    WatchHandle _friendSubscription;
    QMetaObject::Connection _topMessageListener;
    QMetaObject::Connection _noticeListener;
    QSet<QString> _userInfoFetchingIds;

    [[nodiscard]] std::optional<QString> _me() const;
    [[nodiscard]] ChatCaches &_caches(const QString &account);
    QString _owner;
    [[nodiscard]] bool _usesPlainHistory() const;

    QCoro::Task<> _loadPrivate(QString me, QString peerId);
    QCoro::Task<> _loadGroup(QString me, QString fallback);
    QCoro::Task<> _loadGroupInfo(QString me, QString groupId);
    static QCoro::Task<> _repairGap(QString me, QString sessionId, qint64 afterSeqNo, qint64 lastSeqNo);
    void _applyFallbackTitle(const QString &fallback);
    void _onFriendRow(const std::optional<FriendEntity> &row);
    void _onGroupSummary(const std::optional<GroupSummaryEntity> &row);
    // The flags, owner, avatar, level and kind a group summary row gives the header.
    void _takeGroupSummary(const GroupSummaryEntity &row, const QString &me,
                           const std::optional<SessionEntity> &session);
    void _onSelfMember(const std::optional<GroupMemberEntity> &row);
    void _onTopMessageChanged();
    void _listenForTopMessage();
    void _listenForNotices();
    void _markQuit(const QString &me, const QString &groupId);

    struct Page {
        QJsonArray items;
        bool answered = false; // false: the answer had another shape
    };
    QCoro::Task<Page> _fetchPage(int limit, std::optional<QString> minId);
    // Where the stored numbers skip below a row not asked about yet (the sign-in repairs and
    // the first page can leave islands), asks the service for the page older than that row
    // and stores it. newestFirst is the store's page, of which the first `shown` rows are on
    // screen; with insideOnly only a skip among those counts. The new number of rows to show,
    // or nothing when there was no such skip.
    QCoro::Task<std::optional<int>> _fillHole(QList<MessageEntity> newestFirst, int shown, bool insideOnly);
    // The newest page when the service has newer messages than the store (loadHistory's first step).
    QCoro::Task<> _loadFirstPage(std::function<void()> onSaved);
    // A skip among the rows on screen filled, once the chat opens.
    QCoro::Task<> _fillHoleOnScreen();

    ProviderContainer &_ref;
    QString _sessionId;
    bool _mounted = true;
    // The session row read by the last group load: the level and kind fallbacks of the summary watch.
    std::optional<SessionEntity> _groupSession;
    // Where older pages go on when the last ones held only messages deleted here,
    // and the oldest local id it was found from.
    std::optional<QPair<QString, QString>> _olderCursor;
    // Rows above a skip in the stored numbers whose older page was already asked for: what the
    // service answered there is all it has, so paging goes on from the store.
    QSet<QString> _askedHoles;
};
