/*
 * Drives a chat page's history loading, paging to older messages and read reports against a real
 * message store and a fake service, both supplied by the fixture. A test seeds sessions, messages
 * or members, scripts the service's answers, opens the chat and awaits one or more of its calls.
 * It then checks three things: which requests went out, which rows ended up in the store, and the
 * chat's own flags. Seeding comes before the call under test, because the chat picks its requests
 * from what is already stored. The message limit held by messageLimitProvider links paging to the
 * screen, since it says how many of the newest stored rows are shown.
 */
#include "chat_fixture.h"

#include "core/database/message_row_mapper.h"
#include "features/message/providers/message_providers.h"

#include <QTest>

namespace {

// The parts of these ids recur below as plain values: 7 is the user id in read reports, 42 the
// sender in item(), and 300 the group id used for members. Changing one means changing all of its
// uses.
const QString kPrivate = QStringLiteral("p2p_7_42");
const QString kGroup = QStringLiteral("group_300");

// Builds a message as the service sends it, with a numeric sendId that matches the "42" keys of
// the sender maps below. It carries no seqNo, so a test that needs one inserts it afterwards.
QJsonObject item(const QString &id, qint64 time, const QString &content = QStringLiteral("x"))
{
    return QJsonObject{{QStringLiteral("messageId"), id},
                       {QStringLiteral("sendId"), 42},
                       {QStringLiteral("content"), content},
                       {QStringLiteral("timestamp"), time}};
}

// Builds a page newest first, with timestamps one millisecond apart. For example, items("old", 30,
// t) runs from old0 at t to old29 at t - 29, so the last entry is the oldest.
QJsonArray items(const QString &prefix, int count, qint64 newest)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(item(prefix + QString::number(i), newest - i));
    return list;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. init() and cleanup() surround every such row, so no row sees the store or the
// requests of another.
class TestChatHistory final : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;

    // Writes rows numbered from newest to oldest: with a count of 50, local0 is at newest and
    // local49 at newest - 49. Tests rely on this order when they expect local0 as the last message
    // or local49 as the paging position. The ids don't include the session, so a second call in
    // the same test would repeat them.
    void storeMessages(const QString &sessionId, int count, qint64 newest = 1700000000000)
    {
        QList<MessageEntity> rows;
        for (int i = 0; i < count; ++i)
            rows.append(f->messageRow(sessionId, QStringLiteral("local%1").arg(i), newest - i));
        // All rows go in within one worker job, and the lambda holds its own copy of the list.
        // Awaiting it makes the rows visible before the chat is opened.
        await(f->db().worker().run([rows](SqlConnection &c) {
            for (const MessageEntity &m : rows)
                insertRow<MessagesTable>(c, m);
        }));
    }
    // A lastId of nullopt means the session has no last message id, while an empty string is a
    // present but empty id. firstPageSkipped covers both. A clearTime of 0 lies before every
    // timestamp used here, so it hides nothing.
    void storeSession(const QString &sessionId, qint64 unread, std::optional<QString> lastId = std::nullopt,
                      qint64 clearTime = 0)
    {
        SessionEntity s = f->sessionRow(sessionId);
        s.unreadCount = unread;
        s.lastMessageId = lastId;
        s.clearTimestamp = clearTime;
        f->insert(s);
    }
    // Ids start at 1000, so sender 42 is never among these members and a sender learned from a
    // page raises the count by exactly one.
    void storeMembers(int count)
    {
        QList<GroupMemberEntity> rows;
        for (int i = 0; i < count; ++i)
            rows.append(f->memberRow(QStringLiteral("300"), QString::number(1000 + i)));
        await(f->db().saveGroupMembers(rows));
    }
    // Looks the id up for the fixture's user without naming a session, so a test must not reuse an
    // id across chats.
    [[nodiscard]] bool stored(const QString &id) const
    {
        return await(f->db().getMessageByMessageId(f->me, id)).has_value();
    }

private slots:
    void init() { f = std::make_unique<ChatFixture>(); }
    void cleanup() { f.reset(); }

