/*
 * Drives ChatPageDataMixin against a fake HTTP service and a hand-moved clock, and checks what
 * ends up in its getters, the database and the shared ChatCacheStore. The cases cover the peer
 * profile of a private chat, and the member list and notice of a group chat. A test first puts
 * rows, cached values and scripted replies in place, then opens a chat, awaits one of its
 * coroutines and reads the results. That order matters, because the chat picks up cached and
 * stored state when it starts and asks the service during the call. Several chats opened from one
 * fixture share its caches, which is how the tests show one screen affecting the next.
 */
#include "chat_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kPrivate = QStringLiteral("p2p_7_42");
const QString kGroup = QStringLiteral("group_300");

// The row belongs to the peer id 42, the same one as in kPrivate and the request paths. Nickname
// and remark differ, so a title check shows which of the two was chosen.
FriendEntity friendRow(const QString &me, bool online)
{
    FriendEntity f;
    f.userId = me;
    f.friendId = QStringLiteral("42");
    f.nickname = QStringLiteral("nick");
    f.remarkNickName = QStringLiteral("My remark");
    f.online = online;
    f.updatedAt = QDateTime::fromMSecsSinceEpoch(0);
    return f;
}

} // namespace

class TestChatPeerRefresh final : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;

    // A running total over all chats of the fixture, so a test that expects one further fetch
    // compares with 2, not with 1 again.
    int profileFetches() const { return f->service().requestCount(QStringLiteral("/user/find/42")); }

    // Draining after the await lets work that the fetch started but did not wait for finish before
    // the caller checks anything.
    void refresh(ChatPageDataMixin &chat)
    {
        await(chat.fetchTargetUserInfo(QStringLiteral("42"), f->me));
        f->drain();
    }

