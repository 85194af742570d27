/*
 * Drives the fake REST and WebSocket service over real loopback links and checks both sides: what
 * a client gets back and what the service recorded. A test registers handlers on a fresh service,
 * sends through Qt's network client, a QWebSocket or a raw TCP socket, waits for the result with
 * the TURN_ macros, and then compares. The raw socket is used where the exact bytes, their split
 * or the closing of the link matter, since Qt's client hides these. Sending is asynchronous
 * throughout, so a check made before its wait would see nothing yet.
 */
#include "support/fake_service.h"
#include "support/test_key.h"
#include "support/wait_for.h"

#include "core/network/crypto_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <memory>

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// QJsonObject keeps its keys sorted, so equal objects give equal text whatever order they were
// written in. The frame tests rely on this to compare frames as strings.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Text that is no JSON object gives an empty object, so a bad answer shows up as a failed
// comparison with the expected fields.
QJsonObject objectOf(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// A failed decryption becomes a marker text that is not JSON, so the comparison that follows fails
// and, where the text itself is compared, prints the marker.
QString decrypt(const QString &base64)
{
    return CryptoUtil::decryptWith(testkey::material(), base64).value_or(QStringLiteral("<undecryptable>"));
}

// A client that writes bytes exactly as given, to reach the parser's edges.
struct RawClient {
    QTcpSocket socket;
    // Holds what came in since the link was opened and is not cleared between requests, so checks
    // look at its start, its end or a count over the whole exchange.
    QByteArray received;

    // Returns before the link is up; tests wait for ConnectedState before they send.
    explicit RawClient(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this]() { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }

    // The flush hands the bytes to the system at once instead of on a later turn of the loop, so a
    // first piece can leave well before the second is written.
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    // Counts status lines with code 200, not finished answers: a 100 or 400 adds nothing, and an
    // answer counts as soon as its head is in.
    [[nodiscard]] int responseCount() const { return int(received.count("HTTP/1.1 200")); }
};

} // namespace

class TestFakeService final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeService> _service;
    std::unique_ptr<QNetworkAccessManager> _nam;

    // Sends one request to the service and returns without waiting. The reply belongs to _nam and
    // goes with it in cleanup(), so tests do not delete it.
    QNetworkReply *send(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
                        const Headers &headers = {}, int transferTimeoutMs = 0)
    {
        // The target is appended as it stands and must begin with a slash and be percent-encoded
        // already. fromEncoded keeps the escapes, so "sym=%26%3D" leaves as those bytes and can be
        // compared with rawPath.
        QNetworkRequest request(QUrl::fromEncoded(_service->httpUrl().toEncoded() + target));
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        // Zero leaves the request without a transfer timeout; the stall test passes 100.
        if (transferTimeoutMs > 0)
            request.setTransferTimeout(transferTimeoutMs);
        // A custom "HEAD" would leave the client waiting for a body.
        if (method == "HEAD")
            return _nam->head(request);
        // One path serves GET, POST and DELETE alike, since the verb is sent as given.
        return _nam->sendCustomRequest(request, method, body);
    }

    // QUrl::port() is -1 when a URL names no port, so this relies on httpUrl() spelling it out.
    [[nodiscard]] quint16 httpPort() const { return quint16(_service->httpUrl().port()); }

