#pragma once

#include "core/database/app_database.h"
#include "core/database/table_access.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/chat/providers/chat_page_data_mixin.h"
#include "support/manual_clock.h"
#include "support/session_fixture.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <memory>

// A signed-in session on loopback and a temp store, with the clock in the test's hand,
// and the rows and answers the chat tests start from.
class ChatFixture final {
public:
    explicit ChatFixture(const QString &me = QStringLiteral("7"))
    {
        session.makeContainer();
        signIn(me);
    }
    ~ChatFixture()
    {
        chats.clear();
        session.rest.drain();
        settle(session.db.worker());
    }

    void signIn(const QString &id)
    {
        UserEntity user;
        user.userId = id;
        user.nickname = QStringLiteral("me ") + id;
        currentUserProvider(ref()).setState(user);
        me = id;
    }

    ProviderContainer &ref() { return *session.container; }
    AppDatabase &db() { return session.db; }
    FakeService &service() { return session.rest.service; }

    ChatPageDataMixin &open(const QString &sessionId)
    {
        chats.push_back(std::make_unique<ChatPageDataMixin>(ref(), sessionId));
        return *chats.back();
    }

    template<typename Row>
    void insert(const Row &row)
    {
        await(db().worker().run([row](SqlConnection &c) { insertRow<typename Row::Table>(c, row); }));
    }

    // Until every request the detached work has started is answered and its writes are in.
    void drain()
    {
        session.rest.drain();
        settle(db().worker());
    }

    // One turn of the chat's timers, the service, the store and the event loop.
    void pump()
    {
        clock.advance(std::chrono::milliseconds(120));
        drain();
        QCoreApplication::processEvents();
    }
    template<typename Pred>
    bool pumpUntil(Pred pred, int rounds = 100)
    {
        for (int i = 0; i < rounds; ++i) {
            if (pred())
                return true;
            pump();
        }
        return pred();
    }

    // Drains until pred holds (detached work hops between the service and the store several times).
    template<typename Pred>
    bool until(Pred pred)
    {
        for (int i = 0; i < 200; ++i) {
            if (pred())
                return true;
            drain();
        }
        return pred();
    }

    // The handler answers {"code":200,"data":data} at the exact path.
    void answer(const QByteArray &method, const QString &path, const QJsonValue &data)
    {
        service().on(method, path, [data](const FakeRequest &) { return FakeResponse::envelope(200, data); });
    }
    void fail(const QByteArray &method, const QString &path, const QString &message)
    {
        service().on(method, path,
                     [message](const FakeRequest &) { return FakeResponse::envelope(500, QJsonValue::Null, message); });
    }

    // The stored rows of a conversation, newest first; one row by its message id.
    [[nodiscard]] QList<MessageEntity> rows(const QString &sessionId) { return await(db().getMessagePage(me, sessionId, 100)); }
    [[nodiscard]] std::optional<MessageEntity> row(const QString &messageId)
    {
        return await(db().getMessageByMessageId(me, messageId));
    }
    // A request body as the service read it, decrypted.
    [[nodiscard]] static QJsonObject bodyOf(const FakeRequest &r)
    {
        return r.decryptedJson().value_or(QJsonValue()).toObject();
    }
    [[nodiscard]] QList<QJsonObject> sendBodies() const
    {
        QList<QJsonObject> bodies;
        for (const FakeRequest &r : session.rest.service.requestsTo(QStringLiteral("/message/send")))
            bodies.append(bodyOf(r));
        return bodies;
    }
    [[nodiscard]] static QString toast() { return RestFixture::toastText(); }

    static QJsonObject obj(const char *text) { return QJsonDocument::fromJson(text).object(); }
    static QJsonArray arr(const char *text) { return QJsonDocument::fromJson(text).array(); }

