/*
 * Drives the API client against a local fake service and checks what the caller gets back, what
 * the user is shown and what went over the wire. Most tests build a RestFixture, register answers
 * on its service, and only then make the call. outcomeOf waits for the call and turns it into one
 * comparable value, the JSON data or the failure's text. Three tests use a transport of their own
 * to reach a closed port, a link cut in the middle of an answer, or a transport destroyed while a
 * request waits.
 */
#include "core/network/api_exception.h"
#include "core/network/envelope_interceptor.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <variant>

// Lets std::exception_ptr be the type of a QTest data column. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

using Outcome = std::variant<QJsonValue, QString>; // data, or the ApiException text

// Takes the task by value and turns the event loop until it ends, so the fake service in the same
// thread can answer meanwhile. Success gives the JSON value, failure gives text.
Outcome outcomeOf(QCoro::Task<QJsonValue> task)
{
    try {
        return testing::waitFor(std::move(task));
    } catch (const ApiException &e) {
        return e.message();
    } catch (const std::exception &e) {
        // The prefix keeps a failure of another type from matching an expected ApiException text
        // by chance.
        return QStringLiteral("unexpected failure: ") + QString::fromUtf8(e.what());
    }
}

// Used as the message of a failed check: where data was expected, it prints the failure's text.
QString describe(const Outcome &outcome)
{
    if (const auto *text = std::get_if<QString>(&outcome))
        return *text;
    return QStringLiteral("data");
}

// Text that does not parse, or is not an object, gives an empty object and no error, so a slip in
// a raw string shows up only as a wrong answer in the test.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// A port on 127.0.0.1 with nothing listening on it.
quint16 closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port.
    probe.listen(QHostAddress::LocalHost, 0);
    // Must be read before close(): a server that is not listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Each networked test builds its own service, so recorded requests and answers do not carry over
