/*
 * Runs the API client and the token refresher against a scripted fake service, then checks the
 * requests it recorded and the credentials left in the store. Each test builds its own
 * RestFixture, seeds tokens, registers answers by method and path, and blocks on a coroutine with
 * waitFor. Some tests go in through f.client.get, where a 401 envelope leads to a refresh and a
 * replay of the request. Others call refreshToken directly, so that its result, its callbacks and
 * the cleanup after a failure can be seen alone.
 */
#include "core/network/api_exception.h"
#include "core/network/envelope_interceptor.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Malformed text or a root that is not an object gives an empty object and no error, so a typo in
// a literal shows up only as missing fields.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Answers with 401 in the envelope until the request carries the token "fresh".
FakeResponse expiringUntilFresh(const FakeRequest &request)
{
    // The answer depends on the token and not on a call count, so the order in which concurrent
    // requests arrive does not matter.
    if (request.header("accesstoken") != "fresh")
        return FakeResponse::envelope(401);
    // Echoing the path lets a test prove that each caller got the answer to its own request.
    return FakeResponse::envelope(0, QString::fromUtf8(request.path.toUtf8()));
}

// The path is taken by value because the coroutine frame must own it across the suspension; the
// client is only referenced and has to outlive the task.
QCoro::Task<QString> fetchText(ApiClient &client, QString path)
{
    const QJsonValue v = co_await client.get(path);
    co_return v.toString();
}

} // namespace

class TestTokenRefresh final : public QObject {
    Q_OBJECT

private slots:
    void concurrentExpiriesShareOneRefresh()
    {
        RestFixture f;
        f.storeTokens(QStringLiteral("stale"), QStringLiteral("r0"));
        f.service.onPrefix("GET", QStringLiteral("/item/"), expiringUntilFresh);
        // The delay holds the refresh open, so that the other expired requests meet it while it is
        // still running and join it.
        f.service.on("PUT", QStringLiteral("/refreshToken"), [](const FakeRequest &) {
            return FakeResponse::json(obj(R"({"code":0,"data":{"accessToken":"fresh","refreshToken":"r1"}})"))
                .withDelay(150);
        });
        QStringList refreshed;
        f.refresher.onTokenRefreshed = [&refreshed](const QString &token) { refreshed << token; };

        // A QCoro task starts running when it is created, so all three requests are under way
        // before the first wait.
        auto a = fetchText(f.client, QStringLiteral("/item/a"));
        auto b = fetchText(f.client, QStringLiteral("/item/b"));
        auto c = fetchText(f.client, QStringLiteral("/item/c"));
        QCOMPARE(testing::waitFor(std::move(a)), QStringLiteral("/item/a"));
        QCOMPARE(testing::waitFor(std::move(b)), QStringLiteral("/item/b"));
        QCOMPARE(testing::waitFor(std::move(c)), QStringLiteral("/item/c"));

        QCOMPARE(f.service.requestCount(QStringLiteral("/refreshToken")), 1);
        // Three first attempts answered with 401, one refresh and three replays make 7.
        QCOMPARE(f.service.requestCount(), 7);
        // The refresh token travels in a header, without the old access token and without a body.
        const FakeRequest put = f.service.requestsTo(QStringLiteral("/refreshToken")).first();
        QCOMPARE(put.header("refreshtoken"), QByteArray("r0"));
        QVERIFY(!put.hasHeader("accesstoken"));
        QVERIFY(put.body.isEmpty());
        QCOMPARE(f.store.values().value(QStringLiteral("auth_token")), QStringLiteral("fresh"));
        QCOMPARE(f.store.values().value(QStringLiteral("refresh_token")), QStringLiteral("r1"));
        // One refresh means one notification, even though three requests were waiting for it.
        QCOMPARE(refreshed, QStringList{"fresh"});
    }

