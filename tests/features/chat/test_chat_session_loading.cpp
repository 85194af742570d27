/*
 * Checks how a chat page fills its header, members, pinned message and quit state, and how it asks
 * the server for messages the local store lacks. A test seeds database rows or the header cache
 * and scripts the HTTP replies, then opens a chat. It may call `initSessionHeaderFromCache` for
 * what is known at once, and then awaits `loadSessionData`, which reads local rows and starts
 * server requests. Some of those requests finish after the awaited load, so checks on their
 * results first poll with `QTRY_*` or `until`, or let pending work run with `drain`. Results are
 * read from the page's getters, the recorded requests and the database.
 */
#include "chat_fixture.h"

#include "core/common/async.h"
#include "features/chat/models/chat_page_rules.h"
#include "features/message/providers/group_top_message_notifier.h"
#include "features/message/services/message_intake.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The account under test is 7, so the peer in this session id is 42. Friend, user and sender ids
// below use 42 to match.
const QString kPrivate = QStringLiteral("p2p_7_42");
// Rows, request paths and pushed events use the bare group id 300; only the session id carries the
// prefix.
const QString kGroup = QStringLiteral("group_300");

// Builds a friend whose three names all differ, so the title a chat shows tells which one won. The
// VIP status of 2 is expected to come out as the "svip" badge, and `isBfType` 1 as `isLiang()`.
FriendEntity friendRow(const QString &me, const QString &id)
{
    FriendEntity f;
    f.userId = me;
    f.friendId = id;
    f.nickname = QStringLiteral("nick");
    f.showNickName = QStringLiteral("Show");
    f.remarkNickName = QStringLiteral("Remark");
    f.headImage = QStringLiteral("friend.png");
    f.online = true;
    f.vipStatus = 2;
    f.isBfType = 1;
    f.updatedAt = QDateTime::fromMSecsSinceEpoch(0);
    return f;
}