    void firstPageLimit_data()
    {
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<QString>("limit");
        // The requested limit follows the unread count but stays between 30 and 100: 12 is raised
        // to 30, 45 is used as it is, and 5000 is cut to 100.
        QTest::newRow("nothing unread") << qint64(0) << "30";
        QTest::newRow("a few unread") << qint64(12) << "30";
        QTest::newRow("45 unread") << qint64(45) << "45";
        QTest::newRow("more unread than one page holds") << qint64(5000) << "100";
    }
    void firstPageLimit()
    {
        QFETCH(qint64, unread);
        // The session has no last message id, and no messages are stored. The empty store is what
        // makes the chat ask; with local rows and the same missing id it would not, as
        // firstPageSkipped shows.
        storeSession(kPrivate, unread);
        f->answer("GET", QStringLiteral("/message/history"), QJsonArray{item(QStringLiteral("s1"), 1700000000000)});
        ChatPageDataMixin &chat = f->open(kPrivate);
        int called = 0;
        await(chat.loadHistory([&called]() { ++called; }));
        const QList<FakeRequest> asked = f->service().requestsTo(QStringLiteral("/message/history"));
        QCOMPARE(asked.size(), 1);
        QTEST(asked[0].queryValue(QStringLiteral("limit")), "limit");
        // The first page asks for the newest messages, so it must not name a message to page back
        // from.
        QVERIFY(!asked[0].query.hasQueryItem(QStringLiteral("minId")));
        QVERIFY(stored(QStringLiteral("s1")));
        // The callback given to loadHistory has to run once, neither skipped nor repeated.
        QCOMPARE(called, 1);
    }

    void firstPageSkipped_data()
    {
        QTest::addColumn<std::optional<QString>>("lastId");
        QTest::addColumn<bool>("asked");
        // With rows in the store, the first page is requested only if the session names a last
        // message that isn't the newest local one. local0 is the newest row, so it needs no
        // request, while s9 is not stored and does. A missing or empty id gives nothing to compare
        // with and also skips the request.
        QTest::newRow("newest local is the last message") << std::optional<QString>(QStringLiteral("local0")) << false;
        QTest::newRow("no last message id") << std::optional<QString>() << false;
        QTest::newRow("empty last message id") << std::optional<QString>(QString()) << false;
        QTest::newRow("a newer message on the service") << std::optional<QString>(QStringLiteral("s9")) << true;
    }
    void firstPageSkipped()
    {
        QFETCH(std::optional<QString>, lastId);
        storeMessages(kPrivate, 3);
        storeSession(kPrivate, 0, lastId);
        // An empty page is enough here, because only the request count matters.
        f->answer("GET", QStringLiteral("/message/history"), QJsonArray());
        ChatPageDataMixin &chat = f->open(kPrivate);
        await(chat.loadHistory());
        QTEST(f->service().requestCount(QStringLiteral("/message/history")) == 1, "asked");
    }

