// Forwarding against the fake service and a temp store: the targets the picked keys become,
// cards, messages one by one and merged records, what each sends and stores, and the toast.
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "features/chat/chat_fixture.h"
#include "features/message/services/forward_service.h"
#include "support/rows.h"

#include <QJsonArray>
#include <QTest>

#include <stdexcept>

// The forwarding tests register the service's replies, hand a request and its targets to
// ForwardService, wait for the end, and then compare the recorded request bodies, the stored rows
// and the toast. The request decides the path: a card user id sends a card to each target,
// one-by-one sends each message to each target, and merge makes a single request for all of them.
// The table tests call the static helpers for type codes, targets, chat ids, replies and error
// texts directly. The metatypes declared here let targets and optional texts be columns of those
// tables.
Q_DECLARE_METATYPE(SendTarget)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString kMe = QStringLiteral("7");

// With messageType left at 0 the service has to work out the code from the type text. The status
// is the one rows::message gives; tests about unconfirmed rows overwrite it afterwards.
MessageEntity sentRow(const QString &id, const QString &type, const QString &content, qint64 messageType = 0)
{
    MessageEntity m = rows::message(kMe, id, QStringLiteral("p2p_7_9"), {.type = type, .content = content});
    m.messageType = messageType;
    return m;
}

// The leading false marks a person rather than a group. The session is passed in because it cannot
// be told from the peer's id alone.
SendTarget privateTarget(qint64 id, const QString &session)
{
    return {false, id, session};
}

// For a group the id fixes the session: 42 gives group_42.
SendTarget groupTarget(qint64 id)
{
    return {true, id, QStringLiteral("group_") + QString::number(id)};
}

} // namespace

class TestForwardService final : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;

    // Falls back to the plain JSON when a body cannot be decrypted, so both forms can be compared.
    QList<QJsonObject> mergeBodies() const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : f->service().requestsTo(QStringLiteral("/message/forward/merge")))
            out << r.decryptedJson().value_or(r.json()).toObject();
        return out;
    }
    // Blocks until the forward has finished, so requests, rows and toast can be checked right
    // after it. The result says whether the picker may close: it is true even when some targets
    // failed, and false when a merge was refused or had nothing to send.
    bool run(const ForwardRequest &request, const QList<SendTarget> &targets)
    {
        return testing::waitFor(ForwardService::executeForward(request, targets, kMe));
    }
    // Also the starting point of the merge tests, which change forwardType and, where it matters,
    // the source afterwards.
    static ForwardRequest oneByOne(const QList<MessageEntity> &messages)
    {
        ForwardRequest r;
        r.messages = messages;
        r.sourceSessionId = QStringLiteral("p2p_7_9");
        r.forwardType = ForwardType::oneByOne;
        return r;
    }
    // Every send is answered with a fresh id, except those whose session and content match a refusal.
    void answerSends(const QString &refusedSession = {}, const QString &refusedContent = {})
    {
        // The handler runs after this function has returned, so the counter is shared with it
        // rather than captured by reference. It is raised before use, so the first answer carries
        // 501, and no two sends of a test get the same id.
        auto next = std::make_shared<int>(500);
        f->service().on("POST", QStringLiteral("/message/send"), [=](const FakeRequest &r) {
            const QJsonObject body = ChatFixture::bodyOf(r);
            // Session and content must both match: with group_42 and "b", the same "b" still goes
            // through to p2p_7_9, and "a" still reaches the group.
            if (body.value(QLatin1String("sessionId")).toString() == refusedSession
                && body.value(QLatin1String("content")).toString() == refusedContent)
                return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("对方拒收"));
            // seqNo is sent as text on purpose; aCardGoesToAGroup expects it stored as the number
            // 41.
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("id"), QString::number(++*next)},
                                                           {QStringLiteral("seqNo"), QStringLiteral("41")}});
        });
    }

