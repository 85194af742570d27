/*
 * Calls MessageApiService against a fake REST service and checks what went over the wire and what
 * came back from it. A test registers its handlers on a RestFixture first, runs the call to its
 * end with waitFor, then reads the recorded requests by their index, which is the order of the
 * calls. Sends travel encrypted, so their bodies are decrypted before they are compared; other
 * bodies are read as plain JSON. Tests with data rows build a new fixture per row, so request 0 is
 * that row's own.
 */
#include "features/message/services/message_api_service.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Text that does not parse gives an empty object and no error, so a slip in a literal shows up as
// a failed comparison.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The least answer that counts as a success, for tests that look only at the request.
FakeResponse ok(const FakeRequest &)
{
    return FakeResponse::envelope(0, QJsonObject{{"id", 1}});
}

} // namespace

class TestMessageApiService final : public QObject {
    Q_OBJECT

private slots:
    // Whole objects are compared, so a key missing from the expected body must also be missing
    // from the request. The content c and the type 0 are fixed in the call below.
    void sendBodies_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<int>("sessionType");
        QTest::addColumn<QString>("sendId");
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QJsonObject>("expected");
        // The receiver is the part of the id that is not the sender: 7 sends, so 12 receives. The
        // next row swaps the two.
        QTest::newRow("private canonical") << "p2p_7_12" << 1 << "7" << "" << ""
                                           << obj(R"({"sessionId":"p2p_7_12","sessionType":1,"sendId":7,"content":"c",)"
                                                  R"("type":0,"recvId":12})");
        QTest::newRow("private, other sender") << "p2p_7_12" << 1 << "12" << "" << ""
                                               << obj(R"({"sessionId":"p2p_7_12","sessionType":1,"sendId":12,)"
                                                      R"("content":"c","type":0,"recvId":7})");
        // The group id is the number after the prefix, and no recvId goes along. A quote of 0
        // means no quote and leaves its key out.
        QTest::newRow("group") << "group_88" << 2 << "7" << "0" << ""
                               << obj(R"({"sessionId":"group_88","sessionType":2,"sendId":7,"content":"c","type":0,)"
                                      R"("groupId":88})");
        // Without a prefix, session type 2 alone makes this a group. The sender x is no number and
        // goes as 0, the quote abc is left out, and the mentions travel as text, not as an array.
        QTest::newRow("group by type") << "88" << 2 << "x" << "abc" << R"([1,-1])"
                                       << obj(R"({"sessionId":"88","sessionType":2,"sendId":0,"content":"c","type":0,)"
                                              R"("groupId":88,"atUserIds":"[1,-1]"})");
        // A bare id in a private chat is itself the receiver. The quote arrives as text and is
        // sent as a number.
        QTest::newRow("quote") << "9" << 1 << "7" << "55" << ""
                               << obj(R"({"sessionId":"9","sessionType":1,"sendId":7,"content":"c","type":0,)"
                                      R"("quoteMessageId":55,"recvId":9})");
    }
    void sendBodies()
    {
        QFETCH(QString, sessionId);
        QFETCH(int, sessionType);
        QFETCH(QString, sendId);
        QFETCH(QString, quote);
        QFETCH(QString, at);
        QFETCH(QJsonObject, expected);
        RestFixture f;
        f.service.on("POST", QStringLiteral("/message/send"), ok);
        // An empty quote column stands for no quote at all, while 0 and abc are passed on as they
        // are, so that the service class has to sort them out.
        testing::waitFor(MessageApiService::sendMessage(QStringLiteral("c"), sendId, sessionId, sessionType, 0,
                                                        quote.isEmpty() ? std::nullopt : std::optional(quote), at));
        // The body travels encrypted.
        QCOMPARE(f.service.requests().value(0).decryptedJson(), std::optional<QJsonValue>(expected));
    }

    // Whatever road a message takes (a first send, a resend, a screenshot, a sticker, a card,
    // a forward), no path of this machine leaves it; the rest of the content goes as it is.
    void noLocalPathLeavesInASend_data()
    {
        // The home directory of the machine that runs the test, so these rows hold paths that are
        // local in fact.
        const QString home = QDir::homePath();
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("sent");
        // The key goes together with its path, while the remote address and the width stay.
        QTest::newRow("picture") << 1 << QStringLiteral(R"({"url":"https:\/\/f\/a.png","localPath":"%1/Pictures/a.png","w":4})").arg(home)
                                 << R"({"url":"https:\/\/f\/a.png","w":4})";
        // A path is dropped under url and thumbUrl too, not just under localPath. Both values are
        // local here, which leaves an empty object.
        QTest::newRow("screenshot still local") << 1 << QStringLiteral(R"({"url":"%1/shot.png","thumbUrl":"%1/shot.png"})").arg(home)
                                                << R"({})";
        QTest::newRow("voice") << 3 << QStringLiteral(R"({"url":"https:\/\/f\/v.m4a","duration":3,"localPath":"\/tmp\/v.m4a"})")
                               << R"({"url":"https:\/\/f\/v.m4a","duration":3})";
        QTest::newRow("video poster as a file URL") << 4 << R"({"videoUrl":"https:\/\/f\/v.mp4","poster":"file:\/\/\/x\/p.jpg"})"
                                                    << R"({"videoUrl":"https:\/\/f\/v.mp4"})";
        // The cleaning goes into nested lists and objects: the inner localPath goes, and the bare
        // path in the list is removed as an element, so two entries become one.
        QTest::newRow("nested record") << 9 << QStringLiteral(R"({"list":[{"content":{"url":"https:\/\/f\/b.png","localPath":"%1\/b.png"}},"%1\/c.png"]})").arg(home)
                                       << R"({"list":[{"content":{"url":"https:\/\/f\/b.png"}}]})";
        QTest::newRow("sticker") << 6 << R"({"url":"https:\/\/f\/s.png","name":"s"})" << R"({"url":"https:\/\/f\/s.png","name":"s"})";
        // A leading slash alone does not make a local path. Dropping this value would lose an
        // address that the service understands.
        QTest::newRow("service-relative address") << 1 << R"({"url":"\/media\/x.png"})" << R"({"url":"\/media\/x.png"})";
        // Type 0 is plain text even when it looks like JSON, so what the user typed must not be
        // changed.
        QTest::newRow("a text naming a path") << 0 << QStringLiteral(R"({"localPath":"%1"})").arg(home)
                                              << QStringLiteral(R"({"localPath":"%1"})").arg(home);
        // Content that cannot be parsed cannot be cleaned key by key, and it goes out unchanged.
        QTest::newRow("a broken map") << 1 << R"({"localPath":)" << R"({"localPath":)";
    }
    void noLocalPathLeavesInASend()
    {
        QFETCH(int, type);
        QFETCH(QString, content);
        QFETCH(QString, sent);
        RestFixture f;
        f.service.on("POST", QStringLiteral("/message/send"), ok);
        testing::waitFor(MessageApiService::sendMessage(content, QStringLiteral("7"), QStringLiteral("p2p_7_12"), 1, type));
        const QString out =
            f.service.requests().value(0).decryptedJson().value_or(QJsonValue()).toObject().value("content").toString();
        // Comparing parsed documents ignores key order and escaped slashes. The broken map has no
        // parsed form, so it is compared as text.
        const QJsonDocument expected = QJsonDocument::fromJson(sent.toUtf8());
        if (expected.isNull())
            QCOMPARE(out, sent);
        else
            QCOMPARE(QJsonDocument::fromJson(out.toUtf8()), expected);
    }

    void historyQueries()
    {
        RestFixture f;
        // The list comes wrapped in an object under records, and the call is expected to hand back
        // the bare array.
        f.service.on("GET", QStringLiteral("/message/history"), [](const FakeRequest &) {
            return FakeResponse::envelope(0, QJsonObject{{"records", QJsonArray{1, 2}}});
        });
        // With a sequence number to start after, the limit of 100 is not sent.
        const auto gap = testing::waitFor(MessageApiService::fetchMessageHistory("group_1", 41, 100));
        QCOMPARE(gap, std::optional(QJsonArray{1, 2}));
        // A minId of 0 means none and adds no parameter, while 99 in the next call does.
        testing::waitFor(MessageApiService::fetchMessageHistory("group_1", std::nullopt, 30, QStringLiteral("0")));
        testing::waitFor(MessageApiService::fetchMessageHistory("group_1", std::nullopt, 30, QStringLiteral("99")));
        const auto requests = f.service.requests();
        QCOMPARE(requests[0].rawPath, QByteArray("/message/history?sessionId=group_1&afterSeqNo=41"));
        QCOMPARE(requests[1].rawPath, QByteArray("/message/history?sessionId=group_1&limit=30"));
        QCOMPARE(requests[2].rawPath, QByteArray("/message/history?sessionId=group_1&limit=30&minId=99"));
    }

    // A bare list and one under rows are both accepted. An object without a list, or plain text,
    // gives no value instead of an empty history.
    void historyShapes_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<bool>("present");
        QTest::newRow("list") << QJsonValue(QJsonArray{1}) << true;
        QTest::newRow("rows") << QJsonValue(QJsonObject{{"rows", QJsonArray{1}}}) << true;
        QTest::newRow("total only") << QJsonValue(obj(R"({"total":3})")) << false;
        QTest::newRow("text") << QJsonValue(QStringLiteral("x")) << false;
    }
    void historyShapes()
    {
        QFETCH(QJsonValue, data);
        QFETCH(bool, present);
        RestFixture f;
        f.service.on("GET", QStringLiteral("/message/history"),
                     [data](const FakeRequest &) { return FakeResponse::envelope(0, data); });
        QCOMPARE(testing::waitFor(MessageApiService::fetchMessageHistory("p2p_1_2")).has_value(), present);
    }

    void historyWithSender()
    {
        RestFixture f;
        // The envelope's data holds another data object. The page must be the inner one, because
        // senderMap is looked up in it directly.
        f.service.on("GET", QStringLiteral("/message/history-with-sender"), [](const FakeRequest &) {
            return FakeResponse::envelope(0, obj(R"({"data":{"messages":[],"senderMap":{}}})"));
        });
        const auto page = testing::waitFor(MessageApiService::fetchMessageHistoryWithSender(50, "group_3", QString()));
        QVERIFY(page && page->contains("senderMap"));
        QCOMPARE(f.service.requests().value(0).rawPath, QByteArray("/message/history-with-sender?sessionId=group_3&limit=50"));
    }

    void readReportNeverFails()
    {
        RestFixture f;
        f.service.on("PUT", QStringLiteral("/session/read"), [](const FakeRequest &) { return FakeResponse::empty(500); });
        // Without a message id the number 0 is sent. The session and message ids go both in the
        // body and in the query.
        testing::waitFor(MessageApiService::markSessionRead(std::nullopt, "p2p_1_2", "1"));
        const FakeRequest r = f.service.requests().value(0);
        QCOMPARE(r.json(), QJsonValue(obj(R"({"sessionId":"p2p_1_2","messageId":0,"userId":1})")));
        QCOMPARE(r.queryValue("messageId"), QStringLiteral("0"));
        QCOMPARE(r.queryValue("sessionId"), QStringLiteral("p2p_1_2"));
    }

    void otherEndpoints()
    {
        RestFixture f;
        // The prefix handlers answer every path for these four methods, so a wrong path shows up
        // in the comparisons below and not as a failed call.
        f.service.onPrefix("PUT", "/", ok);
        f.service.onPrefix("DELETE", "/", ok);
        f.service.onPrefix("GET", "/", ok);
        f.service.onPrefix("POST", "/", ok);
        // The slash and the question mark in the id have to be escaped, or they would split the
        // path and start a query.
        testing::waitFor(MessageApiService::recallMessage(QStringLiteral("a/b?c"), "group_1"));
        // The id is given as JSON text and has to arrive as the number 77.
        testing::waitFor(MessageApiService::toggleCollect(true, QJsonValue(QStringLiteral("77")), "p2p_1_2"));
        testing::waitFor(MessageApiService::fetchCollectPage());
        testing::waitFor(MessageApiService::setSessionDnd(true, "group_1"));
        testing::waitFor(MessageApiService::setSessionTop(false, "group_1"));
        // The missing second argument leaves its key out, and isDnd goes as true although it is
        // not passed.
        testing::waitFor(MessageApiService::batchSetDnd(QJsonArray{1}, std::nullopt));
        // Message ids keep their kind, so 1 stays a number and x stays text. An empty target list
        // is sent as an empty array, not left out.
        testing::waitFor(MessageApiService::forwardMerge(QJsonArray{1, "x"}, obj(R"({"chatType":"GROUP","chatId":1})"),
                                                         QJsonArray{}));
        const auto r = f.service.requests();
        QCOMPARE(r[0].method, QByteArray("DELETE"));
        QCOMPARE(r[0].rawPath, QByteArray("/message/recall/a%2Fb%3Fc?sessionId=group_1"));
        QCOMPARE(r[1].json(), QJsonValue(obj(R"({"messageId":77,"sessionId":"p2p_1_2","collected":true})")));
        QCOMPARE(r[2].rawPath, QByteArray("/message/collect/page?pageNo=1&pageSize=20"));
        QCOMPARE(r[3].json(), QJsonValue(obj(R"({"sessionId":"group_1","isDnd":true})")));
        QCOMPARE(r[4].json(), QJsonValue(obj(R"({"sessionId":"group_1","isTop":false})")));
        QCOMPARE(r[5].json(), QJsonValue(obj(R"({"friendIds":[1],"isDnd":true})")));
        QCOMPARE(r[6].json(), QJsonValue(obj(R"({"source":{"chatType":"GROUP","chatId":1},"messageIds":[1,"x"],"targets":[]})")));
    }
};

QTEST_MAIN(TestMessageApiService)
#include "test_message_api_service.moc"