    void answerShapes_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("access"); // empty: the refresh fails
        QTest::newRow("wrapped in data")
            << FakeResponse::json(obj(R"({"data":{"accessToken":"a1","refreshToken":"r1"}})")) << "a1";
        QTest::newRow("flat") << FakeResponse::json(obj(R"({"accessToken":"a1","refreshToken":"r1"})")) << "a1";
        // A code of 500 in the body does not matter as long as both tokens can be read.
        QTest::newRow("envelope code is not consulted")
            << FakeResponse::json(obj(R"({"code":500,"accessToken":"a1","refreshToken":"r1"})")) << "a1";
        QTest::newRow("numbers kept as text")
            << FakeResponse::json(obj(R"({"data":{"accessToken":123,"refreshToken":456}})")) << "123";
        // A null "data" counts as no wrapper, so the tokens are taken from the top level.
        QTest::newRow("null data reads the object")
            << FakeResponse::json(obj(R"({"data":null,"accessToken":"a1","refreshToken":"r1"})")) << "a1";
        QTest::newRow("data as a list") << FakeResponse::json(QJsonObject{{"data", QJsonArray{1}}}) << "";
        QTest::newRow("missing refresh token") << FakeResponse::json(obj(R"({"accessToken":"a1"})")) << "";
        QTest::newRow("empty access token")
            << FakeResponse::json(obj(R"({"accessToken":"","refreshToken":"r"})")) << "";
        // The body is the same as in the "flat" row; the status 201 alone makes the refresh fail.
        QTest::newRow("other 2xx") << FakeResponse::json(obj(R"({"accessToken":"a1","refreshToken":"r1"})"), 201)
                                   << "";
        QTest::newRow("HTTP 401") << FakeResponse::empty(401) << "";
        QTest::newRow("not json") << FakeResponse::text("oops") << "";
        QTest::newRow("dropped") << FakeResponse::drop() << "";
    }
    void answerShapes()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, access);
        RestFixture f;
        f.storeTokens(QStringLiteral("old"), QStringLiteral("r0"));
        // Two more entries show how far the cleanup goes: active_user_id must go on failure, while
        // guest_uid must stay.
        f.store.setValue(QStringLiteral("active_user_id"), QStringLiteral("42"));
        f.store.setValue(QStringLiteral("guest_uid"), QStringLiteral("device"));
        f.service.on("PUT", QStringLiteral("/refreshToken"), [answer](const FakeRequest &) { return answer; });
        int failures = 0;
        f.refresher.onRefreshFailed = [&failures]() { ++failures; };

        const auto token = testing::waitFor(f.refresher.refreshToken());
        // The rows for success and failure share this body; a row with an expected token ends in
        // this branch, and the rest fall through to the sign-out checks.
        if (!access.isEmpty()) {
            QCOMPARE(token, std::optional<QString>(access));
            QCOMPARE(f.store.values().value(QStringLiteral("auth_token")), access);
            QCOMPARE(failures, 0);
            return;
        }
        QCOMPARE(token, std::nullopt);
        // The failure handling runs on after the caller has its answer.
        QTRY_COMPARE(failures, 1);
        QVERIFY(!f.store.values().contains(QStringLiteral("auth_token")));
        QVERIFY(!f.store.values().contains(QStringLiteral("refresh_token")));
        QVERIFY(!f.store.values().contains(QStringLiteral("active_user_id")));
        QVERIFY(f.store.values().contains(QStringLiteral("guest_uid")));
        QCOMPARE(RestFixture::toastText(), QString::fromUtf8(TokenRefreshManager::kRefreshRejected));
        // Comparing the whole list also proves that the login page was opened exactly once.
        QCOMPARE(f.locations, QStringList{"/login"});
    }

    void noRefreshTokenSendsNothing()
    {
        RestFixture f;
        f.store.setValue(QStringLiteral("auth_token"), QStringLiteral("old"));
        f.store.setValue(QStringLiteral("refresh_token"), QString());
        QCOMPARE(testing::waitFor(f.refresher.refreshToken()), std::nullopt);
        // The toast has its own text here, different from the one for a refresh the server turned
        // down, and may appear after the caller has its answer.
        QTRY_COMPARE(RestFixture::toastText(), QString::fromUtf8(TokenRefreshManager::kNoRefreshToken));
        QCOMPARE(f.service.requestCount(), 0);
        QVERIFY(!f.store.values().contains(QStringLiteral("auth_token")));
    }

    // Waiters of a failed refresh hear of it only once the credentials are gone.
    void waitersOfFailedRefreshGetNothingAfterDeletion()
    {
        RestFixture f;
        f.storeTokens(QStringLiteral("old"), QStringLiteral("r0"));
        f.service.on("PUT", QStringLiteral("/refreshToken"),
                     [](const FakeRequest &) { return FakeResponse::empty(500).withDelay(100); });
        auto first = f.refresher.refreshToken();
        bool credentialsGoneWhenAnswered = false;
        // The task outlives this temporary lambda, so everything it needs comes in as parameters,
        // which the coroutine frame keeps. Captures would die with the lambda at the end of the
        // statement and dangle after the first suspension.
        auto waiter = [](TokenRefreshManager &m, MemorySecureStore &store, bool &gone) -> QCoro::Task<std::optional<QString>> {
            auto token = co_await m.refreshToken();
            // The store is read straight after resuming, so the flag records its state at the
            // moment the waiter was answered.
            gone = !store.values().contains(QStringLiteral("auth_token"));
            co_return token;
        }(f.refresher, f.store, credentialsGoneWhenAnswered);
        QCOMPARE(testing::waitFor(std::move(first)), std::nullopt);
        QCOMPARE(testing::waitFor(std::move(waiter)), std::nullopt);
        QVERIFY(credentialsGoneWhenAnswered);
        // A single request proves that the second call joined the first one's refresh and did not
        // start its own.
        QCOMPARE(f.service.requestCount(QStringLiteral("/refreshToken")), 1);
    }

    void withoutScreenNoToastButStillSignsOut()
    {
        RestFixture f;
        // With the navigator key detached there is nowhere to show a toast or change the page, but
        // the tokens must still be deleted and the callback must still fire.
        ToastUtil::navigatorKey().detach();
        f.storeTokens(QStringLiteral("old"), QStringLiteral("r0"));
        f.service.on("PUT", QStringLiteral("/refreshToken"), [](const FakeRequest &) { return FakeResponse::empty(401); });
        int failures = 0;
        f.refresher.onRefreshFailed = [&failures]() { ++failures; };
        QCOMPARE(testing::waitFor(f.refresher.refreshToken()), std::nullopt);
        QTRY_COMPARE(failures, 1);
        QVERIFY(!f.store.values().contains(QStringLiteral("auth_token")));
        QCOMPARE(RestFixture::toastText(), QString());
        QVERIFY(f.locations.isEmpty());
    }

    // The service rejects every token: a0 expires and is refreshed to a1, a1 expires and is
    // refreshed to a2, and the expiry of a2 ends the attempts. That makes three GETs and two
    // refreshes.
    void threeExpiriesEndWithTheTransportFailure()
    {
        RestFixture f;
        f.storeTokens(QStringLiteral("a0"), QStringLiteral("r0"));
        f.service.on("GET", QStringLiteral("/x"), [](const FakeRequest &) { return FakeResponse::envelope(401); });
        // Numbering the tokens makes each refresh distinct, so the header of the third GET shows
        // which refresh it used.
        int n = 0;
        f.service.on("PUT", QStringLiteral("/refreshToken"), [&n](const FakeRequest &) {
            ++n;
            return FakeResponse::json(QJsonObject{{"accessToken", QStringLiteral("a%1").arg(n)},
                                                  {"refreshToken", QStringLiteral("r%1").arg(n)}});
        });
        try {
            testing::waitFor(f.client.get(QStringLiteral("/x")));
            // QFAIL leaves the slot, so the counts further down are checked only after the
            // expected exception was caught.
            QFAIL("expected a failure");
        } catch (const ApiException &) {
            QFAIL("the third expiry is not turned into an ApiException");
        } catch (const HttpTransportError &e) {
            QCOMPARE(e.message(), QString::fromUtf8(EnvelopeInterceptor::kTokenExpired));
            QCOMPARE(e.statusCode(), 401);
        }
        QCOMPARE(f.service.requestCount(QStringLiteral("/x")), 3);
        QCOMPARE(f.service.requestCount(QStringLiteral("/refreshToken")), 2);
        QCOMPARE(f.service.requestsTo(QStringLiteral("/x")).at(2).header("accesstoken"), QByteArray("a2"));
        QCOMPARE(RestFixture::toastText(), QString());
    }

    // When the refresh itself fails, the caller gets an ApiException, unlike after repeated
    // expiries, and the request is not sent again.
    void failedRefreshFailsTheRequest()
    {
        RestFixture f;
        f.storeTokens(QStringLiteral("a0"), QStringLiteral("r0"));
        f.service.on("GET", QStringLiteral("/x"), [](const FakeRequest &) { return FakeResponse::envelope(401); });
        f.service.on("PUT", QStringLiteral("/refreshToken"), [](const FakeRequest &) { return FakeResponse::empty(403); });
        try {
            testing::waitFor(f.client.get(QStringLiteral("/x")));
            QFAIL("expected a failure");
        } catch (const ApiException &e) {
            QCOMPARE(e.message(), QString::fromUtf8(EnvelopeInterceptor::kTokenExpired));
        }
        QCOMPARE(f.service.requestCount(QStringLiteral("/x")), 1);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included here,
// after the declaration.
QTEST_MAIN(TestTokenRefresh)
#include "test_token_refresh.moc"
