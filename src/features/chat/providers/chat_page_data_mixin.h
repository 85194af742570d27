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
// screen owns it; it works on its own too. Values change on the UI thread only,
// each change followed by changed(); after dispose() results are dropped.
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

    // ---- the state the screen shows (in the order the screen declares it)
    QString chatTitle;
    ChatType chatType = ChatType::single;
    bool isOnline = false;
    bool isBusy = false;
    bool isLiang = false;
    bool isGroupLiang = false;
    qint64 groupLevel = 0;
    std::optional<QString> vipBadge;
    std::optional<QString> lastOfflineTime;
    bool isTargetBanned = false;
    qint64 targetStatus = 0;
    bool isLoadingMore = false;
    bool noMoreHistory = false;
    bool isSavingTargetUser = false;
    QString chatAvatar;
    QString targetAvatarAccessory;
    bool isGroupOwner = false;
    bool isGroupManager = false;
    bool isAllMuted = false;
    bool isSelfMuted = false;
    bool isQuit = false;
    bool isAllowShareCard = true;
    bool isForbidForward = false;
    bool isForbidSave = false;
    bool isForbidCollect = false;
    std::optional<QString> groupOwnerId;
    QHash<QString, GroupMemberEntity> groupMembers;
    std::optional<MessageEntity> quotedMessage;
    std::optional<QJsonObject> topMessage;
    std::optional<QJsonObject> groupNotice;
    QList<MessageEntity> loadedMessages;
    QSet<QString> effectSeenMessageIds;
    bool isFirstLoad = true;
    QStringList atUserIds;
    QHash<QString, DecodedQuote> quoteCache;
    QSet<QString> quoteLoadingIds;
    bool isMarkingRead = false;
    WatchHandle groupSummarySubscription;
    WatchHandle selfMemberSubscription;
    WatchHandle friendSubscription;
    QMetaObject::Connection topMessageListener;
    QMetaObject::Connection noticeListener;
    QSet<QString> userInfoFetchingIds;

signals:
    void changed();
    void quoteResolved(const QString &ownerMessageId);

private:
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