    void endpointByGroupSize_data()
    {
        QTest::addColumn<int>("members");
        QTest::addColumn<bool>("withSenders");
        // The boundary is 100 members: a group of exactly 100 still gets its senders along with
        // the messages, and 101 is the first size that uses the plain endpoint.
        QTest::newRow("101 members") << 101 << false;
        QTest::newRow("100 members") << 100 << true;
    }
    void endpointByGroupSize()
    {
        QFETCH(int, members);
        QFETCH(bool, withSenders);
        storeMembers(members);
        // Both endpoints are answered, so a wrong choice shows up in the request counts below and
        // not as a failed request.
        f->answer("GET", QStringLiteral("/message/history"), QJsonArray{item(QStringLiteral("g1"), 1700000000000)});
        // The sender map also holds an entry that is not an object. It must be passed over without
        // losing sender 42 and without adding a member, which the count at the end confirms.
        f->answer("GET", QStringLiteral("/message/history-with-sender"),
                  QJsonObject{{QStringLiteral("messages"), QJsonArray{item(QStringLiteral("g1"), 1700000000000)}},
                              {QStringLiteral("senderMap"),
                               ChatFixture::obj(R"({"42":{"nickName":"Sender","avatar":"s.png"},"bad":5})")}});
        ChatPageDataMixin &chat = f->open(kGroup);
        // The chat knows the stored members once it has synced them.
        f->answer("GET", QStringLiteral("/group/members/300"), QJsonArray());
        await(chat.syncGroupMembers(QStringLiteral("300")));
        // The empty answer to the sync leaves the stored members in place. This check proves the
        // chat holds the full count before loadHistory chooses its endpoint.
        QCOMPARE(chat.groupMembers().size(), members);
        await(chat.loadHistory());
        QCOMPARE(f->service().requestCount(QStringLiteral("/message/history")), withSenders ? 0 : 1);
        QCOMPARE(f->service().requestCount(QStringLiteral("/message/history-with-sender")), withSenders ? 1 : 0);
        QVERIFY(stored(QStringLiteral("g1")));
        if (withSenders) {
            const auto sender = await(f->db().getGroupMember(f->me, QStringLiteral("300"), QStringLiteral("42")));
            QVERIFY(sender);
            // The service's nickName and avatar arrive as showNickName and headImage. The name is
            // checked in the store and the picture in the chat's own member list, so both have to
            // be updated. With 100 members the list grows to 101.
            QCOMPARE(sender->showNickName, QStringLiteral("Sender"));
            QCOMPARE(chat.groupMembers().value(QStringLiteral("42")).headImage, QStringLiteral("s.png"));
            QCOMPARE(chat.groupMembers().size(), members + 1);
        }
    }

    void firstPageFilters()
    {
        // The clear time equals the timestamp of the item "old" below, which tests the boundary: a
        // message sent exactly at the clear time counts as cleared.
        storeSession(kPrivate, 3, std::nullopt, 1700000000000);
        // The message is stored and then deleted with its id blacklisted. When the service sends
        // the same id again, it must not come back.
        f->insert(f->messageRow(kPrivate, QStringLiteral("gone"), 1));
        await(f->db().deleteMessagesWithBlacklist(f->me, {QStringLiteral("gone")}));
        // Each item but the first is dropped for a different reason: "gone" was deleted here,
        // "blank" holds only spaces, and "old" is not newer than the clear time. Both "gone" and
        // "blank" are later than the clear time, so that rule can't be what removes them.
        f->answer("GET", QStringLiteral("/message/history"),
                  QJsonArray{item(QStringLiteral("new"), 1700000000500), item(QStringLiteral("gone"), 1700000000400),
                             item(QStringLiteral("blank"), 1700000000300, QStringLiteral("   ")),
                             item(QStringLiteral("old"), 1700000000000)});
        ChatPageDataMixin &chat = f->open(kPrivate);
        await(chat.loadHistory());
        QVERIFY(stored(QStringLiteral("new")));
        QVERIFY(!stored(QStringLiteral("gone")));
        QVERIFY(!stored(QStringLiteral("blank")));
        QVERIFY(!stored(QStringLiteral("old")));
        // Part of the page is newer than the clear time, so older messages may still be worth
        // asking for.
        QVERIFY(!chat.noMoreHistory());
    }

    void firstPageEndsHistory_data()
    {
        QTest::addColumn<QJsonArray>("page");
        QTest::addColumn<bool>("noMore");
        // Only a page that lies wholly at or before the clear time ends the history, since
        // anything older is cleared as well. Item "a" sits exactly on the clear time and "b" one
        // second before it. Pages emptied because their messages were deleted or blank say nothing
        // about what lies further back, so paging stays open.
        QTest::newRow("all cleared") << QJsonArray{item(QStringLiteral("a"), 1600000000000),
                                                   item(QStringLiteral("b"), 1599999999000)}
                                     << true;
        QTest::newRow("all deleted") << QJsonArray{item(QStringLiteral("d1"), 1700000000000)} << false;
        QTest::newRow("blank only") << QJsonArray{item(QStringLiteral("b1"), 1700000000000, QStringLiteral(" "))}
                                    << false;
    }
    void firstPageEndsHistory()
    {
        QFETCH(QJsonArray, page);
        storeSession(kPrivate, 0, std::nullopt, 1600000000000);
        f->insert(f->messageRow(kPrivate, QStringLiteral("d1"), 1));
        await(f->db().deleteMessagesWithBlacklist(f->me, {QStringLiteral("d1")}));
        f->answer("GET", QStringLiteral("/message/history"), page);
        ChatPageDataMixin &chat = f->open(kPrivate);
        await(chat.loadHistory());
        QTEST(chat.noMoreHistory(), "noMore");
    }