// from one test to the next.
class TestApiClient final : public QObject {
    Q_OBJECT

private slots:
    // One text for a failure whatever its type, as logs and toasts show it.
    void errorTexts_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("service refusal") << std::make_exception_ptr(ApiException(QStringLiteral("密码错误"))) << "密码错误";
        QTest::newRow("other exception") << std::make_exception_ptr(std::runtime_error("disk full")) << "disk full";
        // An int is thrown, so there is no what() to read and the fixed text stands in.
        QTest::newRow("not an exception") << std::make_exception_ptr(42) << "unknown error";
        // A null pointer has nothing to rethrow, and std::rethrow_exception must not be given one,
        // yet a text is still expected.
        QTest::newRow("nothing") << std::exception_ptr() << "unknown error";
    }
    void errorTexts()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, text);
        QCOMPARE(errorMessage(failure), text);
    }

    void envelope_data()
    {
        // Each row below streams its values in the order of these columns. `data` is compared only
        // when `succeeds` is true and `failure` only when it is false; `toast` and `locations` are
        // compared in both cases.
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<bool>("showToast");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QStringList>("locations");

        const QString requestFailed = QString::fromUtf8(EnvelopeInterceptor::kRequestFailed);
        const QString signIn = QString::fromUtf8(EnvelopeInterceptor::kPleaseSignIn);
        const QJsonObject whole = obj(R"({"code":200,"data":null,"msg":"ok"})");
        // The caller gets {"a":1} and not the envelope around it.
        QTest::newRow("code 0 unwraps data")
            << FakeResponse::json(obj(R"({"code":0,"data":{"a":1}})")) << true << true
            << QJsonValue(obj(R"({"a":1})")) << "" << "" << QStringList{};
        // 200 counts as success beside 0. As data is null there is nothing to unwrap, and the
        // caller gets code, data and msg together.
        QTest::newRow("null data keeps the whole object")
            << FakeResponse::json(whole) << true << true << QJsonValue(whole) << "" << "" << QStringList{};
        // "200" as a string is not the number 200; the answer is refused although it carries data.
        QTest::newRow("code as text is refused")
            << FakeResponse::json(obj(R"({"code":"200","data":1})")) << true << false << QJsonValue()
            << requestFailed << requestFailed << QStringList{};
        QTest::newRow("no code is refused")
            << FakeResponse::json(obj(R"({"data":1})")) << true << false << QJsonValue() << requestFailed
            << requestFailed << QStringList{};
        // With both fields present, the caller and the toast get "m" and not "x".
        QTest::newRow("message wins over msg")
            << FakeResponse::json(obj(R"({"code":500,"message":"m","msg":"x"})")) << true << false << QJsonValue()
            << "m" << "m" << QStringList{};
        QTest::newRow("numeric message in its text form")
            << FakeResponse::json(obj(R"({"code":500,"message":42})")) << true << false << QJsonValue() << "42"
            << "42" << QStringList{};
        // Silencing removes the toast only: the caller still gets "busy" as a failure.
        QTest::newRow("silenced business error")
            << FakeResponse::json(obj(R"({"code":500,"msg":"busy"})")) << false << false << QJsonValue() << "busy"
            << "" << QStringList{};
        // The code inside the envelope ends the session: the app is sent to /login as well as the
        // call failing.
        QTest::newRow("400 signs out")
            << FakeResponse::envelope(400) << true << false << QJsonValue() << signIn << signIn
            << QStringList{"/login"};
        // showToast is false here, yet the sign-in toast is expected; compare the silenced
        // business error above.
        QTest::newRow("400 toasts even when silenced")
            << FakeResponse::envelope(400) << false << false << QJsonValue() << signIn << signIn
            << QStringList{"/login"};
        // A list has no code to judge, so it counts as success and is handed on as it came.
        QTest::newRow("list body passes")
            << FakeResponse::json(QJsonArray{1, 2}) << true << true << QJsonValue(QJsonArray{1, 2}) << "" << ""
            << QStringList{};
        QTest::newRow("text body passes")
            << FakeResponse::text("hello") << true << true << QJsonValue(QStringLiteral("hello")) << "" << ""
            << QStringList{};
        // Labelled as JSON but cut short, so it cannot be parsed; it is passed on as plain text
        // and counts as a success.
        QTest::newRow("truncated json arrives as text")
            << FakeResponse::text(R"({"code":0,"data":)", "application/json") << true << true
            << QJsonValue(QStringLiteral(R"({"code":0,"data":)")) << "" << "" << QStringList{};
        // Only the data field is encrypted: it is decrypted first, then unwrapped as usual.
        QTest::newRow("encrypted data")
            << FakeResponse::encryptedEnvelope(0, obj(R"({"secret":7})")) << true << true
            << QJsonValue(obj(R"({"secret":7})")) << "" << "" << QStringList{};
        // Unlike a plain {"code":0,"data":3}, which would give 3, a body encrypted as a whole is
        // decrypted and not unwrapped.
        QTest::newRow("whole body encrypted reaches the caller whole")
            << FakeResponse::encryptedBody(obj(R"({"code":0,"data":3})")) << true << true
            << QJsonValue(obj(R"({"code":0,"data":3})")) << "" << "" << QStringList{};
        QTest::newRow("502") << FakeResponse::empty(502) << true << false << QJsonValue()
                             << QString::fromUtf8(EnvelopeInterceptor::kMaintenance)
                             << QString::fromUtf8(EnvelopeInterceptor::kMaintenance) << QStringList{};
        // Unlike the 400 sign-out, the maintenance toast does obey showToast.
        QTest::newRow("503 silenced") << FakeResponse::empty(503) << false << false << QJsonValue()
                                      << QString::fromUtf8(EnvelopeInterceptor::kMaintenance) << "" << QStringList{};
        // The body says code 0, but the HTTP status decides, so this is still a failure.
        QTest::newRow("504") << FakeResponse::json(obj(R"({"code":0})"), 504) << true << false << QJsonValue()
                             << QString::fromUtf8(EnvelopeInterceptor::kMaintenance)
                             << QString::fromUtf8(EnvelopeInterceptor::kMaintenance) << QStringList{};
        // showToast is true and still no toast appears; the text reaches the caller alone.
        QTest::newRow("404 gives the transport's text, no toast")
            << FakeResponse::empty(404) << true << false << QJsonValue() << "服务器响应异常 (HTTP 404)" << ""
            << QStringList{};
    }
    void envelope()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(bool, showToast);
        QFETCH(bool, succeeds);
        QFETCH(QJsonValue, data);
        QFETCH(QString, failure);
        QFETCH(QString, toast);
        QFETCH(QStringList, locations);

        RestFixture f;
        // The answer is captured by value, so the handler has its own copy whenever the request
        // arrives.
        f.service.on("GET", QStringLiteral("/user/self"), [answer](const FakeRequest &) { return answer; });
        const Outcome outcome = outcomeOf(f.client.get(QStringLiteral("/user/self"), {}, showToast));
        if (succeeds) {
            QVERIFY2(std::holds_alternative<QJsonValue>(outcome), qPrintable(describe(outcome)));
            QCOMPARE(std::get<QJsonValue>(outcome), data);
        } else {
            QVERIFY(std::holds_alternative<QString>(outcome));
            QCOMPARE(std::get<QString>(outcome), failure);
        }
        // Checked on success too, where an empty text means that no toast was shown.
        QCOMPARE(RestFixture::toastText(), toast);
        QCOMPARE(f.locations, locations);
    }

    void failuresWithoutAnswer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        // Tells a broken link from a server that is merely slow: a time-out must not count as a
        // lost connection.
        QTest::addColumn<bool>("connectionLost");
        QTest::newRow("stalled server times out") << "stall" << QString::fromUtf8(EnvelopeInterceptor::kTimeout)
                                                  << false;
        QTest::newRow("closed port") << "closed" << QString::fromUtf8(EnvelopeInterceptor::kConnectionFailed) << true;
        QTest::newRow("dropped connection") << "drop" << QString::fromUtf8(EnvelopeInterceptor::kConnectionFailed)
                                            << true;
    }
    void failuresWithoutAnswer()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, connectionLost);
        // A short time-out, so the stalled row ends after about 400 ms.
        RestFixture f(std::chrono::milliseconds{400});
        // Gives the last check something to lose: a failure that signed the user out would clear
        // this token.
        f.storeTokens(QStringLiteral("acc"), QStringLiteral("ref"));
        // Serves the stall and drop rows. The closed row goes to another port and never reaches
        // this handler.
        f.service.on("GET", QStringLiteral("/x"), [kind](const FakeRequest &) {
            return kind == QLatin1String("drop") ? FakeResponse::drop() : FakeResponse::stall();
        });
        // Declared before the client that is built on it, so the client is destroyed first.
        std::unique_ptr<HttpTransport> closed;
        std::unique_ptr<ApiClient> client;
        if (kind == QLatin1String("closed")) {
            closed = std::make_unique<HttpTransport>(HttpTransportConfig{
                QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), std::chrono::milliseconds{400}, {},
                std::chrono::milliseconds{400}});
            // Same refresher as the fixture's client; only the transport differs.
            client = std::make_unique<ApiClient>(*closed, f.refresher);
        }
        ApiClient &use = client ? *client : f.client;
        // Caught here and not through outcomeOf, which would keep the text and lose
        // connectionLost.
        try {
            testing::waitFor(use.get(QStringLiteral("/x")));
            QFAIL("expected a failure");
        } catch (const ApiException &e) {
            QCOMPARE(e.message(), text);
            QCOMPARE(e.connectionLost(), connectionLost);
        }
        QCOMPARE(RestFixture::toastText(), text);
        // The session survives a bad network.
        QCOMPARE(f.store.values().value(QStringLiteral("auth_token")), QStringLiteral("acc"));
    }

    // A server that promises 100 bytes, sends 10 and resets the link.
    void resetMidBody()
    {
        // Lends its refresher to the client below; the requests themselves go to the raw server.
        RestFixture f;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, &server, [&server]() {
            QTcpSocket *socket = server.nextPendingConnection();
            // Answers as soon as the first bytes of the request are in; the request is not looked
            // at.
            connect(socket, &QTcpSocket::readyRead, socket, [socket]() {
                socket->readAll();
                // The header promises 100 bytes and the body {"code":0, is 10, so the client is
                // left waiting for 90 more.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n"
                              "{\"code\":0,");
                // Hands the bytes to the system before abort(), which throws away whatever is
                // still in the socket's write buffer.
                socket->flush();
                socket->abort();
            });
        });
        HttpTransport transport(HttpTransportConfig{QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())});
        ApiClient client(transport, f.refresher);
        // A 200 status has already arrived, but an incomplete body is still a failed connection
        // and not a truncated text passed on as data.
        QCOMPARE(outcomeOf(client.get(QStringLiteral("/x"))),
                 Outcome(QString::fromUtf8(EnvelopeInterceptor::kConnectionFailed)));
        // A second request, because outcomeOf returns just the text and connectionLost sits on the
        // exception.
        try {
            testing::waitFor(client.get(QStringLiteral("/x")));
        } catch (const ApiException &e) {
            QVERIFY2(e.connectionLost(), "a link cut mid-answer is a lost connection");
        }
    }

    void accessTokenHeader_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("sent");
        QTest::newRow("ordinary call") << "/user/self" << "tok" << true;
        // With an empty token the header is left out altogether, not sent empty.
        QTest::newRow("empty token") << "/user/self" << "" << false;
        QTest::newRow("captcha") << "/captcha/image" << "tok" << false;
        QTest::newRow("login") << "/login" << "tok" << false;
        // /login is matched as a whole path, so /login/history still carries the token.
        QTest::newRow("login prefix is not login") << "/login/history" << "tok" << true;
        // Here the path goes on past /qrLogin/status/, so the end of it does not matter.
        QTest::newRow("qr status") << "/qrLogin/status/abc" << "tok" << false;
        QTest::newRow("refresh") << "/refreshToken" << "tok" << false;
    }
    void accessTokenHeader()
    {
        QFETCH(QString, path);
        QFETCH(QString, stored);
        QFETCH(bool, sent);
        RestFixture f;
        f.store.setValue(QStringLiteral("auth_token"), stored);
        // One handler for all paths, so each row differs only in path and token.
        f.service.onPrefix("GET", QStringLiteral("/"), [](const FakeRequest &) { return FakeResponse::envelope(0, 1); });
        QCOMPARE(outcomeOf(f.client.get(path)), Outcome(QJsonValue(1)));
        // value(0) gives a default request when none was recorded, so the checks below fail
        // instead of reading past the end.
        const FakeRequest request = f.service.requests().value(0);
        QCOMPARE(request.hasHeader("accesstoken"), sent);
        if (sent)
            QCOMPARE(request.header("accesstoken"), stored.toUtf8());
    }

    void noCookiesKept()
    {
        RestFixture f;
        f.service.on("GET", QStringLiteral("/a"), [](const FakeRequest &) {
            // Path=/ covers /a, so a client that kept cookies would send this one back on the
            // second call.
            return FakeResponse::envelope(0, 1).withHeader("Set-Cookie", "sid=abc; Path=/");
        });
        outcomeOf(f.client.get(QStringLiteral("/a")));
        outcomeOf(f.client.get(QStringLiteral("/a")));
        QCOMPARE(f.service.requestCount(QStringLiteral("/a")), 2);
        // The first call has ended before the second begins, so its cookie would have been known
        // by then.
        QVERIFY(!f.service.requests().at(1).hasHeader("cookie"));
    }

    void bodiesAndQueries()
    {
        RestFixture f;
        f.service.onPrefix("POST", QStringLiteral("/"), [](const FakeRequest &) { return FakeResponse::envelope(0); });
        f.service.onPrefix("GET", QStringLiteral("/"), [](const FakeRequest &) { return FakeResponse::envelope(0); });
        const QJsonObject body{{QStringLiteral("content"), QStringLiteral("你好")}};

        outcomeOf(f.client.post(QStringLiteral("/message/send"), body));
        const FakeRequest sent = f.service.requestsTo(QStringLiteral("/message/send")).value(0);
        // On the wire the body is not a readable object; decrypting it gives back exactly what was
        // posted.
        QVERIFY(!sent.json().isObject());
        QCOMPARE(sent.decryptedJson(), std::optional<QJsonValue>(body));
        QCOMPARE(sent.header("content-type"), QByteArray("application/json; charset=utf-8"));

        // The same body to this path arrives as plain JSON, so encryption depends on the path.
        outcomeOf(f.client.post(QStringLiteral("/user/updateUserSetting"), body));
        QCOMPARE(f.service.requestsTo(QStringLiteral("/user/updateUserSetting")).value(0).json(), QJsonValue(body));

        // Values can never change the shape of the query.
        outcomeOf(f.client.get(QStringLiteral("/search?scope=all"), {{QStringLiteral("q"), QStringLiteral("a+b&c=d")}}));
        // The query already in the path and the one passed as a map are merged; both must arrive.
        const FakeRequest search = f.service.requestsTo(QStringLiteral("/search")).value(0);
        QCOMPARE(search.queryValue(QStringLiteral("scope")), QStringLiteral("all"));
        QCOMPARE(search.queryValue(QStringLiteral("q")), QStringLiteral("a+b&c=d"));
        // Left as they are, the & would start a second parameter and the + could be read as a
        // space; they travel as %26 and %2B, and the = as %3D.
        QVERIFY(search.rawPath.contains("q=a%2Bb%26c%3Dd"));
    }

    void missingKeyNeverSendsPlaintext()
    {
        RestFixture f;
        // Takes the key away for this test; it is put back at the end for the tests that follow.
        testkey::uninstall();
        // The service would answer, so a count of 0 below means that the client did not send.
        f.service.onPrefix("POST", QStringLiteral("/"), [](const FakeRequest &) { return FakeResponse::envelope(0); });
        const Outcome outcome = outcomeOf(f.client.post(QStringLiteral("/user/payPassword"),
                                                        QJsonObject{{QStringLiteral("payPassword"), "123456"}}));
        // Any failure text will do; what matters is that the call fails rather than going out
        // unencrypted.
        QVERIFY(std::holds_alternative<QString>(outcome));
        // Without a path this counts all requests, so a plaintext one to another path would show
        // as well.
        QCOMPARE(f.service.requestCount(), 0);
        testkey::install();
    }

    void longRequests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isLong");
        QTest::newRow("sync") << "/home/sync" << true;
        // The word stands in the middle of the path, after /contacts/, and still counts.
        QTest::newRow("bootstrap anywhere") << "/contacts/bootstrapAll" << true;
        // The group id at the end plays no part in the match.
        QTest::newRow("members") << "/group/members/5" << true;
        QTest::newRow("friend changes") << "/friend/changes" << true;
        QTest::newRow("ordinary") << "/user/self" << false;
    }
    void longRequests()
    {
        QFETCH(QString, path);
        QFETCH(bool, isLong);
        // Called on the class itself, so no fixture is needed.
        QCOMPARE(ApiClient::isLongRequest(path), isLong);
    }

    // A slow answer on a long path outlives the short default time-out.
    void longRequestOutlivesDefaultTimeout()
    {
        // The answers take 700 ms against a default limit of 300 ms.
        RestFixture f(std::chrono::milliseconds{300});
        f.service.on("GET", QStringLiteral("/home/sync"),
                     [](const FakeRequest &) { return FakeResponse::envelope(0, 5).withDelay(700); });
        f.service.on("GET", QStringLiteral("/user/self"),
                     [](const FakeRequest &) { return FakeResponse::envelope(0, 5).withDelay(700); });
        QCOMPARE(outcomeOf(f.client.get(QStringLiteral("/home/sync"))), Outcome(QJsonValue(5)));
        // The same delay on an ordinary path does time out. This shows the 300 ms limit is in
        // force, without which the check above would prove nothing.
        QCOMPARE(outcomeOf(f.client.get(QStringLiteral("/user/self"))),
                 Outcome(QString::fromUtf8(EnvelopeInterceptor::kTimeout)));
    }

    // The transport goes (the program closing, the service address changing) while a request waits for its
    // answer: the request ends as cancelled instead of reading the reply its network manager took along.
    void transportGoneWhileWaiting()
    {
        // No ApiClient here, so the transport's own error reaches the test instead of an
        // ApiException.
        FakeService service;
        service.on("GET", QStringLiteral("/slow"),
                   [](const FakeRequest &) { return FakeResponse::envelope(0, 5).withDelay(5000); });
        // Held by pointer so that it can be destroyed in the middle of the test.
        auto transport = std::make_unique<HttpTransport>(HttpTransportConfig{service.httpUrl().toString()});
        HttpRequestOptions options;
        options.path = QStringLiteral("/slow");
        // The task is kept and not waited for, since the transport has to go while it is pending.
        QCoro::Task<HttpResponse> task = transport->send(options);
        // Turns the event loop until the service has the request. Dropping the transport earlier
        // would test a request that was never sent; the 5000 ms delay leaves time to do it before
        // the answer.
        QVERIFY(testing::turnUntil([&] { return service.requestCount(QStringLiteral("/slow")) == 1; },
                                   std::chrono::seconds(5)));
        transport.reset();
        try {
            (void)testing::waitFor(std::move(task));
            // Reached only if the wait returns normally, which would mean an answer came after the
            // transport had gone.
            QFAIL("the request ended with an answer");
        } catch (const HttpTransportError &e) {
            QCOMPARE(e.kind(), HttpTransportError::Kind::cancel);
        }
    }

    void httpStatus401IsAnOrdinaryFailure()
    {
        RestFixture f;
        // With a refresh token at hand, a refresh would be possible; the last check shows that
        // none was tried.
        f.storeTokens(QStringLiteral("acc"), QStringLiteral("ref"));
        f.service.on("GET", QStringLiteral("/x"), [](const FakeRequest &) { return FakeResponse::empty(401); });
        // The HTTP status 401 gets the transport's general text, like 404 above, and not the
        // sign-in message of envelope code 400.
        QCOMPARE(outcomeOf(f.client.get(QStringLiteral("/x"))), Outcome(QStringLiteral("服务器响应异常 (HTTP 401)")));
        QCOMPARE(f.service.requestCount(QStringLiteral("/refreshToken")), 0);
    }
};

// Supplies main() and runs the slots in the order they are declared; the moc include is needed
// because the class is defined in this .cpp.
QTEST_MAIN(TestApiClient)
#include "test_api_client.moc"