// Builds a group owned by the account itself, so the chat must report ownership. Sharing cards is
// off while the neighbouring flags are on, and the save ban is left at its default, so a flag
// copied into the wrong field shows up.
GroupSummaryEntity summaryRow(const QString &me, const QString &groupId)
{
    GroupSummaryEntity g;
    g.userId = me;
    g.groupId = groupId;
    g.ownerId = me;
    g.name = QStringLiteral("Group name");
    g.showGroupName = QStringLiteral("Shown group");
    g.headImage = QStringLiteral("group.png");
    g.isAllMuted = true;
    g.isAllowShareCard = false;
    g.isForbidForward = true;
    g.isForbidCollect = true;
    g.groupLevel = 2;
    g.updatedAt = QDateTime::fromMSecsSinceEpoch(0);
    return g;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in `_data` supplies the rows for the
// slot of the same name, which then runs once per row.
class TestChatSessionLoading final : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;

private slots:
    // Runs before every test and again before every data row, so rows, scripted replies and cached
    // headers from one case do not reach the next.
    void init() { f = std::make_unique<ChatFixture>(); }
    // Qt Test also calls this when a check has failed and returned early from the test, so the
    // fixture is torn down either way.
    void cleanup() { f.reset(); }

    // The peer is whichever of the two ids is not the account. If neither is, the first one is
    // taken: "p2p_8_42" seen by 7 gives 8. A session id without two ids comes back whole, as
    // "p2p_42" and "1" show.
    void peerIds_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("peer");
        QTest::newRow("me first") << "p2p_7_42" << "7" << "42";
        QTest::newRow("me second") << "p2p_7_42" << "42" << "7";
        QTest::newRow("neither is me") << "p2p_8_42" << "7" << "8";
        QTest::newRow("one id only") << "p2p_42" << "7" << "p2p_42";
        QTest::newRow("reserved") << "1" << "7" << "1";
    }
    void peerIds()
    {
        QFETCH(QString, sessionId);
        QFETCH(QString, me);
        QTEST(ChatPageRules::peerIdOf(sessionId, me), "peer");
    }

    // Covers the comparison that decides whether two optional JSON maps count as the same.
    void mapEquality_data()
    {
        QTest::addColumn<QJsonValue>("a"); // null: no map
        QTest::addColumn<QJsonValue>("b");
        QTest::addColumn<bool>("equal");
        const QJsonValue none = QJsonValue::Null;
        QTest::newRow("both absent") << none << none << true;
        // An empty map is not the same as no map at all.
        QTest::newRow("one absent") << QJsonValue(QJsonObject()) << none << false;
        // Values count as equal when their text is the same, so 1 and "1" match and an id sent in
        // either form is no change.
        QTest::newRow("number and its text") << QJsonValue(ChatFixture::obj(R"({"id":1})"))
                                             << QJsonValue(ChatFixture::obj(R"({"id":"1"})")) << true;
        QTest::newRow("one key and two") << QJsonValue(ChatFixture::obj(R"({"id":1})"))
                                         << QJsonValue(ChatFixture::obj(R"({"id":1,"x":2})")) << false;
        QTest::newRow("other key") << QJsonValue(ChatFixture::obj(R"({"id":1})"))
                                   << QJsonValue(ChatFixture::obj(R"({"di":1})")) << false;
        QTest::newRow("nested differs") << QJsonValue(ChatFixture::obj(R"({"m":{"a":1}})"))
                                        << QJsonValue(ChatFixture::obj(R"({"m":{"a":2}})")) << false;
        // Both maps have one key, and looking up "a" in the second yields nothing, much like the
        // null in the first. Comparing looked-up values alone would call them equal, so the key's
        // presence has to count too.
        QTest::newRow("null and absent value") << QJsonValue(ChatFixture::obj(R"({"a":null})"))
                                               << QJsonValue(ChatFixture::obj(R"({"b":null})")) << false;
    }
    void mapEquality()
    {
        QFETCH(QJsonValue, a);
        QFETCH(QJsonValue, b);
        const auto mapOf = [](const QJsonValue &v) {
            // Only a JSON object becomes a map; the null in a data row turns into an empty
            // optional.
            return v.isObject() ? std::optional<QJsonObject>(v.toObject()) : std::nullopt;
        };
        QTEST(ChatPageDataMixin::_isMapEqual(mapOf(a), mapOf(b)), "equal");
        // The swapped call checks that the order of arguments does not matter. With {"id":1} and
        // {"id":1,"x":2}, walking only the first map's keys would find a match one way round.
        QTEST(ChatPageDataMixin::_isMapEqual(mapOf(b), mapOf(a)), "equal");
    }

    // Two partial updates of the same session must add up to one header.
    void headerCacheMerges()
    {
        HeaderFlags flags;
        flags.isOnline = true;
        flags.vipBadge = QStringLiteral("svip");
        ChatCacheStore::of(f->ref()).updateSessionHeaderCache(kPrivate, QStringLiteral("Title"), QStringLiteral("a.png"), flags);
        HeaderFlags busy;
        busy.isBusy = true;
        // An empty title or avatar here means "keep the stored one", and flags left unset keep
        // their value too. After this call the header is still online with its badge, and is busy
        // as well.
        ChatCacheStore::of(f->ref()).updateSessionHeaderCache(kPrivate, QString(), QString(), busy);
        ChatPageDataMixin &chat = f->open(kPrivate);
        chat.initSessionHeaderFromCache();
        QCOMPARE(chat.chatTitle(), QStringLiteral("Title"));
        QCOMPARE(chat.chatAvatar(), QStringLiteral("a.png"));
        QVERIFY(chat.isOnline());
        QVERIFY(chat.isBusy());
        QCOMPARE(chat.vipBadge(), std::optional<QString>(QStringLiteral("svip")));
    }

    // The profile page seeds the header under the id the chat opens with.
    void seededHeaderReachesTheChat()
    {
        // Seeding takes only the peer id, while the chat opens as "p2p_7_42". The title arrives
        // only if the seed is filed under the full session id built from both accounts.
        ChatCacheStore::of(f->ref()).seedPrivateChatHeader(QStringLiteral("42"), QStringLiteral("Seeded"), QString(), false, true);
        ChatPageDataMixin &chat = f->open(kPrivate);
        chat.initSessionHeaderFromCache();
        QCOMPARE(chat.chatTitle(), QStringLiteral("Seeded"));
        QVERIFY(chat.isOnline());
    }

    void privateOpenFillsFromCacheThenFriend()
    {
        ChatCacheStore::of(f->ref()).updateSessionHeaderCache(kPrivate, QStringLiteral("Cached"), QStringLiteral("cached.png"));
        f->insert(friendRow(f->me, QStringLiteral("42")));
        ChatPageDataMixin &chat = f->open(kPrivate);
        // Runs before the load so that the cached title and avatar can be checked on their own;
        // the friend row is already stored but must not show yet.
        chat.initSessionHeaderFromCache();
        QCOMPARE(chat.chatTitle(), QStringLiteral("Cached"));
        QCOMPARE(chat.chatAvatar(), QStringLiteral("cached.png"));

        await(chat.loadSessionData());
        // The remark wins over "Show" and "nick", and the friend's data replaces the cached title
        // and avatar.
        QCOMPARE(chat.chatTitle(), QStringLiteral("Remark"));
        QCOMPARE(chat.chatAvatar(), QStringLiteral("friend.png"));
        QVERIFY(chat.isOnline());
        QVERIFY(chat.isLiang());
        QCOMPARE(chat.vipBadge(), std::optional<QString>(QStringLiteral("svip")));
        // The page keeps watching the friend row after the load, not just reading it once.
        QVERIFY(chat.friendSubscription().isActive());
        // The next chat of the same peer starts from the friend's name.
        ChatPageDataMixin &next = f->open(kPrivate);
        next.initSessionHeaderFromCache();
        QCOMPARE(next.chatTitle(), QStringLiteral("Remark"));
    }

    // Each row offers one source for the title when no friend row exists: the session's own title,
    // then the cached user's nickname, then a fixed placeholder. No row sets both sources, so
    // their precedence is not tested here.
    void privateOpenWithoutFriend_data()
    {
        QTest::addColumn<QString>("sessionTitle");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("title");
        QTest::newRow("session row title") << "Session title" << "" << "Session title";
        QTest::newRow("user cache") << "" << "Cached user" << "Cached user";
        QTest::newRow("nothing known") << "" << "" << "用户聊天";
    }
    void privateOpenWithoutFriend()
    {
        QFETCH(QString, sessionTitle);
        QFETCH(QString, userName);
        // An empty column means the row is not stored at all, rather than stored with an empty
        // name.
        if (!sessionTitle.isEmpty()) {
            SessionEntity s = f->sessionRow(kPrivate);
            s.title = sessionTitle;
            f->insert(s);
        }
        if (!userName.isEmpty()) {
            UserEntity u;
            u.userId = QStringLiteral("42");
            u.nickname = userName;
            await(f->db().saveUser(u));
        }
        ChatPageDataMixin &chat = f->open(kPrivate);
        await(chat.loadSessionData());
        QTEST(chat.chatTitle(), "title");
    }

    // The session says the server is at 100 while the highest number kept locally is 95, so the
    // repair must ask for what follows 95.
    void gapRepairAsksAfterTheLocalMaximum()
    {
        SessionEntity s = f->sessionRow(kPrivate);
        s.lastSeqNo = 100;
        f->insert(s);
        f->insert(f->messageRow(kPrivate, QStringLiteral("m95"), 1000, 95));
        // Stored after m95 although its number is lower: picking the last inserted row would ask
        // after 90 instead of the true maximum.
        f->insert(f->messageRow(kPrivate, QStringLiteral("m90"), 900, 90));
        // Deleted here before: the repair must not bring it back.
        f->insert(f->messageRow(kPrivate, QStringLiteral("m97"), 1200, 97));
        // Removes the row and remembers its id. The local maximum therefore falls back to 95, and
        // the copy of m97 in the server's answer has to be dropped.
        await(f->db().deleteMessagesWithBlacklist(f->me, {QStringLiteral("m97")}));
        f->answer("GET", QStringLiteral("/message/history"),
                  ChatFixture::arr(R"([{"messageId":"m96","sendId":42,"content":"a","timestamp":1100,"seqNo":96},
                                       {"messageId":"m97","sendId":42,"content":"b","timestamp":1200,"seqNo":97},
                                       {"messageId":"m98","sendId":42,"content":"c","timestamp":1300,"seqNo":98}])"));
        ChatPageDataMixin &chat = f->open(kPrivate);
        await(chat.loadSessionData());
        // The awaited load does not wait for the repair. m98 is the last entry of the answer, so
        // waiting for it keeps the check on m97 from passing merely because nothing was stored
        // yet.
        QVERIFY(f->until([&]() {
            return await(f->db().getMessageByMessageId(f->me, QStringLiteral("m98"))).has_value();
        }));
        const QList<FakeRequest> asked = f->service().requestsTo(QStringLiteral("/message/history"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].queryValue(QStringLiteral("afterSeqNo")), QStringLiteral("95"));
        QCOMPARE(asked[0].queryValue(QStringLiteral("sessionId")), kPrivate);
        // The repair sends no limit, which tells it apart from the request for a history page on
        // the same path.
        QVERIFY(!asked[0].query.hasQueryItem(QStringLiteral("limit")));
        QVERIFY(!await(f->db().getMessageByMessageId(f->me, QStringLiteral("m97"))));
        QCOMPARE(await(f->db().getMessageByMessageId(f->me, QStringLiteral("m96")))->seqNo, std::optional<qint64>(96));
    }

    // A message without an id that the sign-in repair stored is the row the screen's repair and its
    // first page bring again, not a second copy beside it.
    void idlessMessageIsOneRowWhicheverRepairStoresIt()
    {
        SessionEntity s = f->sessionRow(kPrivate);
        // Stays ahead of the stored numbers even after 96 arrives, so opening the chat still finds
        // a gap and asks again.
        s.lastSeqNo = 100;
        s.unreadCount = 1;
        f->insert(s);
        f->insert(f->messageRow(kPrivate, QStringLiteral("m95"), 1000, 95));
        // The same answer serves every history request in this test, whatever number it asks
        // after. The message has no id, so the client has to give it one, and that id must come
        // out the same each time.
        f->answer("GET", QStringLiteral("/message/history"),
                  ChatFixture::arr(R"([{"sendId":42,"content":"无编号","timestamp":1100,"seqNo":96}])"));
        await(MessageIntake::repairAfterReconnect(f->me));
        f->drain();
        const QList<MessageEntity> first = f->rows(kPrivate);
        // m95 and the message without an id.
        QCOMPARE(first.size(), 2);
        ChatPageDataMixin &chat = f->open(kPrivate);
        await(chat.loadSessionData());
        await(chat.loadHistory());
        // The sign-in repair asked twice (the second answer moved no number on), then the screen's
        // repair (after 96, short of 100) and its first page.
        QVERIFY(f->until([&]() { return f->service().requestCount(QStringLiteral("/message/history")) == 4; }));
        const QList<FakeRequest> asked = f->service().requestsTo(QStringLiteral("/message/history"));
        // Requests 0 and 1 belong to the sign-in repair, 2 to the screen's repair and 3 to its
        // first page. Asking after 96 shows that the row stored by the sign-in repair kept its
        // number.
        QCOMPARE(asked[2].queryValue(QStringLiteral("afterSeqNo")), QStringLiteral("96"));
        QVERIFY(asked[3].query.hasQueryItem(QStringLiteral("limit")));
        f->drain();
        const QList<MessageEntity> again = f->rows(kPrivate);
        QCOMPARE(again.size(), 2);
        // The newest row comes first, so this compares the id the message got from the first
        // repair with the one it has after the later answers. A fresh id per answer would also
        // have raised the row count above two.
        QCOMPARE(again.first().messageId, first.first().messageId);
        QCOMPARE(again.first().seqNo, std::optional<qint64>(96));
    }

    // Cases in which opening a private chat must not ask for a gap.
    void gapRepairNotSent_data()
    {
        QTest::addColumn<std::optional<qint64>>("lastSeqNo");
        QTest::addColumn<bool>("localRows");
        QTest::newRow("no number on the session") << std::optional<qint64>() << true;
        QTest::newRow("number 0") << std::optional<qint64>(0) << true;
        // The stored m95 already has the session's last number, so there is nothing after it to
        // fetch.
        QTest::newRow("level with the store") << std::optional<qint64>(95) << true;
        // With no local rows at all there is no request even though the session stands at 100. One
        // stored row without a number is enough to change that, as `gapRepairFromPagedRows` shows.
        QTest::newRow("nothing stored yet") << std::optional<qint64>(100) << false;
    }
    void gapRepairNotSent()
    {
        QFETCH(std::optional<qint64>, lastSeqNo);
        QFETCH(bool, localRows);
        SessionEntity s = f->sessionRow(kPrivate);
        s.lastSeqNo = lastSeqNo;
        f->insert(s);
        if (localRows)
            f->insert(f->messageRow(kPrivate, QStringLiteral("m95"), 1000, 95));
        ChatPageDataMixin &chat = f->open(kPrivate);
        await(chat.loadSessionData());
        // Pending work has to run before a count of zero means anything, since the repair is not
        // part of the awaited load.
        f->drain();
        QCOMPARE(f->service().requestCount(QStringLiteral("/message/history")), 0);
    }

    // Rows from paging carry no number: the repair then asks from 0.
    void gapRepairFromPagedRows()
    {
        SessionEntity s = f->sessionRow(kPrivate);
        s.lastSeqNo = 100;
        f->insert(s);
        // No sequence number is passed, so the row exists but offers no maximum to ask from.
        f->insert(f->messageRow(kPrivate, QStringLiteral("paged"), 1000));
        f->answer("GET", QStringLiteral("/message/history"), QJsonArray());
        ChatPageDataMixin &chat = f->open(kPrivate);
        await(chat.loadSessionData());
        QTRY_COMPARE(f->service().requestCount(QStringLiteral("/message/history")), 1);
        QCOMPARE(f->service().requestsTo(QStringLiteral("/message/history"))[0].queryValue(QStringLiteral("afterSeqNo")),
                 QStringLiteral("0"));
    }

    // Everything checked before the drain comes from the stored summary and member rows, since the
    // scripted group info carries nothing but the id.
    void groupOpenReflectsSummaryAndMembers()
    {
        f->insert(summaryRow(f->me, QStringLiteral("300")));
        GroupMemberEntity own = f->memberRow(QStringLiteral("300"), f->me);
        // Manager and muted are set on the account's own member row only, so these two states must
        // be read from that row and not from the summary.
        own.isManager = true;
        own.isMuted = true;
        f->insert(own);
        f->insert(f->memberRow(QStringLiteral("300"), QStringLiteral("42")));
        f->answer("GET", QStringLiteral("/group/find/300"), ChatFixture::obj(R"({"id":300})"));
        // The server's empty member list must not wipe the known members: a later chat still
        // starts with two.
        f->answer("GET", QStringLiteral("/group/members/300"), QJsonArray());
        f->answer("GET", QStringLiteral("/group/notice/list/300"), QJsonArray());
        ChatPageDataMixin &chat = f->open(kGroup);
        await(chat.loadSessionData());
        QCOMPARE(chat.chatTitle(), QStringLiteral("Shown group"));
        QCOMPARE(chat.chatAvatar(), QStringLiteral("group.png"));
        QVERIFY(chat.isGroupOwner());
        QCOMPARE(chat.groupOwnerId(), std::optional<QString>(f->me));
        QVERIFY(chat.isAllMuted());
        QVERIFY(!chat.isAllowShareCard());
        QVERIFY(chat.isForbidForward());
        // `summaryRow` does not set this flag, so it must stay off between two bans that are on.
        QVERIFY(!chat.isForbidSave());
        QVERIFY(chat.isForbidCollect());
        QCOMPARE(chat.groupLevel(), qint64(2));
        QVERIFY(chat.isGroupManager());
        QVERIFY(chat.isSelfMuted());
        QCOMPARE(chat.groupMembers().size(), 2);
        QVERIFY(chat.groupSummarySubscription().isActive());
        QVERIFY(chat.selfMemberSubscription().isActive());
        // Lets the outstanding replies finish first, so the next change seen is the one made
        // directly in the database.
        f->drain();

        // The own-member watch follows a change made elsewhere.
        await(f->db().updateGroupMemberMuted(f->me, QStringLiteral("300"), f->me, false));
        // No reload happens in between; the update arrives through the subscription, a little
        // after the write.
        QTRY_VERIFY(!chat.isSelfMuted());
        // The next chat of the group starts from the cached members.
        ChatPageDataMixin &next = f->open(kGroup);
        next.initSessionHeaderFromCache();
        QCOMPARE(next.groupMembers().size(), 2);
    }

    void groupWithoutSummaryGetsTheGroupTitle()
    {
        // With no stored summary and the request failing too, no source has a name for the group
        // and the general group title is used.
        f->fail("GET", QStringLiteral("/group/find/300"), QStringLiteral("服务繁忙"));
        ChatPageDataMixin &chat = f->open(kGroup);
        await(chat.loadSessionData());
        QCOMPARE(chat.chatTitle(), QStringLiteral("Kesto群聊"));
    }

    // The quit state has to follow the server in both directions, on the page and in the stored
    // summary.
    void quitFollowsTheGroupInfo()
    {
        f->insert(summaryRow(f->me, QStringLiteral("300")));
        f->answer("GET", QStringLiteral("/group/find/300"), ChatFixture::obj(R"({"id":300,"quit":1})"));
        ChatPageDataMixin &chat = f->open(kGroup);
        await(chat.loadSessionData());
        QTRY_VERIFY(chat.isQuit());
        f->drain();
        QVERIFY(await(f->db().getGroupSummary(f->me, QStringLiteral("300")))->quit);

        // Replaces the earlier reply for this path; loading the same chat again asks for the group
        // info once more.
        f->answer("GET", QStringLiteral("/group/find/300"), ChatFixture::obj(R"({"id":300,"quit":false})"));
        await(chat.loadSessionData());
        QTRY_VERIFY(!chat.isQuit());
        f->drain();
        // Checked again after pending work has run, so a late notice of the stored row cannot have
        // turned the flag back on.
        QVERIFY(!chat.isQuit());
    }

    // The flag may arrive as a boolean, a number or text, and under either of two keys. With
    // `quitFollowsTheGroupInfo`, this covers 1, 0, true, false and "true".
    void quitTest_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("quit");
        QTest::newRow("quit true") << QByteArray(R"({"quit":true})") << true;
        QTest::newRow("isQuit true") << QByteArray(R"({"isQuit":true})") << true;
        QTest::newRow("quit text true") << QByteArray(R"({"quit":"true"})") << true;
        QTest::newRow("quit 0") << QByteArray(R"({"quit":0})") << false;
    }
    void quitTest()
    {
        QFETCH(QByteArray, reply);
        f->answer("GET", QStringLiteral("/group/find/300"), ChatFixture::obj(reply.constData()));
        ChatPageDataMixin &chat = f->open(kGroup);
        await(chat.loadSessionData());
        f->drain();
        QTEST(chat.isQuit(), "quit");
    }

    // Only "not in the group" means the user left; other failures naming the group chat do not.
    void groupInfoFailures_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("quit");
        QTest::newRow("not in the group") << QStringLiteral("您不在该群聊中") << true;
        QTest::newRow("not in, short") << QStringLiteral("不在群内") << true;
        // Contains the same word for group chat as the first row but does not say the user is
        // outside it, so matching on that word alone would wrongly mark the group as left.
        QTest::newRow("names the group chat only") << QStringLiteral("群聊信息加载失败") << false;
        QTest::newRow("other") << QStringLiteral("网络请求失败") << false;
    }
    void groupInfoFailures()
    {
        QFETCH(QString, message);
        QFETCH(bool, quit);
        // The stored summary starts with quit unset, so the check on the database at the end shows
        // whether the failure itself was written there.
        f->insert(summaryRow(f->me, QStringLiteral("300")));
        f->fail("GET", QStringLiteral("/group/find/300"), message);
        ChatPageDataMixin &chat = f->open(kGroup);
        await(chat.loadSessionData());
        f->drain();
        QCOMPARE(chat.isQuit(), quit);
        // The page and the stored row must agree, both when the failure means the user left and
        // when it does not.
        QCOMPARE(await(f->db().getGroupSummary(f->me, QStringLiteral("300")))->quit, quit);
    }

    // One pinned-message event reaches every open chat of that group, and only those.
    void pinnedEventUpdatesEveryOpenChat()
    {
        f->session.rest.storeTokens(QStringLiteral("tok"), QStringLiteral("ref"));
        // Connecting runs on its own while the next line spins the event loop until the link is
        // up. The pushed frame below travels over this link.
        runDetached(f->session.link.connect(), QStringLiteral("link"));
        QTRY_VERIFY(f->session.link.isConnected());
        f->answer("GET", QStringLiteral("/group/find/300"), ChatFixture::obj(R"({"id":300})"));
        f->answer("GET", QStringLiteral("/group/find/301"), ChatFixture::obj(R"({"id":301})"));
        ChatPageDataMixin &first = f->open(kGroup);
        ChatPageDataMixin &second = f->open(kGroup);
        // A chat of another group, there to show that the event is matched by group id.
        ChatPageDataMixin &other = f->open(QStringLiteral("group_301"));
        for (ChatPageDataMixin *chat : {&first, &second, &other})
            await(chat->loadSessionData());
        f->drain();
        // All three chats must be listening before the event is sent; otherwise an empty pin in
        // the other group would prove nothing.
        QVERIFY(first.topMessageListener() && second.topMessageListener() && other.topMessageListener());

        // Set after the first load, so the chats start without a pin. The event itself carries
        // only the id "e1" and a notice text, so showing "m9" means the group info was fetched
        // again because of the event.
        f->answer("GET", QStringLiteral("/group/find/300"),
                  ChatFixture::obj(R"({"id":300,"topMessage":{"id":"m9","content":"pinned"}})"));
        // Created after the loads, so it counts only changes from here on.
        QSignalSpy firstChanged(&first, &ChatPageDataMixin::changed);
        f->service().pushFrame(ChatFixture::obj(
            R"({"cmd":4,"data":{"type":28,"groupId":300,"sendId":42,"messageId":"e1","content":"置顶了一条消息"}})"));
        QTRY_VERIFY(first.topMessage().has_value());
        QTRY_VERIFY(second.topMessage().has_value());
        QCOMPARE(first.topMessage()->value(QStringLiteral("id")).toString(), QStringLiteral("m9"));
        QCOMPARE(second.topMessage()->value(QStringLiteral("content")).toString(), QStringLiteral("pinned"));
        QVERIFY(!other.topMessage());
        QVERIFY(!firstChanged.isEmpty());

        // The same pin again changes nothing; a removed pin clears every chat of the group.
        const int changes = int(firstChanged.size());
        // The map equals the one already shown, so no change signal is emitted and the count stays
        // put.
        GroupTopMessageNotifier::instance().notifyTopMessageChanged(QStringLiteral("300"),
                                                                    ChatFixture::obj(R"({"id":"m9","content":"pinned"})"));
        QCOMPARE(firstChanged.size(), changes);
        // An empty optional means the pin was removed. The notifier calls the listeners directly,
        // so the result can be checked without waiting.
        GroupTopMessageNotifier::instance().notifyTopMessageChanged(QStringLiteral("300"), std::nullopt);
        QVERIFY(!first.topMessage() && !second.topMessage());
        // A later chat of the group starts from the last pin it saw.
        ChatPageDataMixin &later = f->open(kGroup);
        // A stale pin goes in first, so the empty result shows that the cached "no pin" replaces
        // it; a new chat would be empty even if the cache were not read.
        later.messagePinned(QJsonObject{{QStringLiteral("stale"), 1}});
        later.initSessionHeaderFromCache();
        QVERIFY(!later.topMessage());
    }

    // Loading twice and then sending one notification must give one change signal, and cancelling
    // must end delivery.
    void listenerRegisteredOnce()
    {
        f->answer("GET", QStringLiteral("/group/find/300"), ChatFixture::obj(R"({"id":300})"));
        ChatPageDataMixin &chat = f->open(kGroup);
        await(chat.loadSessionData());
        await(chat.loadSessionData());
        f->drain();
        QSignalSpy changed(&chat, &ChatPageDataMixin::changed);
        GroupTopMessageNotifier::instance().notifyTopMessageChanged(QStringLiteral("300"),
                                                                    ChatFixture::obj(R"({"id":"x"})"));
        QCOMPARE(changed.size(), 1);
        chat.cancelSubscriptions();
        GroupTopMessageNotifier::instance().notifyTopMessageChanged(QStringLiteral("300"), std::nullopt);
        // The pin "x" is still there, which shows that the removal sent after
        // `cancelSubscriptions` did not reach this chat.
        QVERIFY(chat.topMessage().has_value());
    }

    // Cached titles, pins, notices and members belong to one account and must go whether it is
    // replaced directly or signs out first.
    void accountChangeDropsTheCaches_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("switch to another account") << false;
        QTest::newRow("sign out") << true;
    }
    void accountChangeDropsTheCaches()
    {
        QFETCH(bool, signOut);
        f->insert(f->memberRow(QStringLiteral("300"), QStringLiteral("42")));
        f->answer("GET", QStringLiteral("/group/find/300"),
                  ChatFixture::obj(R"({"id":300,"topMessage":{"id":"m9"}})"));
        f->answer("GET", QStringLiteral("/group/notice/list/300"),
                  ChatFixture::arr(R"([{"id":5,"content":"notice","publisherNickName":"p"}])"));
        f->answer("GET", QStringLiteral("/group/members/300"), QJsonArray());
        ChatCacheStore::of(f->ref()).updateSessionHeaderCache(kGroup, QStringLiteral("Cached group"), QString());
        ChatPageDataMixin &chat = f->open(kGroup);
        await(chat.loadSessionData());
        // Notice and pin come from separate replies, so both have to arrive before the caches can
        // be inspected.
        QTRY_VERIFY(chat.groupNotice().has_value() && chat.topMessage().has_value());
        f->drain();
        ChatPageDataMixin &cached = f->open(kGroup);
        cached.initSessionHeaderFromCache();
        // Confirms that a new chat really gets these values from the cache, so finding them empty
        // after the account change means something.
        QVERIFY(cached.topMessage() && cached.groupNotice() && !cached.groupMembers().isEmpty());

        if (signOut)
            await(currentUserProvider(f->ref()).logout());
        f->signIn(QStringLiteral("8"));
        // Opens the same group id under account 8, so an entry kept by session alone would show up
        // here.
        ChatPageDataMixin &otherAccount = f->open(kGroup);
        otherAccount.initSessionHeaderFromCache();
        QVERIFY(otherAccount.chatTitle().isEmpty());
        QVERIFY(!otherAccount.topMessage() && !otherAccount.groupNotice() && otherAccount.groupMembers().isEmpty());
        // Coming back, the first account starts from nothing too.
        f->signIn(QStringLiteral("7"));
        ChatPageDataMixin &back = f->open(kGroup);
        back.initSessionHeaderFromCache();
        QVERIFY(back.chatTitle().isEmpty());
        QVERIFY(!back.topMessage() && !back.groupNotice() && back.groupMembers().isEmpty());
        // Looked up after the returning account has read its header, so reading an empty cache
        // must not leave an entry behind either.
        QVERIFY(!ChatCacheStore::of(f->ref()).find(QStringLiteral("7")));
    }

    // The screen closes while the group info is on its way: nothing lands in it, the store still learns.
    void closedWhileTheGroupInfoIsOnItsWay_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("disposed") << false;
        QTest::newRow("destroyed") << true;
    }
    void closedWhileTheGroupInfoIsOnItsWay()
    {
        QFETCH(bool, destroy);
        // The reply carries a value other than the default for quit, pin and level, so if it
        // reached the closed page any of them would give it away. The delay holds it back until
        // the fake clock is moved.
        f->service().on("GET", QStringLiteral("/group/find/300"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, ChatFixture::obj(R"({"id":300,"quit":1,"name":"Late",
                                                                  "topMessage":{"id":"m1"},"groupLevel":3})"))
                .withDelay(500);
        });
        f->answer("GET", QStringLiteral("/group/members/300"), QJsonArray());
        f->answer("GET", QStringLiteral("/group/notice/list/300"), QJsonArray());
        // Built directly instead of through the fixture's `open`, because the test must own the
        // page to destroy it halfway.
        auto chat = std::make_unique<ChatPageDataMixin>(f->ref(), kGroup);
        await(chat->loadSessionData());
        // The request has to be out before the page closes; otherwise the test would cover closing
        // before asking.
        QTRY_COMPARE(f->service().requestCount(QStringLiteral("/group/find/300")), 1);
        QSignalSpy changed(chat.get(), &ChatPageDataMixin::changed);
        if (destroy)
            chat.reset();
        else
            chat->dispose();
        // Advances by exactly the reply's delay, which releases the answer to a page that is
        // already closed.
        f->clock.advance(500ms);
        f->drain();
        // No summary was inserted beforehand, so its appearance proves that the late answer was
        // still stored.
        QVERIFY(f->until(
            [&]() { return await(f->db().getGroupSummary(f->me, QStringLiteral("300"))).has_value(); }));
        QVERIFY(await(f->db().getGroupSummary(f->me, QStringLiteral("300")))->quit);
        // These checks need a living object, so they apply to the disposed page only; for the
        // destroyed one, getting through the late reply is the test.
        if (!destroy) {
            QCOMPARE(changed.size(), 0);
            QVERIFY(!chat->isQuit());
            QVERIFY(!chat->topMessage());
            // The reply says 3, so 0 shows the level was never applied. The checks after it
            // confirm that disposing also released the pin listener and the summary watch.
            QCOMPARE(chat->groupLevel(), qint64(0));
            QVERIFY(!chat->topMessageListener());
            QVERIFY(!chat->groupSummarySubscription().isActive());
        }
    }
};

// Supplies `main` and runs the slots. The generated moc file is included below because the
// `Q_OBJECT` class is defined in this source file and not in a header.
QTEST_MAIN(TestChatSessionLoading)
#include "test_chat_session_loading.moc"