    void olderRowsComeFromTheStoreFirst()
    {
        // The store alone can serve this step. The limit stops at 62, the number of rows that
        // exist, and the service is not asked.
        storeMessages(kPrivate, 62);
        ChatPageDataMixin &chat = f->open(kPrivate);
        await(chat.loadMoreHistory());
        QCOMPARE(messageLimitProvider(f->ref(), kPrivate).value(), 62);
        QCOMPARE(f->service().requestCount(QStringLiteral("/message/history")), 0);
        QVERIFY(!chat.isLoadingMore());
    }

    void olderPageFromTheService()
    {
        // The oldest stored row, local49, becomes the minId of the request. The 30 messages
        // received are added to the 50 stored ones, which gives a limit of 80.
        storeMessages(kPrivate, 50);
        f->answer("GET", QStringLiteral("/message/history"), items(QStringLiteral("old"), 30, 1600000000000));
        ChatPageDataMixin &chat = f->open(kPrivate);
        await(chat.loadMoreHistory());
        const QList<FakeRequest> asked = f->service().requestsTo(QStringLiteral("/message/history"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].queryValue(QStringLiteral("minId")), QStringLiteral("local49"));
        QCOMPARE(asked[0].queryValue(QStringLiteral("limit")), QStringLiteral("30"));
        QCOMPARE(messageLimitProvider(f->ref(), kPrivate).value(), 80);
        QVERIFY(stored(QStringLiteral("old29")));
        // A page that brought messages leaves the history open; an empty page is what ends it.
        QVERIFY(!chat.noMoreHistory());
        QVERIFY(!chat.isLoadingMore());
    }

    // Blank texts are kept by older pages; an empty page ends paging for good.
    void olderPageKeepsBlankTextsAndEnds()
    {
        // The first page would drop this text, as firstPageFilters shows, but an older page stores
        // it.
        f->answer("GET", QStringLiteral("/message/history"),
                  QJsonArray{item(QStringLiteral("blank"), 1600000000000, QStringLiteral("  "))});
        ChatPageDataMixin &chat = f->open(kPrivate);
        await(chat.loadMoreHistory());
        QVERIFY(stored(QStringLiteral("blank")));
        f->answer("GET", QStringLiteral("/message/history"), QJsonArray());
        await(chat.loadMoreHistory());
        QVERIFY(chat.noMoreHistory());
        // Once the history has ended, a further call returns without a request, so the count stays
        // at the two pages already fetched.
        await(chat.loadMoreHistory());
        QCOMPARE(f->service().requestCount(QStringLiteral("/message/history")), 2);
    }