private slots:
    // Qt Test runs this before each test function and each data row, so routes, recorded requests
    // and links never carry over.
    void init()
    {
        _service = std::make_unique<FakeService>();
        _nam = std::make_unique<QNetworkAccessManager>();
        // A failed check here makes Qt Test skip the test body, which would otherwise only time
        // out.
        QVERIFY(_service->isListening());
    }

    void cleanup()
    {
        // The client goes first, taking its replies and idle links along while the service is
        // still there. Tests that have already reset the service are fine, as a second reset does
        // nothing.
        _nam.reset();
        _service.reset();
    }

    // For the 404 rows the body column is unused: routing() then checks just that the answer is a
    // JSON object.
    void routing_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("exact") << QByteArray("GET") << QByteArray("/api/exact") << 200 << QByteArray("exact");
        QTest::newRow("query is not part of the path")
            << QByteArray("GET") << QByteArray("/api/exact?x=1&y=2") << 200 << QByteArray("exact");
        // The path fits both the exact POST route and the "/api/" prefix registered for POST.
        QTest::newRow("exact beats prefix")
            << QByteArray("POST") << QByteArray("/api/post") << 200 << QByteArray("post");
        QTest::newRow("prefix") << QByteArray("GET") << QByteArray("/api/files/a.png") << 200 << QByteArray("files");
        // Three GET prefixes fit this path: "/api/", "/api/files/" and "/api/files/deep/". The
        // last must win.
        QTest::newRow("longest prefix") << QByteArray("GET") << QByteArray("/api/files/deep/b") << 200
                                        << QByteArray("deep");
        QTest::newRow("shorter prefix") << QByteArray("GET") << QByteArray("/api/other") << 200 << QByteArray("api");
        QTest::newRow("percent-decoded space")
            << QByteArray("GET") << QByteArray("/api/with%20space") << 200 << QByteArray("space");
        QTest::newRow("percent-decoded utf-8")
            << QByteArray("GET") << QByteArray("/api/caf%C3%A9") << 200 << QByteArray("cafe");
        // The path has a GET route, but nothing is registered for DELETE.
        QTest::newRow("method is part of the key") << QByteArray("DELETE") << QByteArray("/api/exact") << 404
                                                   << QByteArray();
        QTest::newRow("unmatched") << QByteArray("GET") << QByteArray("/nowhere") << 404 << QByteArray();
    }

    void routing()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        // The handler runs later, while the loop turns, so it keeps its own copy of the text.
        const auto answer = [](const QByteArray &text) {
            return [text](const FakeRequest &) { return FakeResponse::text(text); };
        };
        // Registered twice on purpose: the later handler replaces the earlier one, so "replaced"
        // must never be answered. The "/api/files/" prefix below checks the same for prefixes.
        _service->on("GET", "/api/exact", answer("replaced"));
        _service->on("GET", "/api/exact", answer("exact"));
        _service->on("POST", "/api/post", answer("post"));
        _service->on("GET", "/api/with space", answer("space"));
        _service->on("GET", QStringLiteral("/api/caf\u00e9"), answer("cafe"));
        // The shortest prefix is registered first, so a lookup that stopped at the first match
        // would answer "api" for /api/files/a.png instead of "files".
        _service->onPrefix("GET", "/api/", answer("api"));
        _service->onPrefix("POST", "/api/", answer("api"));
        _service->onPrefix("GET", "/api/files/", answer("replaced"));
        _service->onPrefix("GET", "/api/files/", answer("files"));
        _service->onPrefix("GET", "/api/files/deep/", answer("deep"));

        QNetworkReply *reply = send(method, target);
        TURN_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        // readAll() empties the reply, so the body is taken once and kept for either branch.
        const QByteArray received = reply->readAll();
        if (status == 404)
            QVERIFY(QJsonDocument::fromJson(received).isObject());
        else
            QCOMPARE(received, body);
        // An unmatched request is recorded too: the count is 1 in the 404 rows as well.
        QCOMPARE(_service->requestCount(), 1);
        QCOMPARE(_service->requests().first().method, method);
        // Routes match on the decoded path without the query, but rawPath keeps both the query and
        // the escapes.
        QCOMPARE(_service->requests().first().rawPath, target);
    }

    void recordsRequests()
    {
        // The spy has to exist before the request is sent, as it sees just the signals emitted
        // after it was made.
        QSignalSpy received(_service.get(), &FakeService::requestReceived);
        _service->on("POST", "/api/echo", [](const FakeRequest &r) { return FakeResponse::json(r.json()); });

        QNetworkReply *reply = send("POST", "/api/echo?name=a%20b&n=2&sym=%26%3D", R"({"k":1})",
                                    {{"X-Token", "abc"}, {"Content-Type", "application/json"}});
        TURN_VERIFY(reply->isFinished());
        QCOMPARE(objectOf(reply->readAll()), QJsonObject({{"k", 1}}));

        QCOMPARE(received.size(), 1);
        // The signal carries the request as its one argument, which the spy stores in a QVariant.
        const FakeRequest request = received.first().first().value<FakeRequest>();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/api/echo"));
        QCOMPARE(request.rawPath, QByteArray("/api/echo?name=a%20b&n=2&sym=%26%3D"));
        QCOMPARE(request.queryValue("name"), QStringLiteral("a b"));
        QCOMPARE(request.queryValue("n"), QStringLiteral("2"));
        // The query must be split before it is decoded. Decoding "sym=%26%3D" first would give
        // "sym=&=", and the value would be cut off at the ampersand.
        QCOMPARE(request.queryValue("sym"), QStringLiteral("&="));
        // Sent as "X-Token", found under either spelling: header names are matched without regard
        // to case.
        QCOMPARE(request.header("x-token"), QByteArray("abc"));
        QCOMPARE(request.header("X-Token"), QByteArray("abc"));
        QVERIFY(request.hasHeader("Content-Type"));
        QVERIFY(!request.hasHeader("X-Missing"));
        QCOMPARE(request.body, QByteArray(R"({"k":1})"));

        QCOMPARE(_service->requestsTo("/api/echo").size(), 1);
        // Counted by path alone, so the query sent with the request does not keep it from matching
        // "/api/echo".
        QCOMPARE(_service->requestCount("/api/echo"), 1);
        QCOMPARE(_service->requestCount("/api/other"), 0);
        _service->clearRequests();
        QCOMPARE(_service->requestCount(), 0);
    }

    // Undefined stands for a body that is not JSON, which keeps it apart from a body holding a
    // JSON null.
    void requestJson_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("object") << QByteArray(R"({"a":[1,2]})") << QJsonValue(QJsonObject{{"a", QJsonArray{1, 2}}});
        QTest::newRow("scalar") << QByteArray("42") << QJsonValue(42);
        QTest::newRow("string") << QByteArray(R"("hi")") << QJsonValue("hi");
        QTest::newRow("not json") << QByteArray("a=1&b=2") << QJsonValue(QJsonValue::Undefined);
        // Wrapped in brackets this would parse as an array of two, so a parser that reads scalars
        // that way must still refuse it.
        QTest::newRow("two values") << QByteArray("1,2") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("empty") << QByteArray() << QJsonValue(QJsonValue::Undefined);
    }

    // Fills in a FakeRequest by hand; no request goes over the wire, so this covers the parsing
    // alone.
    void requestJson()
    {
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, expected);
        FakeRequest request;
        request.body = body;
        QCOMPARE(request.json(), expected);
    }

    void decryptedRequestBody_data()
    {
        const QString cipher = CryptoUtil::encryptWith(testkey::material(), R"({"text":"héllo","n":7})").value();
        // A copy that differs in the key alone, so the row fails to decrypt because of the key and
        // not because of some other setting.
        AesKeyMaterial otherKey = testkey::material();
        otherKey.key = "0000000000000000";
        const QString foreignCipher = CryptoUtil::encryptWith(otherKey, R"({"a":1})").value();

        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decrypts");
        QTest::addColumn<QJsonValue>("expected");
        const QJsonValue object = QJsonObject{{"text", QStringLiteral("h\u00e9llo")}, {"n", 7}};
        QTest::newRow("ciphertext") << cipher.toLatin1() << true << object;
        // Whitespace after the ciphertext must not spoil the decoding.
        QTest::newRow("ciphertext with newline") << (cipher.toLatin1() + "\n") << true << object;
        QTest::newRow("encrypted scalar")
            << CryptoUtil::encryptWith(testkey::material(), "12").value().toLatin1() << true << QJsonValue(12);
        // Readable JSON is not passed through as if it had been decrypted. The expected value is
        // not looked at in rows that do not decrypt.
        QTest::newRow("plain json") << QByteArray(R"({"a":1})") << false << QJsonValue();
        QTest::newRow("other key") << foreignCipher.toLatin1() << false << QJsonValue();
    }

    void decryptedRequestBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decrypts);
        QFETCH(QJsonValue, expected);
        _service->on("POST", "/api/message/send", [](const FakeRequest &) { return FakeResponse::envelope(200); });

        QNetworkReply *reply = send("POST", "/api/message/send", body, {{"Content-Type", "text/plain"}});
        TURN_VERIFY(reply->isFinished());
        QCOMPARE(_service->requestCount(), 1);
        // An empty optional means the body could not be decrypted, so the flag is checked before
        // the value is read.
        const std::optional<QJsonValue> decrypted = _service->requests().first().decryptedJson();
        QCOMPARE(decrypted.has_value(), decrypts);
        if (decrypts)
            QCOMPARE(*decrypted, expected);
    }

    // The envelope's code travels in the body and leaves the HTTP status alone: code 500 and code
    // 401 both arrive with status 200.
    void envelopes_data()
    {
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonObject data{{"id", "1"}};
        QTest::newRow("with message") << FakeResponse::envelope(200, data, "ok") << 200
                                      << QJsonObject{{"code", 200}, {"data", data}, {"message", "ok"}};
        QTest::newRow("message left out") << FakeResponse::envelope(200, data) << 200
                                          << QJsonObject{{"code", 200}, {"data", data}};
        // A null is written out as "data":null, whereas Undefined in the next row leaves the key
        // out altogether.
        QTest::newRow("null data") << FakeResponse::envelope(500, QJsonValue::Null, "failed") << 200
                                   << QJsonObject{{"code", 500}, {"data", QJsonValue::Null}, {"message", "failed"}};
        QTest::newRow("data left out") << FakeResponse::envelope(401, QJsonValue::Undefined) << 200
                                       << QJsonObject{{"code", 401}};
        QTest::newRow("msg key")
            << FakeResponse::envelope(200, QJsonArray{1}, "ok", FakeResponse::MessageKey::Msg) << 200
            << QJsonObject{{"code", 200}, {"data", QJsonArray{1}}, {"msg", "ok"}};
        // json() adds no envelope, and here the number is the HTTP status itself.
        QTest::newRow("json with status") << FakeResponse::json(QJsonObject{{"error", "x"}}, 400) << 400
                                          << QJsonObject{{"error", "x"}};
    }

    void envelopes()
    {
        QFETCH(FakeResponse, response);
        QFETCH(int, status);
        QFETCH(QJsonObject, expected);
        _service->on("GET", "/api/x", [response](const FakeRequest &) { return response; });

        QNetworkReply *reply = send("GET", "/api/x");
        TURN_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        // Compared by its start, so a charset after the type is allowed.
        QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith("application/json"));
        QCOMPARE(objectOf(reply->readAll()), expected);
    }

    void encryptedResponses()
    {
        // The uid is 2^53 + 1, which a double cannot hold: it would round to 9007199254740992. The
        // value needs a true 64-bit integer on the way through.
        const QJsonObject data{{"token", "t-1"}, {"uid", 9007199254740993LL}};
        _service->on("GET", "/api/envelope", [data](const FakeRequest &) {
            return FakeResponse::encryptedEnvelope(200, data, "ok");
        });
        _service->on("GET", "/api/body", [data](const FakeRequest &) { return FakeResponse::encryptedBody(data); });

        QNetworkReply *envelope = send("GET", "/api/envelope");
        QNetworkReply *body = send("GET", "/api/body");
        // Both requests are under way together, so the wait covers both replies before either is
        // read.
        TURN_VERIFY(envelope->isFinished() && body->isFinished());

        const QJsonObject outer = objectOf(envelope->readAll());
        QCOMPARE(outer.value("code"), QJsonValue(200));
        QCOMPARE(outer.value("message"), QJsonValue("ok"));
        // Just the data is ciphertext here, sent as a string; code and message stay readable
        // beside it.
        QVERIFY(outer.value("data").isString());
        QCOMPARE(objectOf(decrypt(outer.value("data").toString()).toUtf8()), data);

        const QByteArray text = body->readAll();
        // Base64 has no braces, so one in the text would mean that JSON went out unencrypted.
        QVERIFY(!text.contains('{'));
        QCOMPARE(objectOf(decrypt(QString::fromLatin1(text)).toUtf8()), data);
        // The service's own helper must read the same ciphertext to the same value as the key
        // material used directly.
        QCOMPARE(FakeService::decryptJson(QString::fromLatin1(text)), std::optional<QJsonValue>(data));
    }

    // The header columns name one header to check per row. An empty value means the header must be
    // absent, since rawHeader() gives an empty array for a header that was not sent.
    void responseShapes_data()
    {
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("headerName");
        QTest::addColumn<QByteArray>("headerValue");
        // The explicit length of 0 tells the client that the answer is over, so it need not wait
        // for the link to close.
        QTest::newRow("bare 503") << FakeResponse::empty(503) << QByteArray("GET") << 503 << QByteArray()
                                  << QByteArray("Content-Length") << QByteArray("0");
        QTest::newRow("text") << FakeResponse::text("plain", "text/csv") << QByteArray("GET") << 200
                              << QByteArray("plain") << QByteArray("Content-Type") << QByteArray("text/csv");
        // Both cookies must survive: withHeader adds a line and does not replace the one before.
        // Qt joins repeated Set-Cookie lines with a newline, hence the expected text.
        QTest::newRow("cookies") << FakeResponse::envelope(200)
                                        .withHeader("Set-Cookie", "a=1; Path=/")
                                        .withHeader("Set-Cookie", "b=2; Path=/")
                                 << QByteArray("GET") << 200 << QByteArray(R"({"code":200,"data":null})")
                                 << QByteArray("Set-Cookie") << QByteArray("a=1; Path=/\nb=2; Path=/");
        QTest::newRow("delayed") << FakeResponse::text("late").withDelay(50).withHeader("X-Late", "1")
                                 << QByteArray("GET") << 200 << QByteArray("late") << QByteArray("X-Late")
                                 << QByteArray("1");
        // HTTP allows no Content-Length on a 204, unlike the empty 503 above.
        QTest::newRow("no content") << FakeResponse::empty(204) << QByteArray("DELETE") << 204 << QByteArray()
                                    << QByteArray("Content-Length") << QByteArray();
        // A HEAD answer gives the length the body would have, 6 for "hidden", but must not send
        // the body.
        QTest::newRow("head has no body") << FakeResponse::text("hidden") << QByteArray("HEAD") << 200 << QByteArray()
                                          << QByteArray("Content-Length") << QByteArray("6");
    }

    void responseShapes()
    {
        QFETCH(FakeResponse, response);
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, headerName);
        QFETCH(QByteArray, headerValue);
        // The prefix "/" serves both the first request and the second one further down.
        _service->onPrefix(method, "/", [response](const FakeRequest &) { return response; });

        QNetworkReply *reply = send(method, "/api/shape");
        TURN_VERIFY(reply->isFinished());
        // Qt reports statuses from 400 up as errors, so the 503 row expects one and the others
        // none.
        QCOMPARE(reply->error() == QNetworkReply::NoError, status < 400);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QCOMPARE(reply->readAll(), body);
        QCOMPARE(reply->rawHeader(headerName), headerValue);

        // The link is still usable afterwards.
        QNetworkReply *next = send(method, "/api/again");
        TURN_VERIFY(next->isFinished());
        QCOMPARE(next->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        // The same connection number on both requests shows that the first answer was framed so
        // that the link could be used again. A stray body after a HEAD or 204 would get in the way
        // of that.
        QCOMPARE(_service->requests().at(1).connection, _service->requests().at(0).connection);
    }

    // Each row sends one POST in two pieces, and the two must add up to the body "hello world", 11
    // bytes.
    void splitArrival_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("expectsContinue");
        const QByteArray head = "POST /api/raw HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // The cut falls within a header's name, so the service has to keep an unfinished line
        // until the rest arrives.
        QTest::newRow("split inside the head")
            << head + "Content-Len" << QByteArray("gth: 11\r\n\r\nhello world") << false;
        QTest::newRow("split inside the body")
            << head + "Content-Length: 11\r\n\r\nhello" << QByteArray(" world") << false;
        // The second chunk announces 6 bytes, " world", but just " wo" is in the first piece. With
        // the 5 of "hello" the body comes to 11.
        QTest::newRow("chunked, split inside a chunk")
            << head + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n wo" << QByteArray("rld\r\n0\r\n\r\n")
            << false;
        // The ";name=x" after the chunk size and the trailer line after the last chunk are both
        // legal and must not end up in the body.
        QTest::newRow("chunked with extension and trailer")
            << head + "Transfer-Encoding: chunked\r\n\r\n5;name=x\r\nhello\r\n"
            << QByteArray("6\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n") << false;
        // The first piece is a complete head; the client then holds its body back until the
        // service tells it to go on.
        QTest::newRow("expect 100-continue")
            << head + "Expect: 100-continue\r\nContent-Length: 11\r\n\r\n" << QByteArray("hello world") << true;
    }

    void splitArrival()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(bool, expectsContinue);
        _service->on("POST", "/api/raw", [](const FakeRequest &r) { return FakeResponse::text(r.body); });
        _service->on("GET", "/ping", [](const FakeRequest &) { return FakeResponse::empty(204); });

        RawClient client(httpPort());
        TURN_COMPARE(client.socket.state(), QAbstractSocket::ConnectedState);
        client.send(first);
        if (expectsContinue) {
            // The interim answer must come before any of the body has been sent.
            TURN_VERIFY(client.received.startsWith("HTTP/1.1 100 Continue\r\n\r\n"));
        } else {
            // A full round trip on another link lets the service read what is already in flight.
            QNetworkReply *ping = send("GET", "/ping");
            TURN_VERIFY(ping->isFinished());
        }
        // Half a request must be neither recorded nor handed to the handler.
        QCOMPARE(_service->requestCount("/api/raw"), 0);
        client.send(second);

        // Checked at the end of the text because in the last row the 100 Continue still stands
        // before the real answer.
        TURN_VERIFY(client.received.endsWith("\r\n\r\nhello world"));
        // The answer carries a plain length even where the request came in chunks.
        QVERIFY(client.received.contains("Content-Length: 11\r\n"));
        QCOMPARE(_service->requestCount("/api/raw"), 1);
        QCOMPARE(_service->requestsTo("/api/raw").first().body, QByteArray("hello world"));
    }

    void keepAliveReusesTheLink()
    {
        _service->onPrefix("GET", "/", [](const FakeRequest &r) { return FakeResponse::text(r.path.toUtf8()); });

        QNetworkReply *first = send("GET", "/a");
        // The second request waits for the first to end. Sent side by side, Qt's client would open
        // another link for it, and the connection check below would fail.
        TURN_VERIFY(first->isFinished());
        QNetworkReply *second = send("GET", "/b");
        TURN_VERIFY(second->isFinished());

        QCOMPARE(first->readAll(), QByteArray("/a"));
        QCOMPARE(second->readAll(), QByteArray("/b"));
        QCOMPARE(_service->requestCount(), 2);
        QCOMPARE(_service->requests().at(0).connection, _service->requests().at(1).connection);
    }

    void pipelinedAnswersKeepOrder()
    {
        // The answer to the second request is ready about 30 ms before this one, so the service
        // has to hold it back: on one link, HTTP/1.1 answers go out in the order of the requests.
        _service->on("GET", "/slow", [](const FakeRequest &) { return FakeResponse::text("slow").withDelay(30); });
        _service->on("GET", "/fast", [](const FakeRequest &) { return FakeResponse::text("fast"); });

        RawClient client(httpPort());
        TURN_COMPARE(client.socket.state(), QAbstractSocket::ConnectedState);
        // Both requests go out in one write, so the service finds the second behind the first in
        // the same buffer.
        client.send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\nGET /fast HTTP/1.1\r\nHost: x\r\n\r\n");

        TURN_COMPARE(client.responseCount(), 2);
        // The blank line is part of the search so that the body is found, not a match somewhere in
        // a head.
        const qsizetype slow = client.received.indexOf("\r\n\r\nslow");
        const qsizetype fast = client.received.indexOf("\r\n\r\nfast");
        QVERIFY(slow > 0);
        // Also catches a missing answer: indexOf would give -1, which is below slow.
        QVERIFY(fast > slow);
        QCOMPARE(_service->requestCount(), 2);
    }

    // HTTP/1.1 keeps a link open unless told otherwise and HTTP/1.0 closes it unless asked to keep
    // it. The rows cover each default and its opposite, then a close that the handler asks for.
    void connectionClose_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("closes");
        QTest::newRow("1.1 keeps the link") << QByteArray("GET /a HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray("/a")
                                            << false;
        QTest::newRow("1.1 asks to close") << QByteArray("GET /a HTTP/1.1\r\nConnection: close\r\n\r\n")
                                           << QByteArray("/a") << true;
        QTest::newRow("1.0 closes by default") << QByteArray("GET /a HTTP/1.0\r\n\r\n") << QByteArray("/a") << true;
        QTest::newRow("1.0 asks to keep")
            << QByteArray("GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << QByteArray("/a") << false;
        QTest::newRow("response closes") << QByteArray("GET /bye HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray("/bye")
                                         << true;
    }

    void connectionClose()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, path);
        QFETCH(bool, closes);
        _service->on("GET", "/a", [](const FakeRequest &) { return FakeResponse::text("a"); });
        _service->on("GET", "/bye", [](const FakeRequest &) {
            return FakeResponse::text("a").withHeader("Connection", "close");
        });

        RawClient client(httpPort());
        TURN_COMPARE(client.socket.state(), QAbstractSocket::ConnectedState);
        client.send(request);
        TURN_COMPARE(client.responseCount(), 1);
        QVERIFY(client.received.endsWith("\r\n\r\na"));
        // The header has to agree with what happens to the link, so it is checked in both
        // directions.
        QCOMPARE(client.received.contains("Connection: close\r\n"), closes);
        if (closes) {
            TURN_COMPARE(client.socket.state(), QAbstractSocket::UnconnectedState);
        } else {
            // A link that merely looks open proves little; a second request answered on it shows
            // that it was kept.
            client.send(request);
            TURN_COMPARE(client.responseCount(), 2);
        }
    }

    void malformedRequestIsRefused()
    {
        RawClient client(httpPort());
        TURN_COMPARE(client.socket.state(), QAbstractSocket::ConnectedState);
        // A request line with neither target nor version. It is answered with a 400, the link is
        // closed, and nothing is recorded as a request.
        client.send("NONSENSE\r\n\r\n");
        TURN_VERIFY(client.received.startsWith("HTTP/1.1 400 "));
        TURN_COMPARE(client.socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(_service->requestCount(), 0);
    }

    void stallTimesOutTheClient()
    {
        _service->on("GET", "/stall", [](const FakeRequest &) { return FakeResponse::stall(); });

        QNetworkReply *timed = send("GET", "/stall", {}, {}, 100);
        TURN_VERIFY(timed->isFinished());
        // Qt reports a transfer timeout as a cancelled operation.
        QCOMPARE(timed->error(), QNetworkReply::OperationCanceledError);

        // Still stalled when the service goes: the client learns the link is gone.
        QNetworkReply *waiting = send("GET", "/stall");
        // The request the client gave up on still counts, so the second one brings the total to 2.
        TURN_COMPARE(_service->requestCount(), 2);
        QVERIFY(!waiting->isFinished());
        _service.reset();
        TURN_VERIFY(waiting->isFinished());
        QVERIFY(waiting->error() != QNetworkReply::NoError);
    }

    void dropIsAConnectionError()
    {
        _service->on("POST", "/drop", [](const FakeRequest &) { return FakeResponse::drop(); });

        QNetworkReply *reply = send("POST", "/drop", "x");
        TURN_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
        // No status at all: the link was cut before any head was sent, which sets a drop apart
        // from an error answer.
        QVERIFY(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull());
        // At least one, because Qt's client may send the request again when a link closes without
        // an answer.
        QVERIFY(_service->requestCount("/drop") >= 1);
    }

    void destroysWithPendingWork()
    {
        // A minute's delay, so the answer is certainly still pending when the service is
        // destroyed.
        _service->on("GET", "/late", [](const FakeRequest &) { return FakeResponse::text("x").withDelay(60000); });
        QNetworkReply *reply = send("GET", "/late");
        QWebSocket client;
        client.open(_service->wsUrl());
        // Both the request and the socket must have reached the service before it goes, or there
        // would be no pending work to destroy.
        TURN_COMPARE(_service->requestCount(), 1);
        TURN_COMPARE(_service->clientCount(), 1);

        _service.reset();
        TURN_VERIFY(reply->isFinished());
        QVERIFY(reply->error() != QNetworkReply::NoError);
        TURN_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    }

    void webSocketLinks()
    {
        QSignalSpy connected(_service.get(), &FakeService::clientConnected);
        QUrl url = _service->wsUrl();
        // Here %2B stands for a plus sign. The value must come out as "t+1", not with a space and
        // not with the escape left in.
        url.setQuery("token=t%2B1");
        QNetworkRequest request(url);
        request.setRawHeader("X-Device", "desk");

        QWebSocket first;
        first.open(request);
        // The first link is waited for before the second is opened, so that the first recorded
        // handshake is surely the one with the token and the device header.
        TURN_COMPARE(_service->clientCount(), 1);
        QWebSocket second;
        second.open(_service->wsUrl());
        TURN_COMPARE(_service->clientCount(), 2);
        // The service's count and the client's state change at different moments, so each is
        // waited for.
        TURN_COMPARE(first.state(), QAbstractSocket::ConnectedState);
        TURN_COMPARE(second.state(), QAbstractSocket::ConnectedState);

        QCOMPARE(connected.size(), 2);
        QCOMPARE(_service->wsUrl().path(), QStringLiteral("/im"));
        // The path is recorded without the query, so both links show "/im" although one came with
        // a token.
        QCOMPARE(_service->wsRequestPaths(), QStringList({"/im", "/im"}));
        const FakeRequest handshake = _service->wsRequests().first();
        QCOMPARE(handshake.queryValue("token"), QStringLiteral("t+1"));
        QCOMPARE(handshake.header("x-device"), QByteArray("desk"));
    }

    void pushesFrames()
    {
        QWebSocket client;
        QStringList received;
        connect(&client, &QWebSocket::textMessageReceived, this, [&received](const QString &t) { received << t; });
        client.open(_service->wsUrl());
        // Until the service holds the link there is nothing for a push to go to.
        TURN_COMPARE(_service->clientCount(), 1);

        const QJsonObject frame{{"type", "message"}, {"content", QStringLiteral("h\u00e9")}};
        _service->pushText("plain text");
        _service->pushFrame(frame);
        _service->pushEncryptedFrame(frame);
        // Frames on one link arrive in the order sent, so the three can be told apart by index
        // once they are in.
        TURN_COMPARE(received.size(), 3);

        QCOMPARE(received.at(0), QStringLiteral("plain text"));
        QCOMPARE(received.at(1), QString::fromUtf8(compact(frame)));
        QVERIFY(!received.at(2).contains('{'));
        QCOMPARE(decrypt(received.at(2)), QString::fromUtf8(compact(frame)));
    }

    void recordsAndAnswersFrames()
    {
        QSignalSpy frames(_service.get(), &FakeService::textFrameReceived);
        // Answers the sign-in frame alone. An encrypted frame or plain text parses to an empty
        // object, has no type and gets no answer.
        _service->setFrameHandler([](QWebSocket *link, const QString &text) {
            if (QJsonDocument::fromJson(text.toUtf8()).object().value("type") == QJsonValue("auth"))
                link->sendTextMessage(QString::fromUtf8(compact({{"type", "auth_ok"}})));
        });
        QWebSocket client;
        QStringList answers;
        connect(&client, &QWebSocket::textMessageReceived, this, [&answers](const QString &t) { answers << t; });
        client.open(_service->wsUrl());
        TURN_COMPARE(client.state(), QAbstractSocket::ConnectedState);

        const QJsonObject ping{{"type", "ping"}};
        client.sendTextMessage(QString::fromUtf8(compact({{"type", "auth"}, {"token", "t"}})));
        client.sendTextMessage(FakeService::encryptJson(ping));
        client.sendTextMessage("not json");
        TURN_COMPARE(frames.size(), 3);
        // Exactly one answer for three frames.
        TURN_COMPARE(answers, QStringList({R"({"type":"auth_ok"})"}));

        QCOMPARE(_service->receivedFrames().size(), 3);
        QCOMPARE(_service->receivedFrames().at(2), QStringLiteral("not json"));
        // Three frames came in but two count as JSON: the encrypted ping is decrypted first, and
        // "not json" is left out.
        const QList<QJsonObject> json = _service->receivedJsonFrames();
        QCOMPARE(json.size(), 2);
        QCOMPARE(json.at(0).value("token"), QJsonValue("t"));
        QCOMPARE(json.at(1), ping);
        _service->clearFrames();
        QVERIFY(_service->receivedFrames().isEmpty());
    }

    // Which link a frame came on, which one went, and a push to one link alone.
    void tellsLinksApart()
    {
        // The pointers are the service's ends of the links, not the client sockets below. The test
        // keeps them as identities to compare and hand back, and never reads through them.
        QList<QPair<QWebSocket *, QString>> from;
        connect(_service.get(), &FakeService::textFrameReceivedFrom, this,
                [&from](QWebSocket *link, const QString &text) { from.append({link, text}); });
        QList<QWebSocket *> gone;
        connect(_service.get(), &FakeService::clientGone, this, [&gone](QWebSocket *link) { gone << link; });
        QWebSocket first;
        QWebSocket second;
        QStringList firstHeard;
        QStringList secondHeard;
        connect(&first, &QWebSocket::textMessageReceived, this, [&firstHeard](const QString &t) { firstHeard << t; });
        connect(&second, &QWebSocket::textMessageReceived, this,
                [&secondHeard](const QString &t) { secondHeard << t; });
        first.open(_service->wsUrl());
        second.open(_service->wsUrl());
        TURN_COMPARE(first.state(), QAbstractSocket::ConnectedState);
        TURN_COMPARE(second.state(), QAbstractSocket::ConnectedState);

        first.sendTextMessage("one");
        // Waiting between the two sends fixes their order; frames on separate links could
        // otherwise arrive either way round.
        TURN_COMPARE(from.size(), 1);
        second.sendTextMessage("two");
        TURN_COMPARE(from.size(), 2);
        QWebSocket *firstLink = from.at(0).first;
        QWebSocket *secondLink = from.at(1).first;
        QCOMPARE(from.at(0).second, QStringLiteral("one"));
        QCOMPARE(from.at(1).second, QStringLiteral("two"));
        QVERIFY(firstLink != secondLink);

        _service->pushTextTo(secondLink, "to the second");
        TURN_COMPARE(secondHeard, QStringList{"to the second"});
        second.close();
        TURN_COMPARE(gone, QList<QWebSocket *>{secondLink});
        // A link that has gone is skipped, not written to.
        _service->pushTextTo(secondLink, "too late");
        // Pushed after the late text, so the arrival of this one shows that the service got past
        // the link that had gone.
        _service->pushTextTo(firstLink, "to the first");
        TURN_COMPARE(firstHeard, QStringList{"to the first"});
    }

    void endsLinks_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::addColumn<QWebSocketProtocol::CloseCode>("code");
        QTest::newRow("close normally") << false << QWebSocketProtocol::CloseCodeNormal;
        QTest::newRow("close going away") << false << QWebSocketProtocol::CloseCodeGoingAway;
        // The code is not used when aborting, because a cut link sends no close frame.
        QTest::newRow("abort") << true << QWebSocketProtocol::CloseCodeNormal;
    }

    void endsLinks()
    {
        QFETCH(bool, abort);
        QFETCH(QWebSocketProtocol::CloseCode, code);
        QSignalSpy gone(_service.get(), &FakeService::clientDisconnected);
        QWebSocket client;
        // In this class error names both a getter and a signal, so the overload has to be picked
        // by its argument.
        QSignalSpy errors(&client, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        client.open(_service->wsUrl());
        TURN_COMPARE(client.state(), QAbstractSocket::ConnectedState);
        TURN_COMPARE(_service->clientCount(), 1);

        if (abort)
            _service->abortClients();
        else
            _service->disconnectClients(code);
        TURN_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
        TURN_COMPARE(_service->clientCount(), 0);
        // One link ended, so one signal, whether it was closed or cut.
        QCOMPARE(gone.size(), 1);
        // Qt keeps closeCode() at 1000 when no close frame came; only the error tells a cut link.
        if (abort) {
            QCOMPARE(errors.size(), 1);
            QCOMPARE(errors.first().first().value<QAbstractSocket::SocketError>(),
                     QAbstractSocket::RemoteHostClosedError);
        } else {
            // An orderly close is not an error, and the client sees the very code the service
            // gave.
            QVERIFY(errors.isEmpty());
            QCOMPARE(client.closeCode(), code);
        }

        // The link can come back.
        client.open(_service->wsUrl());
        // The same client socket is opened again, which shows that ending links does not stop the
        // service from taking new ones.
        TURN_COMPARE(_service->clientCount(), 1);
    }

    void refusesLinksWhileNotAccepting()
    {
        QWebSocket open;
        open.open(_service->wsUrl());
        TURN_COMPARE(_service->clientCount(), 1);

        // Stops new links while the one already open stays up, as the state check further down
        // confirms.
        QVERIFY(_service->setAcceptWebSockets(false));
        QWebSocket refused;
        QSignalSpy errors(&refused, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        refused.open(_service->wsUrl());
        TURN_COMPARE(errors.size(), 1);
        // A refused connection means that nothing was listening on the port; a handshake turned
        // down over HTTP would give another error.
        QCOMPARE(errors.first().first().value<QAbstractSocket::SocketError>(),
                 QAbstractSocket::ConnectionRefusedError);
        QCOMPARE(open.state(), QAbstractSocket::ConnectedState);

        QVERIFY(_service->setAcceptWebSockets(true));
        // Asks for wsUrl() again and uses the socket that was just refused, so a failed attempt
        // must not spoil a later one.
        refused.open(_service->wsUrl());
        TURN_COMPARE(refused.state(), QAbstractSocket::ConnectedState);
        TURN_COMPARE(_service->clientCount(), 2);
        // Three attempts but two handshakes: the refused one never got as far as sending a
        // request.
        QCOMPARE(_service->wsRequestPaths().size(), 2);
    }
};

// Runs the tests under a QCoreApplication, which provides the event loop that sockets and timers
// need without asking for a display.
QTEST_GUILESS_MAIN(TestFakeService)
#include "test_fake_service.moc"