private slots:
    // A new fixture for each test and each table row, so stored rows and recorded requests from
    // one case cannot change the counts of the next.
    void init() { f = std::make_unique<ChatFixture>(kMe); }
    void cleanup() { f.reset(); }

    void typeCodes_data()
    {
        // The cells below are written as qint64(0) because a table cell must have exactly its
        // column's type; a plain 0 would be an int and abort the run.
        QTest::addColumn<qint64>("messageType");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("code");
        QTest::newRow("voice") << qint64(0) << "voice" << 3;
        QTest::newRow("audio") << qint64(0) << "audio" << 3;
        QTest::newRow("image") << qint64(0) << "image" << 1;
        // A type text made of digits is taken as the code itself.
        QTest::newRow("digits") << qint64(0) << "6" << 6;
        QTest::newRow("record") << qint64(0) << "forward_record" << 23;
        // A number other than 0 beats the type text, so 8 stays 8 although the text says "text".
        QTest::newRow("number wins") << qint64(8) << "text" << 8;
        // A name that is not known gives 0 rather than an error.
        QTest::newRow("unknown") << qint64(0) << "GIFT" << 0;
    }
    void typeCodes()
    {
        QFETCH(qint64, messageType);
        QFETCH(QString, type);
        QFETCH(int, code);
        QCOMPARE(ForwardService::resolveMessageType(sentRow(QStringLiteral("1"), type, QStringLiteral("x"), messageType)),
                 code);
    }

    void targetsFromKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<SendTarget>("target");
        QTest::newRow("conversation") << "p2p_7_9" << privateTarget(9, QStringLiteral("p2p_7_9"));
        // A bare id is matched against the stored peer of a conversation, so 9 finds p2p_7_9 and
        // gives the same target as the row above.
        QTest::newRow("its peer") << "9" << privateTarget(9, QStringLiteral("p2p_7_9"));
        // This conversation is stored without a peer, so the id has to come from its name: of 7
        // and 11, 7 is the user, which leaves 11.
        QTest::newRow("conversation without target") << "p2p_7_11" << privateTarget(11, QStringLiteral("p2p_7_11"));
        QTest::newRow("friend without conversation") << "12" << privateTarget(12, QStringLiteral("p2p_7_12"));
        QTest::newRow("group") << "group_42" << groupTarget(42);
        // A key without a usable number still becomes a target, with its session but no id. It is
        // not dropped here, so that it can be counted as a failure when sending.
        QTest::newRow("group without number") << "group_x" << SendTarget{true, std::nullopt, QStringLiteral("group_x")};
        QTest::newRow("no number") << "abc" << SendTarget{false, std::nullopt, QStringLiteral("p2p_abc")};
    }
    void targetsFromKeys()
    {
        QFETCH(QString, key);
        QFETCH(SendTarget, target);
        // Both conversations are stored for each row of the table, so the keys that match neither
        // are also tried against a store that is not empty.
        await(f->db().saveSession(rows::session(kMe, QStringLiteral("p2p_7_9"), {.targetId = QStringLiteral("9")})));
        await(f->db().saveSession(rows::session(kMe, QStringLiteral("p2p_7_11"))));
        const QList<SendTarget> built = testing::waitFor(ForwardService::buildTargets({key}, kMe));
        // Comparing whole lists also proves that one key gives exactly one target.
        QCOMPARE(built, QList<SendTarget>{target});
    }

    // A card to a group: sessionType 2, the keys in order with nulls, a row without a receiver.
    void aCardGoesToAGroup()
    {
        answerSends();
        ForwardRequest r;
        r.cardUserId = QStringLiteral("33");
        r.cardUserName = QStringLiteral("Ann \"A\"");
        QVERIFY(run(r, {groupTarget(42)}));
        const QList<QJsonObject> sent = f->sendBodies();
        QCOMPARE(sent.size(), 1);
        // 2 marks a group conversation; the type checked next, 5, is the card.
        QCOMPARE(sent.first().value(QLatin1String("sessionType")).toInt(), 2);
        QCOMPARE(sent.first().value(QLatin1String("type")).toInt(), 5);
        const QString content = sent.first().value(QLatin1String("content")).toString();
        // Compared as text and not as parsed JSON, because the order of the keys, the escaped
        // quotes and the explicit null for the missing picture all count.
        QCOMPARE(content, QStringLiteral("{\"userId\":\"33\",\"nickName\":\"Ann \\\"A\\\"\",\"headImage\":null}"));
        const QList<MessageEntity> stored = f->rows(QStringLiteral("group_42"));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().recvId, QString());
        QCOMPARE(stored.first().type, QStringLiteral("5"));
        // The number arrived as the text "41" and is stored as an integer.
        QCOMPARE(stored.first().seqNo, OptInt(41));
        QCOMPARE(ChatFixture::toast(), QStringLiteral("名片推荐成功"));
    }

    void aCardToATargetWithoutIdFails()
    {
        answerSends();
        ForwardRequest r;
        r.cardUserId = QStringLiteral("33");
        // The second target has no id, so nothing is sent to it, yet it counts as failed. One
        // success is enough for the run to return true.
        QVERIFY(run(r, {groupTarget(42), SendTarget{false, std::nullopt, QStringLiteral("p2p_abc")}}));
        QCOMPARE(f->sendBodies().size(), 1);
        QCOMPARE(ChatFixture::toast(), QStringLiteral("名片发送成功 1 个，失败 1 个"));
    }

    void oneImageToTwoTargets()
    {
        answerSends();
        // localPath names a file on this device, which means nothing to the receiver. It must be
        // gone from what is sent and also from the rows stored for the copies.
        const QString image = QStringLiteral("{\"url\":\"https://cdn.example/p.jpg\",\"localPath\":\"/home/u/p.jpg\"}");
        QVERIFY(run(oneByOne({sentRow(QStringLiteral("100"), QStringLiteral("image"), image)}),
                    {privateTarget(9, QStringLiteral("p2p_7_9")), groupTarget(42)}));
        const QList<QJsonObject> sent = f->sendBodies();
        QCOMPARE(sent.size(), 2);
        // Comparing each body with the first shows that both targets receive the same content.
        for (const QJsonObject &body : sent) {
            QCOMPARE(body.value(QLatin1String("type")).toInt(), 1);
            QCOMPARE(body.value(QLatin1String("content")).toString(), sent.first().value(QLatin1String("content")).toString());
            QVERIFY(!body.value(QLatin1String("content")).toString().contains(QLatin1String("localPath")));
        }
        // Requests follow the order of the targets, so the second one is the group's.
        QCOMPARE(sent.at(1).value(QLatin1String("sessionType")).toInt(), 2);
        for (const QString &sid : {QStringLiteral("p2p_7_9"), QStringLiteral("group_42")}) {
            const QList<MessageEntity> stored = f->rows(sid);
            QCOMPARE(stored.size(), 1);
            // Status 1 shows that the stored copy was confirmed by the service's answer, not left
            // pending.
            QCOMPARE(stored.first().status, qint64(1));
            QCOMPARE(stored.first().type, QStringLiteral("image"));
            QVERIFY(!stored.first().content.contains(QLatin1String("localPath")));
        }
        // A private copy names its receiver.
        QCOMPARE(f->rows(QStringLiteral("p2p_7_9")).first().recvId, QStringLiteral("9"));
        QCOMPARE(ChatFixture::toast(), QStringLiteral("转发成功"));
    }

    // Three by two with one refused pair, and a voice row whose number is 0 sent as 3.
    void pairsAreCountedOneByOne()
    {
        answerSends(QStringLiteral("group_42"), QStringLiteral("b"));
        QVERIFY(run(oneByOne({sentRow(QStringLiteral("1"), QStringLiteral("text"), QStringLiteral("a")),
                              sentRow(QStringLiteral("2"), QStringLiteral("text"), QStringLiteral("b")),
                              sentRow(QStringLiteral("3"), QStringLiteral("voice"), QStringLiteral("{\"url\":\"v\"}"))}),
                    {privateTarget(9, QStringLiteral("p2p_7_9")), groupTarget(42)}));
        const QList<QJsonObject> sent = f->sendBodies();
        QCOMPARE(sent.size(), 6);
        // Messages are the outer loop and targets the inner one: 0 and 1 carry "a", 2 and 3 carry
        // "b", so 4 is the voice row going to p2p_7_9.
        QCOMPARE(sent.at(4).value(QLatin1String("type")).toInt(), 3);
        // Three messages to two targets make six pairs, and the refused one leaves five. All six
        // requests were still made, so a refusal does not stop the pairs after it.
        QCOMPARE(ChatFixture::toast(), QStringLiteral("成功转发 5 条，失败 1 条"));
        // The group keeps "a" and the voice message; the refused "b" leaves no row behind.
        QCOMPARE(f->rows(QStringLiteral("group_42")).size(), 2);
    }

    // A row the service never confirmed goes nowhere and counts against each target.
    void unconfirmedRowsAreNotForwarded()
    {
        answerSends();
        MessageEntity pending = sentRow(QStringLiteral("temp_5"), QStringLiteral("text"), QStringLiteral("p"));
        pending.status = -1;
        // This row has an ordinary id and is held back for its status 2 alone, while the pending
        // one has a temporary id as well as status -1.
        MessageEntity failed = sentRow(QStringLiteral("6"), QStringLiteral("text"), QStringLiteral("q"));
        failed.status = 2;
        QVERIFY(run(oneByOne({sentRow(QStringLiteral("1"), QStringLiteral("text"), QStringLiteral("a")), pending, failed}),
                    {privateTarget(9, QStringLiteral("p2p_7_9"))}));
        QCOMPARE(f->sendBodies().size(), 1);
        QCOMPARE(ChatFixture::toast(), QStringLiteral("成功转发 1 条，失败 2 条"));
    }

    // A friend without a conversation gets one: the one his own messages reach.
    void aFriendWithoutAConversationGetsHisOwn()
    {
        answerSends();
        // The target comes from buildTargets and not from privateTarget, so the session made there
        // is the one that is sent to and stored.
        const QList<SendTarget> targets = testing::waitFor(ForwardService::buildTargets({QStringLiteral("12")}, kMe));
        QVERIFY(run(oneByOne({sentRow(QStringLiteral("1"), QStringLiteral("text"), QStringLiteral("a"))}), targets));
        QCOMPARE(f->sendBodies().first().value(QLatin1String("sessionId")).toString(), QStringLiteral("p2p_7_12"));
        int rowsForHim = 0;
        // Counting each session whose id contains 12 would also catch a second one under another
        // spelling, such as p2p_12_7 or p2p_12.
        for (const SessionEntity &s : await(f->db().getAllSessions(kMe)))
            rowsForHim += s.sessionId.contains(QLatin1String("12")) ? 1 : 0;
        QCOMPARE(rowsForHim, 1);
        QVERIFY(await(f->db().getSession(kMe, QStringLiteral("p2p_7_12"))).has_value());
    }

    void mergeSourceChatIds_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("group");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<qint64>("chatId");
        QTest::newRow("group") << "group_5" << true << std::optional<QString>() << qint64(5);
        // The stored peer wins over the name: 90 is used although the session id says 9.
        QTest::newRow("stored peer") << "p2p_7_9" << false << std::optional<QString>(QStringLiteral("90")) << qint64(90);
        QTest::newRow("me first") << "p2p_7_9" << false << std::optional<QString>() << qint64(9);
        // The user's own number is skipped wherever it stands, so p2p_3_7 gives 3 for user 7.
        QTest::newRow("me second") << "p2p_3_7" << false << std::optional<QString>() << qint64(3);
        // An empty stored peer is treated like a missing one, and the name is read instead.
        QTest::newRow("empty stored") << "p2p_7_9" << false << std::optional<QString>(QString()) << qint64(9);
        QTest::newRow("bare") << "15" << false << std::optional<QString>() << qint64(15);
        // Without a number the id is 0, not an error.
        QTest::newRow("no number") << "system_x" << false << std::optional<QString>() << qint64(0);
    }
    void mergeSourceChatIds()
    {
        QFETCH(QString, source);
        QFETCH(bool, group);
        QFETCH(std::optional<QString>, stored);
        QFETCH(qint64, chatId);
        QCOMPARE(ForwardService::mergeChatId(source, group, stored, kMe), chatId);
    }

    // The body: the source, the confirmed ids (numbers as numbers), the targets with an id.
    void theMergeRequest()
    {
        f->answer("POST", QStringLiteral("/message/forward/merge"), QJsonObject{{QStringLiteral("successCount"), 1}});
        // The pending row is there to be left out: three messages go in and two ids are expected
        // in the body.
        MessageEntity pending = sentRow(QStringLiteral("temp_3"), QStringLiteral("text"), QStringLiteral("p"));
        pending.status = -1;
        ForwardRequest r = oneByOne({sentRow(QStringLiteral("9007199254740993"), QStringLiteral("text"), QStringLiteral("a")),
                                     sentRow(QStringLiteral("m-2"), QStringLiteral("text"), QStringLiteral("b")), pending});
        r.forwardType = ForwardType::merge;
        // Replaces the private source set by oneByOne; together with isGroupSource it must give
        // chatType GROUP and chatId 5.
        r.sourceSessionId = QStringLiteral("group_5");
        r.isGroupSource = true;
        QVERIFY(run(r, {privateTarget(9, QStringLiteral("p2p_7_9")), SendTarget{false, std::nullopt, QStringLiteral("x")}}));
        const QList<QJsonObject> bodies = mergeBodies();
        QCOMPARE(bodies.size(), 1);
        const QJsonObject body = bodies.first();
        QCOMPARE(body.value(QLatin1String("source")).toObject(),
                 (QJsonObject{{QStringLiteral("chatType"), QStringLiteral("GROUP")}, {QStringLiteral("chatId"), 5}}));
        const QJsonArray ids = body.value(QLatin1String("messageIds")).toArray();
        QCOMPARE(ids.size(), 2);
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. It only
        // survives if the id is written as an integer; through a double it would end in 992.
        QCOMPARE(ids.at(0).toInteger(), Q_INT64_C(9007199254740993));
        // An id that is not a number is sent as text, unchanged.
        QCOMPARE(ids.at(1).toString(), QStringLiteral("m-2"));
        QCOMPARE(body.value(QLatin1String("targets")).toArray(),
                 (QJsonArray{QJsonObject{{QStringLiteral("chatType"), QStringLiteral("PRIVATE")}, {QStringLiteral("targetId"), 9}}}));
        // The target without an id failed without being asked for.
        QCOMPARE(ChatFixture::toast(), QStringLiteral("成功转发 1 个，失败 1 个"));
    }

    void aPrivateSourceWithoutConversationNamesThePeer()
    {
        // An empty reply is still a success, which the toast at the end relies on.
        f->answer("POST", QStringLiteral("/message/forward/merge"), QJsonObject{});
        ForwardRequest r = oneByOne({sentRow(QStringLiteral("1"), QStringLiteral("text"), QStringLiteral("a"))});
        r.forwardType = ForwardType::merge;
        // No session is saved for this source, so there is no stored peer to ask. The chat id is
        // read from the name instead: 7 is the user, and 88 remains.
        r.sourceSessionId = QStringLiteral("p2p_7_88");
        QVERIFY(run(r, {groupTarget(42)}));
        QCOMPARE(mergeBodies().first().value(QLatin1String("source")).toObject().value(QLatin1String("chatId")).toInteger(),
                 88);
        // No counts and no results: every target counts as forwarded.
        QCOMPARE(ChatFixture::toast(), QStringLiteral("合并转发成功"));
    }

    // Two of three forwarded: the counts with the reason, and the two records stored.
    void aPartialMerge()
    {
        // The reply mixes the forms that must be understood: a count and an ok flag written as
        // text, one record nested under "message", and one laid flat in the result with messageId
        // and targetSessionId.
        const QJsonObject reply{
            {QStringLiteral("successCount"), 2},
            {QStringLiteral("failCount"), "1"},
            {QStringLiteral("results"),
             QJsonArray{QJsonObject{{QStringLiteral("ok"), true},
                                    {QStringLiteral("message"),
                                     QJsonObject{{QStringLiteral("sessionId"), QStringLiteral("p2p_7_9")},
                                                 {QStringLiteral("id"), QStringLiteral("r1")},
                                                 {QStringLiteral("content"), QStringLiteral("{\"title\":\"聊天记录\"}")}}}},
                        QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("reason"), QStringLiteral("  已被拉黑 ")}},
                        QJsonObject{{QStringLiteral("ok"), "1"},
                                    {QStringLiteral("messageId"), QStringLiteral("r2")},
                                    {QStringLiteral("targetSessionId"), QStringLiteral("group_42")},
                                    {QStringLiteral("messageType"), QStringLiteral("23")},
                                    {QStringLiteral("extraJson"), QJsonObject{{QStringLiteral("k"), 1}}}}}}};
        // The reply sits one level deeper, under "data", and has to be unwrapped before its counts
        // are read.
        f->answer("POST", QStringLiteral("/message/forward/merge"), QJsonObject{{QStringLiteral("data"), reply}});
        ForwardRequest r = oneByOne({sentRow(QStringLiteral("1"), QStringLiteral("text"), QStringLiteral("a"))});
        r.forwardType = ForwardType::merge;
        QVERIFY(run(r, {privateTarget(9, QStringLiteral("p2p_7_9")), groupTarget(42), groupTarget(43)}));
        // The reason comes from the refused result, with the spaces around it removed.
        QCOMPARE(ChatFixture::toast(), QStringLiteral("成功转发 2 个，失败 1 个 (已被拉黑)"));
        const std::optional<MessageEntity> first = f->row(QStringLiteral("r1"));
        QVERIFY(first);
        // The first record names no type, so it must get 23, the code for a merged record, both as
        // text and as a number.
        QCOMPARE(first->type, QStringLiteral("23"));
        QCOMPARE(first->messageType, qint64(23));
        QCOMPARE(first->sessionId, QStringLiteral("p2p_7_9"));
        const std::optional<MessageEntity> second = f->row(QStringLiteral("r2"));
        QVERIFY(second);
        QCOMPARE(second->sessionId, QStringLiteral("group_42"));
        // extraJson arrives as an object and is stored as compact JSON text.
        QCOMPARE(second->extraJson, OptText(QStringLiteral("{\"k\":1}")));
        // Storing a record also moves its conversation forward, so group_42 now ends with r2.
        QCOMPARE(await(f->db().getSession(kMe, QStringLiteral("group_42")))->lastMessageId, OptText(QStringLiteral("r2")));
    }

    void mergeReplies_data()
    {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<int>("success");
        QTest::addColumn<int>("fail");
        QTest::addColumn<QStringList>("sessions");
        const QJsonObject record{{QStringLiteral("sessionId"), QStringLiteral("p2p_7_9")}, {QStringLiteral("id"), "a"}};
        const QJsonObject noSession{{QStringLiteral("id"), "b"}};
        const QJsonObject refused{{QStringLiteral("ok"), false}, {QStringLiteral("sessionId"), QStringLiteral("group_1")}};
        // A bare list holds only messages and no counts, so both targets count as forwarded. Of
        // its three entries only the first is kept: one has no session, and one is marked as not
        // ok.
        QTest::newRow("bare list") << QJsonValue(QJsonArray{record, noSession, refused}) << 2 << 0 << QStringList{"p2p_7_9"};
        // "records" here and "list" in the next row are read like a bare list: one message is
        // found, yet both targets still count as forwarded.
        QTest::newRow("records") << QJsonValue(QJsonObject{{QStringLiteral("records"), QJsonArray{record}}}) << 2 << 0
                                 << QStringList{"p2p_7_9"};
        QTest::newRow("list") << QJsonValue(QJsonObject{{QStringLiteral("list"), QJsonArray{record}}}) << 2 << 0
                              << QStringList{"p2p_7_9"};
        // Without successCount and failCount the ok flags are counted, one of each. The messages
        // come from their own list, since these results carry none.
        QTest::newRow("counted from results")
            << QJsonValue(QJsonObject{{QStringLiteral("results"),
                                       QJsonArray{QJsonObject{{QStringLiteral("ok"), true}}, QJsonObject{{QStringLiteral("ok"), false}}}},
                                      {QStringLiteral("messages"), QJsonArray{record}}})
            << 1 << 1 << QStringList{"p2p_7_9"};
        // A null reply also counts as success for both targets, but gives no messages to store.
        QTest::newRow("nothing") << QJsonValue() << 2 << 0 << QStringList{};
    }
    void mergeReplies()
    {
        QFETCH(QJsonValue, reply);
        QFETCH(int, success);
        QFETCH(int, fail);
        QFETCH(QStringList, sessions);
        // The 2 is the number of targets asked for, which becomes the success count when the reply
        // has no figures of its own.
        const ForwardService::MergeOutcome o = ForwardService::readMergeReply(reply, 2);
        QCOMPARE(o.successCount, success);
        QCOMPARE(o.failCount, fail);
        QStringList got;
        for (const QJsonObject &m : o.messages)
            got << m.value(QLatin1String("sessionId")).toString();
        QCOMPARE(got, sessions);
    }

    // A refused merge stores nothing and keeps the picker open with the service's words.
    void aFailedMergeKeepsThePickerOpen()
    {
        f->fail("POST", QStringLiteral("/message/forward/merge"), QStringLiteral("服务繁忙"));
        ForwardRequest r = oneByOne({sentRow(QStringLiteral("1"), QStringLiteral("text"), QStringLiteral("a"))});
        r.forwardType = ForwardType::merge;
        // A one-by-one run with a refused pair returns true, but a refused merge fails as a whole,
        // so here the result is false.
        QVERIFY(!run(r, {groupTarget(42)}));
        QCOMPARE(ChatFixture::toast(), QStringLiteral("转发失败: 服务繁忙"));
        QVERIFY(f->rows(QStringLiteral("group_42")).isEmpty());
    }

    void aMergeOfNothingConfirmedSendsNothing()
    {
        // The only message is pending, so no ids are left to merge. No reply is registered because
        // no request may be made.
        MessageEntity pending = sentRow(QStringLiteral("temp_3"), QStringLiteral("text"), QStringLiteral("p"));
        pending.status = -1;
        ForwardRequest r = oneByOne({pending});
        r.forwardType = ForwardType::merge;
        QVERIFY(!run(r, {groupTarget(42)}));
        QVERIFY(mergeBodies().isEmpty());
        // The text has no reason after it, unlike a refusal, because the service was never asked.
        QCOMPARE(ChatFixture::toast(), QStringLiteral("合并转发失败"));
    }

    void failureTexts_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("api");
        QTest::addColumn<QString>("text");
        // A service error is shown word for word, even when its text starts with "Error: ".
        QTest::newRow("service") << "Error: 会话不存在" << true << "Error: 会话不存在";
        // Other errors lose their leading type names one after another, and then the spaces around
        // the rest: "FormatError: " goes, then "Error: ", which leaves "bad reply".
        QTest::newRow("error") << "FormatError: Error: bad reply " << false << "bad reply";
        QTest::newRow("exception") << "Exception: boom" << false << "boom";
        // Without a prefix only the spaces are removed.
        QTest::newRow("plain") << " odd " << false << "odd";
    }
    void failureTexts()
    {
        QFETCH(QString, what);
        QFETCH(bool, api);
        QFETCH(QString, text);
        if (api)
            QCOMPARE(ForwardService::failureText(ApiException(what)), text);
        else
            QCOMPARE(ForwardService::failureText(std::runtime_error(what.toStdString())), text);
    }
};

QTEST_MAIN(TestForwardService)
#include "test_forward_service.moc"