    // A page of messages all deleted here pages on from its oldest item instead of ending the history.
    void deletedPageDoesNotEndPaging()
    {
        storeMessages(kPrivate, 2);
        for (const QString &id : {QStringLiteral("d1"), QStringLiteral("d2")})
            f->insert(f->messageRow(kPrivate, id, 5));
        await(f->db().deleteMessagesWithBlacklist(f->me, {QStringLiteral("d1"), QStringLiteral("d2")}));
        // The answers depend on minId, so the test passes only if the chat moves its position
        // correctly. From local1 it gets d1 and d2, both deleted here; it must then continue from
        // d2, the oldest of that page, although d2 is not in the store. That second request
        // returns "older".
        f->service().on("GET", QStringLiteral("/message/history"), [](const FakeRequest &r) {
            if (r.queryValue(QStringLiteral("minId")) == QLatin1String("local1"))
                return FakeResponse::envelope(200, QJsonArray{item(QStringLiteral("d1"), 1600000000002),
                                                              item(QStringLiteral("d2"), 1600000000001)});
            if (r.queryValue(QStringLiteral("minId")) == QLatin1String("d2"))
                return FakeResponse::envelope(200, QJsonArray{item(QStringLiteral("older"), 1500000000000)});
            return FakeResponse::envelope(200, QJsonArray());
        });
        // The limit starts at the two stored rows, so the 3 expected below counts just the one
        // message that was gained. The deleted ones must not raise it.
        messageLimitProvider(f->ref(), kPrivate).setValue(2);
        ChatPageDataMixin &chat = f->open(kPrivate);
        // This single call has to make both requests. Stopping after the deleted page would leave
        // the user with no new message.
        await(chat.loadMoreHistory());
        QVERIFY(!chat.noMoreHistory());
        QVERIFY(stored(QStringLiteral("older")));
        QVERIFY(!stored(QStringLiteral("d1")));
        QCOMPARE(messageLimitProvider(f->ref(), kPrivate).value(), 3);
    }

    // A long history whose store holds two islands (the oldest messages from the sign-in repairs,
    // the newest from the first page) and numbers the service deleted: scrolling up shows every
    // message the service has, once, in order, never the old island right after the new one.
    void scrollingUpAcrossIslandsShowsEveryMessageOnce()
    {
        constexpr int kNewest = 300;
        // Leaves a hole in the numbering, so the service has 294 messages and h156 is followed
        // directly by h149. The hole must not be mistaken for messages still to be fetched, nor
        // for the end of the history.
        const QSet<int> deleted{150, 151, 152, 153, 154, 155};
        const auto time = [](int n) { return qint64(1700000000000) + n * 1000; };
        const auto id = [](int n) { return QStringLiteral("h%1").arg(n); };
        QList<int> service; // newest first
        for (int n = kNewest; n >= 1; --n)
            if (!deleted.contains(n))
                service << n;
        QList<MessageEntity> island;
        // The two islands are 1 to 40 and 271 to 300. Everything between them exists only on the
        // service.
        for (int n : service)
            if (n <= 40 || n > 270)
                island << f->messageRow(kPrivate, id(n), time(n), n);
        await(f->db().worker().run([island](SqlConnection &c) {
            for (const MessageEntity &m : island)
                insertRow<MessagesTable>(c, m);
        }));
        // Returns the newest messages below minId, up to the limit: h271 with a limit of 30 gives
        // h270 down to h241. For h1 nothing is lower, so the page is empty and the history ends.
        // The lambda refers to locals of this test, so the requests must all be made before it
        // returns.
        f->service().on("GET", QStringLiteral("/message/history"), [&](const FakeRequest &r) {
            const int below = r.queryValue(QStringLiteral("minId")).mid(1).toInt();
            QJsonArray page;
            for (int n : service) {
                if (n >= below || page.size() >= r.queryValue(QStringLiteral("limit")).toInt())
                    continue;
                QJsonObject m = item(id(n), time(n));
                // The number is sent as seqNo as well, matching the stored island rows, because
                // onScreen() identifies messages by it.
                m.insert(QStringLiteral("seqNo"), n);
                page.append(m);
            }
            return FakeResponse::envelope(200, page);
        });
        ChatPageDataMixin &chat = f->open(kPrivate);
        StateProvider<int> &limit = messageLimitProvider(f->ref(), kPrivate);
        // Reads the rows the current limit would show and returns their sequence numbers. A row
        // without one becomes 0, a number the service list doesn't hold, so it fails the
        // comparison.
        const auto onScreen = [&]() {
            QList<int> shown;
            for (const MessageEntity &m : await(f->db().getMessagePage(f->me, kPrivate, limit.value())))
                shown << int(m.seqNo.value_or(0));
            return shown;
        };
        // The first screen is a page deeper than the newest island.
        await(chat.loadHistory());
        // The screen must equal the start of the service's list, which rules out gaps, repeats and
        // wrong order in one comparison. After 271 the next number has to be 270; a jump to 40
        // would fail.
        QCOMPARE(onScreen(), service.mid(0, limit.value()));
        // The cap of 60 rounds stops the loop if the history never ends, and the check after it
        // then fails. Comparing in every round catches a gap that later pages would fill in.
        for (int round = 0; round < 60 && !chat.noMoreHistory(); ++round) {
            await(chat.loadMoreHistory());
            const QList<int> shown = onScreen();
            QCOMPARE(shown, service.mid(0, shown.size()));
        }
        QVERIFY(chat.noMoreHistory());
        // The final limit is 294, one for each message the service has; the six deleted numbers
        // are not counted.
        QCOMPARE(limit.value(), int(service.size()));
    }