    SessionEntity sessionRow(const QString &sessionId) const
    {
        SessionEntity s;
        s.userId = me;
        s.sessionId = sessionId;
        s.type = sessionId.startsWith(QLatin1String("group_")) ? 2 : 1;
        return s;
    }
    MessageEntity messageRow(const QString &sessionId, const QString &id, qint64 timestamp,
                             std::optional<qint64> seqNo = std::nullopt) const
    {
        MessageEntity m;
        m.id = ++nextRowId;
        m.userId = me;
        m.messageId = id;
        m.sessionId = sessionId;
        m.sendId = QStringLiteral("42");
        m.recvId = me;
        m.type = QStringLiteral("0");
        m.messageType = 0;
        m.content = QStringLiteral("m ") + id;
        m.timestamp = timestamp;
        m.sendTime = timestamp;
        m.status = 1;
        m.seqNo = seqNo;
        return m;
    }
    GroupMemberEntity memberRow(const QString &groupId, const QString &memberId, qint64 version = 0) const
    {
        GroupMemberEntity m;
        m.userId = me;
        m.groupId = groupId;
        m.memberUserId = memberId;
        m.showNickName = QStringLiteral("member ") + memberId;
        m.version = version;
        m.updatedAt = QDateTime::fromMSecsSinceEpoch(0);
        return m;
    }

    // What the group's rows in the store say of the account; an open chat's watches bring it in.
    struct GroupFlags {
        bool owner = false;
        bool manager = false;
        bool allMuted = false;
        bool selfMuted = false;
        bool quit = false;
        bool shareCard = true;
        bool forbidForward = false;
        bool forbidSave = false;
        bool forbidCollect = false;
    };
    void storeGroupFlags(const QString &groupId, const GroupFlags &g)
    {
        GroupSummaryEntity s = await(db().getGroupSummary(me, groupId)).value_or(GroupSummaryEntity{});
        s.userId = me;
        s.groupId = groupId;
        if (g.owner)
            s.ownerId = me;
        else if (s.ownerId.isEmpty() || s.ownerId == me)
            s.ownerId = QStringLiteral("99");
        s.isAllMuted = g.allMuted;
        s.quit = g.quit;
        s.isAllowShareCard = g.shareCard;
        s.isForbidForward = g.forbidForward;
        s.isForbidSave = g.forbidSave;
        s.isForbidCollect = g.forbidCollect;
        await(db().saveGroupSummary(s));
        // The account's member row only when there is one or it has something to say.
        const std::optional<GroupMemberEntity> stored = await(db().getGroupMember(me, groupId, me));
        if (!stored && !g.manager && !g.selfMuted)
            return;
        GroupMemberEntity own = stored.value_or(memberRow(groupId, me));
        own.isManager = g.manager;
        own.isMuted = g.selfMuted;
        await(db().saveGroupMembers({own}));
    }
    [[nodiscard]] static bool showsGroupFlags(const ChatPageDataMixin &chat, const GroupFlags &g)
    {
        return chat.isGroupOwner() == g.owner && chat.isGroupManager() == g.manager && chat.isAllMuted() == g.allMuted
            && chat.isSelfMuted() == g.selfMuted && chat.isQuit() == g.quit && chat.isAllowShareCard() == g.shareCard
            && chat.isForbidForward() == g.forbidForward && chat.isForbidSave() == g.forbidSave
            && chat.isForbidCollect() == g.forbidCollect;
    }
    // Stores the flags and waits until the chat, whose group load has run, shows them.
    [[nodiscard]] bool groupSays(const ChatPageDataMixin &chat, const QString &groupId, const GroupFlags &g)
    {
        storeGroupFlags(groupId, g);
        return pumpUntil([&] { return showsGroupFlags(chat, g); });
    }

    // The peer's profile as the service answers it, fetched again as the next open would.
    void peerSays(ChatPageDataMixin &chat, const QString &peerId, const QJsonObject &profile)
    {
        answer("GET", QStringLiteral("/user/find/") + peerId, profile);
        clock.advance(std::chrono::milliseconds(ChatPageDataMixin::kUserInfoTtlMs + 1));
        await(chat.fetchTargetUserInfo(peerId, me));
        drain();
    }

    // The group's members the store holds, as the chat reads them when it syncs.
    void storeMembers(ChatPageDataMixin &chat, const QString &groupId, const QList<GroupMemberEntity> &members)
    {
        await(db().saveGroupMembers(members));
        answer("GET", QStringLiteral("/group/members/") + groupId, QJsonArray());
        await(chat.syncGroupMembers(groupId));
    }

    ManualClock clock;
    SessionFixture session;
    mutable qint64 nextRowId = 0;
    QString me;
    std::vector<std::unique_ptr<ChatPageDataMixin>> chats;
};