private slots:
    // Qt Test calls this before each data row too, so request counts, caches and stored rows start
    // fresh for every row.
    void init() { f = std::make_unique<ChatFixture>(); }
    void cleanup() { f.reset(); }

    void idsThatAreNoUserAreNotFetched_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << "";
        QTest::newRow("underscore") << "p2p_42";
        QTest::newRow("group") << "group_300";
        // This id has an underscore but neither prefix, so a check for "p2p_" and "group_" alone
        // would let it through.
        QTest::newRow("two ids") << "7_42";
    }
    void idsThatAreNoUserAreNotFetched()
    {
        QFETCH(QString, id);
        ChatPageDataMixin &chat = f->open(kPrivate);
        await(chat.fetchTargetUserInfo(id, f->me));
        f->drain();
        // Without a path the count covers every endpoint, so opening the chat must not have asked
        // for anything either.
        QCOMPARE(f->service().requestCount(), 0);
    }

    void profileFetchedOncePerInterval()
    {
        f->answer("GET", QStringLiteral("/user/find/42"), ChatFixture::obj(R"({"id":42,"nickName":"Peer"})"));
        ChatPageDataMixin &first = f->open(kPrivate);
        await(first.loadSessionData());
        // Both conditions are needed: the count rises as soon as the request is out, while the id
        // leaves the fetching set when the reply has been dealt with. Waiting for the count alone
        // could read the title too early.
        QVERIFY(f->until([&]() { return profileFetches() == 1 && first.userInfoFetchingIds().isEmpty(); }));
        QCOMPARE(first.chatTitle(), QStringLiteral("Peer"));

        ChatPageDataMixin &second = f->open(kPrivate);
        await(second.loadSessionData());
        // The next check is for a request that must not come, so there is nothing to poll for.
        // Draining gives a wrong second fetch the chance to show up.
        f->drain();
        QCOMPARE(profileFetches(), 1);

        // A step of exactly the interval has to be enough for a new fetch, without an extra
        // millisecond.
        f->clock.advance(std::chrono::milliseconds(ChatPageDataMixin::kUserInfoTtlMs));
        ChatPageDataMixin &third = f->open(kPrivate);
        await(third.loadSessionData());
        QVERIFY(f->until([&]() { return profileFetches() == 2; }));
    }

    void failedFetchIsRetriedAtOnce()
    {
        f->fail("GET", QStringLiteral("/user/find/42"), QStringLiteral("服务繁忙"));
        ChatPageDataMixin &chat = f->open(kPrivate);
        refresh(chat);
        QCOMPARE(profileFetches(), 1);
        // The clock is not moved between the two calls, so the second request shows that a failure
        // does not start the waiting interval the way a success does.
        refresh(chat);
        QCOMPARE(profileFetches(), 2);
    }

    // A second screen opened while the first fetch runs does not fetch again.
    void fetchUnderWayBlocksOtherScreens()
    {
        // The reply is held for 200 ms of test time, which keeps the first fetch open until the
        // clock is advanced below.
        f->service().on("GET", QStringLiteral("/user/find/42"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, ChatFixture::obj(R"({"id":42})")).withDelay(200);
        });
        ChatPageDataMixin &first = f->open(kPrivate);
        ChatPageDataMixin &second = f->open(kPrivate);
        auto running = first.fetchTargetUserInfo(QStringLiteral("42"), f->me);
        // The first request must be out before the second screen asks. Otherwise the test would
        // not show which of them was blocked.
        QVERIFY(f->until([&]() { return profileFetches() == 1; }));
        // Awaited before the clock moves, so the blocked call is expected to return by itself and
        // not to wait for the first screen's reply.
        await(second.fetchTargetUserInfo(QStringLiteral("42"), f->me));
        f->clock.advance(200ms);
        await(std::move(running));
        QCOMPARE(profileFetches(), 1);
    }

    void peerStateDerivation_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<bool>("friendOnline");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("badge"); // empty: none
        QTest::addColumn<bool>("banned");
        QTest::addColumn<qint64>("status");
        // With no "online" key the friend row decides: true stays true here, and false stays false
        // in the next row.
        QTest::newRow("online absent keeps the friend's") << QByteArray(R"({"id":42})") << true << true << "" << false
                                                          << qint64(0);
        QTest::newRow("online absent, friend offline") << QByteArray(R"({"id":42})") << false << false << "" << false
                                                       << qint64(0);
        QTest::newRow("online as text 1") << QByteArray(R"({"online":"1"})") << false << true << "" << false
                                          << qint64(0);
        // An explicit false is a value and not an absence, so it overrides the true in the friend
        // row.
        QTest::newRow("online false beats the friend") << QByteArray(R"({"online":false})") << true << false << ""
                                                       << false << qint64(0);
        // A level of 0 does not end the search for a badge: the name is still read and gives
        // "svip".
        QTest::newRow("level 0 with an SVIP name") << QByteArray(R"({"memberLevel":0,"memberLevelName":"SVIP会员"})")
                                                   << false << false << "svip" << false << qint64(0);
        QTest::newRow("only an expiry") << QByteArray(R"({"vipExpireTime":"2030-01-01"})") << false << false << "vip"
                                        << false << qint64(0);
        QTest::newRow("level 3") << QByteArray(R"({"vipStatus":"3"})") << false << false << "zhizunvip" << false
                                 << qint64(0);
        // The name alone leads to the same badge as the level 3 in the row above.
        QTest::newRow("supreme name") << QByteArray(R"({"memberLevelName":"至尊会员"})") << false << false
                                      << "zhizunvip" << false << qint64(0);
        QTest::newRow("banned") << QByteArray(R"({"isBanned":"1"})") << false << false << "" << true << qint64(0);
        // The status arrives as text and is read as the number 1. It is kept apart from the ban,
        // which stays false.
        QTest::newRow("deregistered") << QByteArray(R"({"status":"1"})") << false << false << "" << false
                                      << qint64(1);
    }
    void peerStateDerivation()
    {
        QFETCH(QByteArray, profile);
        QFETCH(bool, friendOnline);
        f->insert(friendRow(f->me, friendOnline));
        // The profile sits under "user" here, while other tests send it bare or under "data", so
        // each of these three shapes has to be unwrapped.
        f->answer("GET", QStringLiteral("/user/find/42"),
                  QJsonObject{{QStringLiteral("user"), ChatFixture::obj(profile.constData())}});
        // This reply carries no remark, so the one in the stored friend row is what the title
        // check at the end relies on.
        f->answer("GET", QStringLiteral("/friend/find/42"), ChatFixture::obj(R"({"isFriend":true})"));
        ChatPageDataMixin &chat = f->open(kPrivate);
        refresh(chat);
        QTEST(chat.isOnline(), "online");
        QFETCH(QString, badge);
        // The table cannot hold "no badge" in a QString column, so an empty text is turned into
        // nullopt. A badge that is present but empty would fail the comparison.
        QCOMPARE(chat.vipBadge(), badge.isEmpty() ? std::nullopt : std::optional<QString>(badge));
        QTEST(chat.isTargetBanned(), "banned");
        QTEST(chat.targetStatus(), "status");
        // The remark in the friend row stays the title when the profile has none.
        QCOMPARE(chat.chatTitle(), QStringLiteral("My remark"));
    }

    // Two refreshes of one chat: the first gives it an offline time, the second has to bring in
    // the new names and pictures and also clear that time again, on screen and in the cache.
    void profileIsStoredAndShown()
    {
        // The conversation row has to exist beforehand, because its avatar is read back through
        // the optional at the end.
        SessionEntity s = f->sessionRow(kPrivate);
        s.targetId = QStringLiteral("42");
        s.name = QStringLiteral("old");
        f->insert(s);
        f->insert(friendRow(f->me, false));
        // Three new names compete: this remark, this shown name and the nickname "Peer" in the
        // profile. The remark has to win.
        f->answer("GET", QStringLiteral("/friend/find/42"),
                  ChatFixture::obj(R"({"data":{"remarkNickName":"New remark","showNickName":"Shown"}})"));
        ChatPageDataMixin &chat = f->open(kPrivate);
        // An earlier look found the peer offline a moment ago.
        f->answer("GET", QStringLiteral("/user/find/42"),
                  QJsonObject{{QStringLiteral("id"), 42}, {QStringLiteral("lastOfflineTime"), f->clock.nowMs()}});
        refresh(chat);
        QVERIFY(chat.lastOfflineTime());
        // The new answer takes the place of the earlier one for the same path. Its offline time is
        // the text "null", which must count as no time at all.
        f->answer("GET", QStringLiteral("/user/find/42"),
                  ChatFixture::obj(R"({"data":{"id":42,"nickName":"Peer","headImage":"p.png",
                                     "avatarFrame":"frame.png","isBfType":1,"lastOfflineTime":"null"}})"));
        // The first refresh succeeded, so without moving past the interval the second one would be
        // held back and the new profile never asked for.
        f->clock.advance(std::chrono::milliseconds(ChatPageDataMixin::kUserInfoTtlMs + 1));
        // Created after the first refresh, so it counts the signals of the second one alone.
        QSignalSpy changed(&chat, &ChatPageDataMixin::changed);
        refresh(chat);
        QCOMPARE(chat.chatTitle(), QStringLiteral("New remark"));
        QCOMPARE(chat.chatAvatar(), QStringLiteral("p.png"));
        QCOMPARE(chat.targetAvatarAccessory(), QStringLiteral("frame.png"));
        QVERIFY(chat.isLiang());
        QVERIFY(!chat.lastOfflineTime());
        QVERIFY(!chat.isSavingTargetUser());
        // Title, avatar, frame and the other fields have to be applied together and announced
        // once, not field by field.
        QCOMPARE(changed.size(), 1);
        const auto stored = await(f->db().getFriend(f->me, QStringLiteral("42")));
        QCOMPARE(stored->remarkNickName, std::optional<QString>(QStringLiteral("New remark")));
        QCOMPARE(await(f->db().getSession(f->me, kPrivate))->avatar, QStringLiteral("p.png"));
        const ChatCaches *caches = ChatCacheStore::of(f->ref()).find(f->me);
        // The entry has to be gone and not merely outdated, or a later chat could start with the
        // old offline time.
        QVERIFY(caches && !caches->offlineTimeCache.contains(QStringLiteral("42")));
        QCOMPARE(caches->sessionHeaderCache.value(kPrivate).title, std::optional<QString>(QStringLiteral("New remark")));
    }

    void memberSync_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("staleKept");
        // The database holds versions 7 and 3 in both rows, yet the first asks with 0, since the
        // cache knows no members. With the cache filled, the highest known version, 7, is sent.
        QTest::newRow("first sync replaces") << false << "0" << false;
        QTest::newRow("later sync adds to what is known") << true << "7" << true;
    }
    void memberSync()
    {
        QFETCH(bool, known);
        f->insert(f->memberRow(QStringLiteral("300"), QStringLiteral("50"), 7));
        f->insert(f->memberRow(QStringLiteral("300"), QStringLiteral("51"), 3));
        // Member 50 is missing from the answer. After a request with version 0 the answer is the
        // whole list and 50 is dropped; after version 7 it holds changes only and 50 stays.
        f->answer("GET", QStringLiteral("/group/members/300"),
                  ChatFixture::arr(R"([{"userId":"60","nickname":"New","version":8},
                                       {"userId":"51","nickname":"Renamed","version":8}])"));
        if (known) {
            // An earlier chat of the group left its members behind.
            ChatCacheStore::of(f->ref()).caches(f->me).groupMemberCache.insert(
                QStringLiteral("300"),
                {{QStringLiteral("50"), f->memberRow(QStringLiteral("300"), QStringLiteral("50"), 7)},
                 {QStringLiteral("51"), f->memberRow(QStringLiteral("300"), QStringLiteral("51"), 3)}});
        }
        ChatPageDataMixin &chat = f->open(kGroup);
        // Runs after the cache was filled and before the sync, so that the chat starts from what
        // an earlier one left.
        chat.initSessionHeaderFromCache();
        await(chat.syncGroupMembers(QStringLiteral("300")));
        const QList<FakeRequest> asked = f->service().requestsTo(QStringLiteral("/group/members/300"));
        QCOMPARE(asked.size(), 1);
        QTEST(asked[0].queryValue(QStringLiteral("version")), "version");
        QTEST(chat.groupMembers().contains(QStringLiteral("50")), "staleKept");
        QCOMPARE(chat.groupMembers().value(QStringLiteral("60")).showNickName, QStringLiteral("New"));
        QCOMPARE(chat.groupMembers().value(QStringLiteral("51")).showNickName, QStringLiteral("Renamed"));
    }

    void memberSyncFailures_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("quit");
        QTest::newRow("not in the group") << QStringLiteral("你已不在该群") << true;
        // Both messages contain the character 群, so matching on it alone would wrongly mark this
        // chat as left.
        QTest::newRow("names the group chat only") << QStringLiteral("群聊成员加载失败") << false;
    }
    void memberSyncFailures()
    {
        QFETCH(QString, message);
        QFETCH(bool, quit);
        f->insert(f->memberRow(QStringLiteral("300"), QStringLiteral("50"), 7));
        f->fail("GET", QStringLiteral("/group/members/300"), message);
        ChatPageDataMixin &chat = f->open(kGroup);
        await(chat.syncGroupMembers(QStringLiteral("300")));
        f->drain();
        QCOMPARE(chat.isQuit(), quit);
        // The failure is not the user's business: the member fetch shows no toast.
        QVERIFY(RestFixture::toastText().isEmpty());
    }

    void noticeChoice_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("id"); // empty: no notice
        QTest::newRow("second is pinned") << QByteArray(R"([{"id":1,"content":"a"},
                                                           {"id":2,"content":"b","isTop":"1","publisherNickName":"P"}])")
                                          << "2";
        // A zero and a missing "isTop" both mean not pinned, and the first entry of the list is
        // then taken.
        QTest::newRow("none pinned") << QByteArray(R"([{"id":1,"content":"a","isTop":0},{"id":2,"content":"b"}])")
                                     << "1";
        QTest::newRow("empty list") << QByteArray("[]") << "";
    }
    void noticeChoice()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, id);
        f->answer("GET", QStringLiteral("/group/notice/list/300"), ChatFixture::arr(list.constData()));
        // An earlier chat of the group showed another notice.
        ChatCacheStore::of(f->ref()).caches(f->me).groupNoticeCache.insert(
            kGroup, QJsonObject{{QStringLiteral("id"), QStringLiteral("old")}});
        ChatPageDataMixin &chat = f->open(kGroup);
        chat.initSessionHeaderFromCache();
        await(chat.loadGroupNotice(QStringLiteral("300")));
        const ChatCaches *caches = ChatCacheStore::of(f->ref()).find(f->me);
        // The key has to be present even when there is no notice. value() returns an empty
        // optional for a missing key as well, so the check below could not tell the two apart.
        QVERIFY(caches && caches->groupNoticeCache.contains(kGroup));
        if (id.isEmpty()) {
            QVERIFY(!chat.groupNotice());
            QVERIFY(!caches->groupNoticeCache.value(kGroup));
            return;
        }
        QVERIFY(chat.groupNotice());
        // The reply has a number as id, and toString() on a JSON number gives an empty text, so
        // this passes only if the id was converted.
        QCOMPARE(chat.groupNotice()->value(QStringLiteral("id")).toString(), id);
        QCOMPARE(chat.groupNotice()->value(QStringLiteral("messageId")).toString(), id);
        QCOMPARE(chat.groupNotice()->value(QStringLiteral("type")).toString(), QStringLiteral("text"));
        QCOMPARE(caches->groupNoticeCache.value(kGroup), chat.groupNotice());
    }

    void noticeFallsBackToTheGroupText_data()
    {
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<QString>("content"); // empty: the bar is cleared
        QTest::newRow("notice text") << QByteArray(R"({"id":300,"notice":"Read the rules"})") << "Read the rules";
        QTest::newRow("no notice text") << QByteArray(R"({"id":300,"notice":""})") << "";
    }
    // The group's own text is used when the notice list fails. An empty list that arrives properly
    // clears the notice instead, as noticeChoice() shows.
    void noticeFallsBackToTheGroupText()
    {
        QFETCH(QByteArray, group);
        QFETCH(QString, content);
        f->fail("GET", QStringLiteral("/group/notice/list/300"), QStringLiteral("服务繁忙"));
        f->answer("GET", QStringLiteral("/group/find/300"), ChatFixture::obj(group.constData()));
        // An earlier chat of the group showed another notice.
        ChatCacheStore::of(f->ref()).caches(f->me).groupNoticeCache.insert(
            kGroup, QJsonObject{{QStringLiteral("id"), QStringLiteral("old")}});
        ChatPageDataMixin &chat = f->open(kGroup);
        chat.initSessionHeaderFromCache();
        await(chat.loadGroupNotice(QStringLiteral("300")));
        if (content.isEmpty()) {
            // The old notice taken from the cache must not survive when both sources yield
            // nothing.
            QVERIFY(!chat.groupNotice());
            return;
        }
        QCOMPARE(chat.groupNotice()->value(QStringLiteral("id")).toString(), QStringLiteral("notice_0"));
        QCOMPARE(chat.groupNotice()->value(QStringLiteral("content")).toString(), content);
        QCOMPARE(chat.groupNotice()->value(QStringLiteral("senderName")).toString(), QString());
    }

    // The screen closes while the profile is on its way: nothing lands in it and nothing is stored for it.
    void closedWhileTheProfileIsOnItsWay()
    {
        f->service().on("GET", QStringLiteral("/user/find/42"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, ChatFixture::obj(R"({"id":42,"nickName":"Late","online":1})"))
                .withDelay(300);
        });
        ChatCacheStore::of(f->ref()).updateSessionHeaderCache(kPrivate, QStringLiteral("Before"), QString());
        ChatPageDataMixin &chat = f->open(kPrivate);
        chat.initSessionHeaderFromCache();
        auto running = chat.fetchTargetUserInfo(QStringLiteral("42"), f->me);
        // The request has to be out before dispose(), so that the reply finds a closed screen and
        // not a fetch that was never sent.
        QVERIFY(f->until([&]() { return profileFetches() == 1; }));
        // The spy starts before dispose(), so closing the screen must not emit the signal either.
        QSignalSpy changed(&chat, &ChatPageDataMixin::changed);
        chat.dispose();
        f->clock.advance(300ms);
        await(std::move(running));
        f->drain();
        QCOMPARE(chat.chatTitle(), QStringLiteral("Before"));
        QVERIFY(!chat.isOnline());
        QCOMPARE(changed.size(), 0);
        // The id has to be released although the screen is gone.
        QVERIFY(chat.userInfoFetchingIds().isEmpty());
        // The fetch counted: another screen within the interval does not ask again.
        ChatPageDataMixin &next = f->open(kPrivate);
        await(next.fetchTargetUserInfo(QStringLiteral("42"), f->me));
        QCOMPARE(profileFetches(), 1);
    }
};

QTEST_MAIN(TestChatPeerRefresh)
#include "test_chat_peer_refresh.moc"