    void olderPageOfAGroupStoresSendersFirst()
    {
        storeMembers(3);
        // This answer nests its list as "records" inside "data", and its sender uses showNickName,
        // unlike the answer in endpointByGroupSize. Both shapes have to be understood.
        f->answer("GET", QStringLiteral("/message/history-with-sender"),
                  QJsonObject{{QStringLiteral("data"),
                               QJsonObject{{QStringLiteral("records"), QJsonArray{item(QStringLiteral("g1"), 5000)}},
                                           {QStringLiteral("senderMap"),
                                            ChatFixture::obj(R"({"42":{"userId":"42","showNickName":"S"}})")}}}});
        ChatPageDataMixin &chat = f->open(kGroup);
        await(chat.loadMoreHistory());
        QVERIFY(stored(QStringLiteral("g1")));
        QVERIFY(await(f->db().getGroupMember(f->me, QStringLiteral("300"), QStringLiteral("42"))));
        // The group has no stored message to page back from, so the request must leave minId out.
        QVERIFY(!f->service().requestsTo(QStringLiteral("/message/history-with-sender"))[0].query.hasQueryItem(
            QStringLiteral("minId")));
    }

    void failedPageLeavesPagingOpen()
    {
        // A failed request must not be taken for an empty page, which would end the history for
        // good. The loading flag also has to be cleared, or later calls could not tell that this
        // one is over.
        f->fail("GET", QStringLiteral("/message/history"), QStringLiteral("服务繁忙"));
        ChatPageDataMixin &chat = f->open(kPrivate);
        await(chat.loadMoreHistory());
        QVERIFY(!chat.noMoreHistory());
        QVERIFY(!chat.isLoadingMore());
    }

    // The newest message of the chat is an event frame that came without an id (a pinned message,
    // an invitation card): the read report names the newest message the service gave an id.
    void readReportNamesOnlyTheServicesIds_data()
    {
        QTest::addColumn<QString>("newest"); // how the newest row came
        QTest::addColumn<QString>("reported");
        // Each row saves message 900 first and then a newer one. Only the message that carries an
        // id from the service moves the report on to 901; in the other two cases it falls back to
        // 900.
        QTest::newRow("an event without an id") << "event" << "900";
        QTest::newRow("an own send still on its way") << "pending" << "900";
        QTest::newRow("a message with its id") << "message" << "901";
    }
    void readReportNamesOnlyTheServicesIds()
    {
        QFETCH(QString, newest);
        QFETCH(QString, reported);
        f->insert(f->sessionRow(kPrivate));
        AppDatabase &db = f->db();
        await(db.saveMessageAndUpdateSession(f->messageRow(kPrivate, QStringLiteral("900"), 1000), QString(), true));
        MessageEntity last;
        if (newest == QLatin1String("event")) {
            // The frame's JSON has no message id, yet the mapped row still gets one locally, and
            // that id must not reach the service.
            last = MessageRowMapper::map(MessageSource::Frame,
                                         ChatFixture::obj(R"({"content":"置顶了一条消息","sendTime":1700000000})"), f->me,
                                         kPrivate, FrameFacts{{}, QStringLiteral("42"), false, 28});
        } else if (newest == QLatin1String("pending")) {
            // An own message that is still being sent has a temporary id, so it can't be named in
            // the report either.
            last = f->messageRow(kPrivate, QStringLiteral("temp_5"), 2000);
            last.sendId = f->me;
            last.isSelf = true;
            last.status = -1;
        } else {
            last = f->messageRow(kPrivate, QStringLiteral("901"), 2000);
        }
        await(db.saveMessageAndUpdateSession(last, QString(), !last.isSelf));
        // Confirms that the session's last message is the newest row in all three cases. Copying
        // that id into the report would therefore be wrong for the event and the pending send.
        QCOMPARE(await(db.getSession(f->me, kPrivate))->lastMessageId, std::optional<QString>(last.messageId));
        f->answer("PUT", QStringLiteral("/session/read"), QJsonValue::Null);
        ChatPageDataMixin &chat = f->open(kPrivate);
        await(chat.markRead());
        f->drain();
        const QList<FakeRequest> sent = f->service().requestsTo(QStringLiteral("/session/read"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].queryValue(QStringLiteral("messageId")), reported);
    }

