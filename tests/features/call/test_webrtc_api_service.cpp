/*
 * Runs calls of WebRtcApiService against a fake HTTP service and compares both the request sent
 * and what the caller gets back. The plain operations come from one table: cases() pairs a call
 * with the request it must send and the reply it receives, and operations() plays one row by its
 * index. The server list has tests of its own, because fetchIceServers() accepts several shapes of
 * reply and its result, or nothing, goes on to peerConfiguration(). The last test takes that same
 * path with the debug sink replaced and searches the logged lines.
 */
#include "core/common/debug_print.h"
#include "features/call/services/webrtc_api_service.h"
#include "support/rest_fixture.h"
#include "support/service_call_table.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

#include <functional>
#include <optional>

namespace {

using namespace calltable;
using S = WebRtcApiService;

// The reply as the caller gets it.
Call replying(std::function<QCoro::Task<QJsonValue>()> fn)
{
    // A coroutine lambda keeps its captures in the closure, not in its own frame, so the Call that
    // was invoked must live until its task is done.
    return [fn]() -> QCoro::Task<QString> { co_return compact(co_await fn()); };
}

// The line break in the SDP is there to test escaping: it is escaped once in the one-to-one body,
// and twice in the group body, where the description is JSON text inside a JSON string.
webrtc::SessionDescription offer()
{
    return {QStringLiteral("offer"), QStringLiteral("v=0\r\n")};
}

webrtc::SessionDescription answer()
{
    return {QStringLiteral("answer"), QStringLiteral("v=0\r\n")};
}

webrtc::IceCandidate candidate()
{
    // The mid is the text "0" and the line index the number 1, so a swap of the two, or a number
    // sent as text, shows up in the body.
    return {QStringLiteral("candidate:1 1 udp 2122260223 192.0.2.1 54400 typ host"), QStringLiteral("0"), 1};
}

// The group candidate body for the nested text, given as an escaped literal: moc misreads raw
// strings full of backslashes and drops the test class.
QJsonObject groupCandidate(const char *text)
{
    QJsonObject o;
    o.insert(QStringLiteral("groupId"), QStringLiteral("5"));
    o.insert(QStringLiteral("userId"), QStringLiteral("9"));
    // Inserted as a string and not parsed, so the comparison also covers key order and spacing
    // inside the nested text.
    o.insert(QStringLiteral("candidate"), QString::fromUtf8(text));
    return o;
}

// Built anew for the data rows and again for each row played. The list must come out in the same
// order each time, because a row is found by its index.
QList<Case> cases()
{
    // Stands in the body column of the calls that carry all they have to say in the query.
    const QJsonValue none = QJsonValue::Undefined;
    const QJsonValue m = js(R"({"k":1})");
    // The same value as m in compact text, the form in which replying() hands a result on; the two
    // must be changed together.
    const QString mt = QStringLiteral(R"({"k":1})");
    // A row reads: name, call, method, path with query, body, reply data, expected outcome and,
    // for a refusal, the code. Ids stay text throughout, so "007" and "05" keep their zeros, and
    // characters such as & and / are percent-encoded in the query.
    return {
        // one-to-one: the peer in the query, as text
        {"setup", replying([] { return S::privateSetup(QStringLiteral("video"), QStringLiteral("007")); }), "POST",
         "/webrtc/private/setup?uid=007&mode=video", none, m, mt},
        {"setup encodes the peer",
         replying([] { return S::privateSetup(QStringLiteral("voice"), QStringLiteral("a&b/c")); }), "POST",
         "/webrtc/private/setup?uid=a%26b%2Fc&mode=voice", none, m, mt},
        {"accept", replying([] { return S::privateAccept(QStringLiteral("42")); }), "POST",
         "/webrtc/private/accept?uid=42", none, m, mt},
        {"accept refused", replying([] { return S::privateAccept(QStringLiteral("42")); }), "POST",
         "/webrtc/private/accept?uid=42", none, m, "failure", 500},
        {"reject", replying([] { return S::privateReject(QStringLiteral("u=1")); }), "POST",
         "/webrtc/private/reject?uid=u%3D1", none, m, mt},
        {"cancel", replying([] { return S::privateCancel(QStringLiteral("42")); }), "POST",
         "/webrtc/private/cancel?uid=42", none, m, mt},
        {"hang up", replying([] { return S::privateHandup(QStringLiteral("42")); }), "POST",
         "/webrtc/private/handup?uid=42", none, m, mt},
        {"heartbeat", replying([] { return S::privateHeartbeat(QStringLiteral("42")); }), "POST",
         "/webrtc/private/heartbeat?uid=42", none, m, mt},
        {"offer", replying([] { return S::privateSendOffer(offer(), QStringLiteral("42")); }), "POST",
         "/webrtc/private/offer?uid=42", js(R"({"sdp":"v=0\r\n","type":"offer"})"), m, mt},
        {"answer", replying([] { return S::privateSendAnswer(answer(), QStringLiteral("4&2")); }), "POST",
         "/webrtc/private/answer?uid=4%262", js(R"({"sdp":"v=0\r\n","type":"answer"})"), m, mt},
        {"candidate", replying([] { return S::privateSendCandidate(candidate(), QStringLiteral("42")); }), "POST",
         "/webrtc/private/candidate?uid=42",
         js(R"({"sdpMid":"0","sdpMLineIndex":1,"candidate":"candidate:1 1 udp 2122260223 192.0.2.1 54400 typ host"})"),
         m, mt},

        // group: the bare group id
        {"join", replying([] { return S::groupJoin(QStringLiteral("group_5")); }), "POST",
         "/webrtc/group/join?groupId=5", none, m, mt},
        {"join without prefix", replying([] { return S::groupJoin(QStringLiteral("05")); }), "POST",
         "/webrtc/group/join?groupId=05", none, m, mt},
        {"reject, every prefix removed", replying([] { return S::groupReject(QStringLiteral("group_group_5")); }),
         "POST", "/webrtc/group/reject?groupId=5", none, m, mt},
        {"cancel encodes", replying([] { return S::groupCancel(QStringLiteral("group_g&1/2")); }), "POST",
         "/webrtc/group/cancel?groupId=g%261%2F2", none, m, mt},
        {"quit", replying([] { return S::groupQuit(QStringLiteral("group_5")); }), "POST",
         "/webrtc/group/quit?groupId=5", none, m, mt},
        {"heartbeat", replying([] { return S::groupHeartbeat(QStringLiteral("group_5")); }), "POST",
         "/webrtc/group/heartbeat?groupId=5", none, m, mt},
        {"group offer",
         replying([] { return S::groupSendOffer(QStringLiteral("group_5"), offer(), QStringLiteral("0012")); }),
         "POST", "/webrtc/group/offer",
         js(R"({"groupId":"5","userId":"0012","offer":"{\"sdp\":\"v=0\\r\\n\",\"type\":\"offer\"}"})"), m, mt},
        {"group answer",
         replying([] { return S::groupSendAnswer(answer(), QStringLiteral("group_5"), QStringLiteral("9")); }),
         "POST", "/webrtc/group/answer",
         js(R"({"groupId":"5","userId":"9","answer":"{\"sdp\":\"v=0\\r\\n\",\"type\":\"answer\"}"})"), m, mt},
        // the nested text keeps its key order: compared as a string, byte for byte
        {"group candidate",
         replying([] { return S::groupSendCandidate(candidate(), QStringLiteral("group_5"), QStringLiteral("9")); }),
         "POST", "/webrtc/group/candidate",
         js(R"({"groupId":"5","userId":"9","candidate":"{\"sdpMid\":\"0\",\"sdpMLineIndex\":1,\"candidate\":\"candidate:1 1 udp 2122260223 192.0.2.1 54400 typ host\"}"})"),
         m, mt},
        {"group candidate escapes",
         replying([] {
             // One character for each case of the nested text: the quote, the backslash and the
             // line break are escaped, while the accented letter stays as it is. The index 0 must
             // still be sent, and the group id has no prefix to remove.
             return S::groupSendCandidate({QStringLiteral("c\u00e9\n"), QStringLiteral("a\"b\\"), 0},
                                          QStringLiteral("5"), QStringLiteral("9"));
         }),
         "POST", "/webrtc/group/candidate",
         groupCandidate("{\"sdpMid\":\"a\\\"b\\\\\",\"sdpMLineIndex\":0,\"candidate\":\"c\u00e9\\n\"}"), m, mt},
        {"devices", replying([] { return S::groupDeviceSync(QStringLiteral("group_7"), true, false); }), "POST",
         "/webrtc/group/device", js(R"({"groupId":"7","isCamera":true,"isMicroPhone":false,"isShareScreen":false})"),
         m, mt},
        {"devices refused", replying([] { return S::groupDeviceSync(QStringLiteral("7"), false, true); }), "POST",
         "/webrtc/group/device", js(R"({"groupId":"7","isCamera":false,"isMicroPhone":true,"isShareScreen":false})"),
         m, "failure", 500},
    };
}

// The log test searches for the beginning of this credential, so a change here has to be made
// there too.
const char *const kServer = R"({"urls":["turn:192.0.2.1:3478"],"username":"u","credential":"s3cr3t-turn"})";

// The JSON text with $S standing for the one TURN server.
QJsonValue withServer(const char *pattern)
{
    // The replacement is done on the bytes before parsing, so a pattern becomes valid JSON once $S
    // is filled in. The temporary array lives until the end of this statement, which covers the
    // call of js().
    return js(QByteArray(pattern).replace("$S", kServer).constData());
}

} // namespace

class TestWebRtcApiService final : public QObject {
    Q_OBJECT

private slots:
    void operations_data() { addCaseRows(cases()); }
    void operations()
    {
        // The data table carries just the row's number; the case itself, with its function, is
        // looked up again.
        QFETCH(int, index);
        const Case c = cases().at(index);
        // A fixture for each row, so requests of an earlier row cannot be counted in this one.
        RestFixture f;
        // A row with a code also gets a message, as a refusal would have; without one the message
        // is empty. For the refused rows the caller's outcome is "failure", not the reply data.
        answerEverything(f.service, c.reply, c.code, c.code ? QStringLiteral("通话已结束") : QString());
        QCOMPARE(testing::waitFor(outcome(c.call)), c.result);
        checkOneRequest(f.service, c);
    }

    // What the client sees after the transport took the outer envelope off, and what a peer is
    // configured with from it.
    void iceServers_data()
    {
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<QJsonValue>("result");  // of fetchIceServers; Null: nothing
        QTest::addColumn<QJsonValue>("servers"); // of peerConfiguration over it
        const QJsonValue nothing = QJsonValue::Null;
        // The three expected values: one is the bare list that a peer receives, listed the map
        // that fetchIceServers() makes of it, and empty the list a peer gets when nothing usable
        // came.
        const QJsonValue one = withServer("[$S]");
        const QJsonValue listed = withServer(R"({"iceServers":[$S]})");
        const QJsonValue empty = js("[]");
        // This is the outer envelope with code 200. A code inside the data belongs to a second,
        // inner envelope, which the rows below vary on its own.
        const auto envelope = [](const QJsonValue &data) { return FakeResponse::envelope(200, data); };

        // Additional members such as ttl stay in the fetched map, but the server list read from
        // the peer configuration is the same as without them.
        QTest::newRow("map kept as it is") << envelope(withServer(R"({"iceServers":[$S],"ttl":600})"))
                                           << withServer(R"({"iceServers":[$S],"ttl":600})") << one;
        QTest::newRow("inner code 0, list") << envelope(withServer(R"({"code":0,"data":[$S]})")) << listed << one;
        QTest::newRow("inner code 200, map") << envelope(withServer(R"({"code":200,"data":{"iceServers":[$S]}})"))
                                             << listed << one;
        // An inner code given as the text "0" counts like the number 0.
        QTest::newRow("inner code as text") << envelope(withServer(R"({"code":"0","data":[$S]})")) << listed << one;
        QTest::newRow("bare list") << envelope(one) << listed << one;
        // The list inside is valid, but the inner code decides: with 500 nothing is taken from it.
        QTest::newRow("inner code 500") << envelope(withServer(R"({"code":500,"data":[$S]})")) << nothing << empty;
        // Without a code the map is no inner envelope, and it has no iceServers member either, so
        // its data is not looked into.
        QTest::newRow("inner code absent") << envelope(withServer(R"({"data":[$S]})")) << nothing << empty;
        QTest::newRow("inner data text") << envelope(js(R"({"code":0,"data":"x"})")) << nothing << empty;
        QTest::newRow("other map") << envelope(js(R"({"k":1})")) << nothing << empty;
        QTest::newRow("no data") << FakeResponse::envelope(200) << nothing << empty;
        QTest::newRow("text") << envelope(QStringLiteral("x")) << nothing << empty;
        // The refusal comes with a usable list, which must still not reach the caller.
        QTest::newRow("envelope code 500") << FakeResponse::envelope(500, one, QStringLiteral("忙")) << nothing
                                           << empty;
        QTest::newRow("HTTP 500") << FakeResponse::empty(500) << nothing << empty;
        QTest::newRow("dropped connection") << FakeResponse::drop() << nothing << empty;
        QTest::newRow("not JSON") << FakeResponse::text("<html>") << nothing << empty;
    }
    void iceServers()
    {
        QFETCH(FakeResponse, response);
        QFETCH(QJsonValue, result);
        QFETCH(QJsonValue, servers);
        RestFixture f;
        f.service.on("GET", QStringLiteral("/webrtc/config/iceServers"),
                     [response](const FakeRequest &) { return response; });
        std::optional<QJsonObject> got;
        // A failed fetch is reported as an empty optional, not as an exception. The catch turns a
        // breach of that rule into a failure of this row with a clear message.
        try {
            got = testing::waitFor(S::fetchIceServers());
        } catch (...) {
            QFAIL("fetchIceServers threw");
        }
        // Nothing is mapped to Null so that it can be compared in one column and stays distinct
        // from an empty map.
        QCOMPARE(got ? QJsonValue(*got) : QJsonValue(QJsonValue::Null), result);
        // Called even when nothing was fetched: the configuration then holds an empty list, so a
        // peer can still be set up without servers.
        QCOMPARE(S::peerConfiguration(got).value(QLatin1String("iceServers")), servers);
        // Qt sends a GET again once when the link drops before an answer.
        const QList<FakeRequest> requests = f.service.requests();
        // Because of that second GET the number of requests is not fixed; there must be at least
        // one, and each must have the same method and path, with no query.
        QVERIFY(!requests.isEmpty());
        for (const FakeRequest &r : requests) {
            QCOMPARE(r.method, QByteArray("GET"));
            QCOMPARE(r.rawPath, QByteArray("/webrtc/config/iceServers"));
        }
    }

    void peerConfiguration_data()
    {
        QTest::addColumn<QJsonValue>("given"); // Undefined: nothing was fetched
        QTest::addColumn<QJsonValue>("servers");
        QTest::newRow("nothing") << QJsonValue() << js("[]");
        QTest::newRow("no servers") << js(R"({"k":1})") << js("[]");
        // A single server given as a map is not wrapped into a list; it counts as no servers.
        QTest::newRow("servers not a list") << js(R"({"iceServers":{"urls":"stun:a"}})") << js("[]");
        QTest::newRow("empty list") << js(R"({"iceServers":[]})") << js("[]");
        QTest::newRow("text urls becomes a list")
            << js(R"({"iceServers":[{"urls":"stun:a"}]})") << js(R"([{"urls":["stun:a"]}])");
        // A null member is removed and not passed on as null: username and x go, while urls and
        // credential stay.
        QTest::newRow("null members dropped")
            << js(R"({"iceServers":[{"urls":["turn:a"],"username":null,"credential":"c","x":null}]})")
            << js(R"([{"urls":["turn:a"],"credential":"c"}])");
        QTest::newRow("other members kept")
            << js(R"({"iceServers":[{"urls":["turn:a"],"credentialType":"password","port":3478}]})")
            << js(R"([{"urls":["turn:a"],"credentialType":"password","port":3478}])");
        // scalars give their text form; what has none is no address
        QTest::newRow("url elements as texts")
            << js(R"({"iceServers":[{"urls":["stun:a",3478,true,null,["x"],{"u":"y"}]}]})")
            << js(R"([{"urls":["stun:a","3478","true"]}])");
        // The entry survives even when its urls do not, so the second one ends as an empty map. A
        // bare 7 is dropped here, although a number inside a list of urls becomes text.
        QTest::newRow("urls of another kind left out")
            << js(R"({"iceServers":[{"urls":{"u":"stun:a"},"username":"u"},{"urls":7}]})")
            << js(R"([{"username":"u"},{}])");
        // Four of the five entries are not maps and leave no gap: the result has one entry.
        QTest::newRow("entries not maps skipped")
            << js(R"({"iceServers":[1,"stun:a",null,[],{"urls":"stun:b"}]})") << js(R"([{"urls":["stun:b"]}])");
    }
    void peerConfiguration()
    {
        QFETCH(QJsonValue, given);
        QFETCH(QJsonValue, servers);
        // Whatever is not an object becomes an empty optional; that is how the row "nothing"
        // reaches the function.
        const std::optional<QJsonObject> input =
            given.isObject() ? std::optional<QJsonObject>(given.toObject()) : std::nullopt;
        QJsonObject expected;
        expected.insert(QStringLiteral("iceServers"), servers);
        expected.insert(QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan"));
        // The whole object is compared, so a member beyond these two would fail the row as well.
        QCOMPARE(S::peerConfiguration(input), expected);
    }

    // TURN credentials and the request's address stay out of the log, whatever the answer.
    void logCarriesNoSecrets_data()
    {
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<QString>("expected"); // a line holds it: something was logged
        const QJsonValue one = withServer("[$S]");
        // The second server has a map as its credential, with another credential inside, so
        // masking has to hold for a value that is not plain text.
        const QJsonValue nested = withServer(
            R"({"code":0,"data":{"iceServers":[$S,{"urls":"stun:b","credential":{"credential":"s3cr3t-turn"}}]}})");
        QTest::newRow("answered") << FakeResponse::envelope(200, one) << "******";
        QTest::newRow("nested credentials") << FakeResponse::envelope(200, nested) << "******";
        // The refusal still carries the server list, so the error line is tested with credentials
        // in the reply.
        QTest::newRow("refused") << FakeResponse::envelope(500, one, QStringLiteral("忙")) << "fetchIceServers ERROR";
        QTest::newRow("dropped") << FakeResponse::drop() << "fetchIceServers ERROR";
    }
    void logCarriesNoSecrets()
    {
        QFETCH(FakeResponse, response);
        QFETCH(QString, expected);
        RestFixture f;
        f.service.on("GET", QStringLiteral("/webrtc/config/iceServers"),
                     [response](const FakeRequest &) { return response; });
        QStringList lines;
        // The sink writes into a local list by reference, so the previous sink must be back before
        // this function returns.
        const DebugSink previous = setDebugSink([&lines](const QString &line) { lines << line; });
        (void)S::peerConfiguration(testing::waitFor(S::fetchIceServers()));
        // Drained while the sink is still in place, so that lines logged late are searched too.
        f.drain();
        setDebugSink(previous);
        const QString all = lines.join(QLatin1Char('\n'));
        // Without this check an empty log would pass all the searches below.
        QVERIFY2(all.contains(expected), qPrintable(all));
        QVERIFY2(!all.contains(QLatin1String("s3cr3t")), qPrintable(all));
        QVERIFY2(!all.contains(QLatin1String("127.0.0.1")), qPrintable(all));
        // The port is taken from the running service and searched for apart from the host, so an
        // address logged in pieces is found too.
        QVERIFY2(!all.contains(QString::number(f.service.httpUrl().port())), qPrintable(all));
    }
};

QTEST_MAIN(TestWebRtcApiService)
#include "test_webrtc_api_service.moc"