    void readReportIsSentOnce()
    {
        SessionEntity s = f->sessionRow(kPrivate);
        s.unreadCount = 2;
        s.lastMessageId = QStringLiteral("900");
        // The mention marker in front of the preview must be gone after reading, which leaves
        // "hi".
        s.lastMessage = QStringLiteral("[有人@我] hi");
        f->insert(s);
        MessageEntity unread = f->messageRow(kPrivate, QStringLiteral("900"), 1000);
        f->insert(unread);
        f->answer("PUT", QStringLiteral("/session/read"), QJsonValue::Null);
        ChatPageDataMixin &chat = f->open(kPrivate);
        // Two list emissions in quick succession.
        auto first = chat.markRead();
        // The second call starts before the first is awaited, so it meets a report that is still
        // under way and must not send another.
        auto second = chat.markRead();
        await(std::move(first));
        await(std::move(second));
        f->drain();
        const QList<FakeRequest> sent = f->service().requestsTo(QStringLiteral("/session/read"));
        QCOMPARE(sent.size(), 1);
        // The body carries the message and user ids as numbers, while the query repeats them as
        // text. Both forms are checked.
        const QJsonObject expected = ChatFixture::obj(R"({"sessionId":"p2p_7_42","messageId":900,"userId":7})");
        QCOMPARE(sent[0].json().toObject(), expected);
        QCOMPARE(sent[0].queryValue(QStringLiteral("sessionId")), kPrivate);
        QCOMPARE(sent[0].queryValue(QStringLiteral("messageId")), QStringLiteral("900"));
        QCOMPARE(sent[0].queryValue(QStringLiteral("userId")), QStringLiteral("7"));
        // Reading also changes the store: the unread count drops to 0, the preview loses its
        // marker and the message is flagged as read.
        const auto after = await(f->db().getSession(f->me, kPrivate));
        QCOMPARE(after->unreadCount, qint64(0));
        QCOMPARE(after->lastMessage, std::optional<QString>(QStringLiteral("hi")));
        QVERIFY(await(f->db().getMessageByMessageId(f->me, QStringLiteral("900")))->isRead);
        QVERIFY(!chat.isMarkingRead());

        // Nothing unread: nothing is sent.
        await(chat.markRead());
        // The unread count is now 0, so the total stays at the one request sent above.
        QCOMPARE(f->service().requestCount(QStringLiteral("/session/read")), 1);
    }

    void readReportWithoutAnyMessageNamesZero()
    {
        // One unread message makes the chat send a report, but there are no message rows and the
        // last id is empty, so the report names 0.
        storeSession(kPrivate, 1, QString());
        f->answer("PUT", QStringLiteral("/session/read"), QJsonValue::Null);
        ChatPageDataMixin &chat = f->open(kPrivate);
        await(chat.markRead());
        const QList<FakeRequest> sent = f->service().requestsTo(QStringLiteral("/session/read"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json().toObject().value(QStringLiteral("messageId")).toInteger(), qint64(0));
    }
};

// Supplies main() for the test program. The moc output is included after it because a Q_OBJECT
// class defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(TestChatHistory)
#include "test_chat_history.moc"
