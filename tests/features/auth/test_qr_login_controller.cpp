/*
 * Drives the QR sign-in controller against a scripted service and checks its state, its requests
 * and the messages it shows. QrFixture answers the generate and status routes, and a test queues
 * status replies before moving the manual clock, since it is the clock that makes the controller
 * poll. Requests and answers pass through the event loop, so tests wait for a request to be
 * counted and then drain the fixture before they look at the result. Exchange replies are
 * registered by the tests that need the outcome of a sign-in; the others just count the calls.
 */
#include "core/common/provider_container.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/auth/providers/qr_login_controller.h"
#include "support/session_fixture.h"
#include "support/manual_clock.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kImage = QStringLiteral("UE5HREFUQQ=="); // "PNGDATA"

// The poll token is derived from the code, so "q1" comes with "poll-q1" and a test can tell which
// code a request belongs to. Passing QJsonValue::Undefined leaves the image key out altogether.
FakeResponse codeReply(const QString &code, const QJsonValue &image = kImage)
{
    QJsonObject data;
    data.insert(QStringLiteral("qrCode"), code);
    data.insert(QStringLiteral("pollToken"), QStringLiteral("poll-") + code);
    if (!image.isUndefined())
        data.insert(QStringLiteral("qrImage"), image);
    return FakeResponse::envelope(200, data);
}

// An empty authCode leaves the key out, which is how a confirmation without a code is made.
FakeResponse statusReply(const QString &status, const QString &authCode = {})
{
    QJsonObject data;
    data.insert(QStringLiteral("status"), status);
    if (!authCode.isEmpty())
        data.insert(QStringLiteral("authCode"), authCode);
    return FakeResponse::envelope(200, data);
}

} // namespace

// The desktop card's QR sign-in without its widgets: a rest fixture, a
// container, a hand-driven clock and the controller on the fixture's window.
class QrFixture {
public:
    // The handlers capture this fixture and read its counters and delays at the time of each
    // request, so a test may change them midway. Declare the RestFixture first, so that it
    // outlives this object. Members are built in declaration order, which means the clock exists
    // before the controller is constructed.
    explicit QrFixture(RestFixture &rest, ProviderContainer &container)
        : rest(rest)
        , controller(new QrLoginController(&rest.window, container))
    {
        // Codes are numbered from 1, so the first request yields "q1" and a refresh "q2".
        rest.service.on("POST", QStringLiteral("/qrLogin/generate"), [this](const FakeRequest &) {
            return codeReply(QStringLiteral("q%1").arg(++generated)).withDelay(generateDelayMs);
        });
        // The path ends in the code, hence the prefix match. Once the queue is empty, polls get a
        // successful reply without data, so a test need only script the answers it cares about.
        rest.service.onPrefix("GET", QStringLiteral("/qrLogin/status/"), [this](const FakeRequest &) {
            const FakeResponse reply = statuses.isEmpty() ? FakeResponse::envelope(200) : statuses.takeFirst();
            return reply.withDelay(statusDelayMs);
        });
    }
    // The QPointer becomes null if the controller has already been destroyed, which makes this
    // delete harmless then. Otherwise the controller goes while the clock member is still alive.
    ~QrFixture() { delete controller.data(); }

    // Starts a code and waits until it is shown.
    void start()
    {
        // Loading has to be set before this call returns, or the wait below would pass at once;
        // generation() checks exactly that.
        controller->_fetchQrCode();
        QTRY_VERIFY(!controller->isLoading());
    }
    // One poll interval, then until its answer has been handled.
    void pollOnce()
    {
        // Counted before the clock moves, because the request may go out during the advance. The
        // count covers every route, so no other request should be pending when this is called.
        const int before = rest.service.requestCount();
        clock.advance(2s);
        QTRY_VERIFY(rest.service.requestCount() > before);
        rest.drain();
    }
    [[nodiscard]] int statusRequests() const
    {
        int n = 0;
        for (const FakeRequest &r : rest.service.requests())
            n += r.path.startsWith(QLatin1String("/qrLogin/status/")) ? 1 : 0;
        return n;
    }
    [[nodiscard]] int exchanges() const { return rest.service.requestCount(QStringLiteral("/qrLogin/exchange")); }

    RestFixture &rest;
    ManualClock clock;
    QPointer<QrLoginController> controller;
    // Consumed from the front, one reply for each status request.
    QList<FakeResponse> statuses;
    int generated = 0;
    int generateDelayMs = 0;
    int statusDelayMs = 0;
};

class TestQrLoginController final : public QObject {
    Q_OBJECT

private slots:
    // Covers what a generate reply can lead to: a running code, a failure with a toast, or an
    // endless spinner.
    void generation_data()
    {
        QTest::addColumn<FakeResponse>("reply");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("timers");
        QTest::addColumn<QByteArray>("image"); // checked when timers run
        QTest::addColumn<QString>("toast");
        QTest::newRow("bare Base64") << codeReply("q1") << "WAITING" << false << true << QByteArray("PNGDATA")
                                     << QString();
        QTest::newRow("data URL") << codeReply("q1", QStringLiteral("data:image/png;base64,") + kImage) << "WAITING"
                                  << false << true << QByteArray("PNGDATA") << QString();
        // A code without a picture still counts as shown: the timers run and the image is set but
        // empty.
        QTest::newRow("no image") << codeReply("q1", QJsonValue::Undefined) << "WAITING" << false << true
                                  << QByteArray() << QString();
        // An undecodable picture fails the whole generation, just as a service error does,
        // although the reply carries a valid code.
        QTest::newRow("image is not Base64") << codeReply("q1", QStringLiteral("no*base64!")) << "EXPIRED" << false
                                             << false << QByteArray() << QStringLiteral("获取二维码失败，请重试");
        QTest::newRow("service error") << FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("繁忙"))
                                       << "EXPIRED" << false << false << QByteArray()
                                       << QStringLiteral("获取二维码失败，请重试");
        // Success without data is neither a code nor a failure, so loading stays true and no timer
        // starts.
        QTest::newRow("nothing: spinner stays") << FakeResponse::envelope(200) << "WAITING" << true << false
                                                << QByteArray() << QString();
    }
    void generation()
    {
        QFETCH(FakeResponse, reply);
        QFETCH(QString, status);
        QFETCH(bool, loading);
        QFETCH(bool, timers);
        QFETCH(QByteArray, image);
        QFETCH(QString, toast);
        RestFixture rest;
        ProviderContainer container;
        QrFixture f(rest, container);
        // Registered after the fixture's own handler for the same route, so that this row's reply
        // is the one served.
        rest.service.on("POST", QStringLiteral("/qrLogin/generate"), [reply](const FakeRequest &) { return reply; });

        f.controller->_fetchQrCode();
        QVERIFY(f.controller->isLoading());
        QTRY_COMPARE(rest.service.requestCount(QStringLiteral("/qrLogin/generate")), 1);
        rest.drain();
        QCOMPARE(f.controller->status(), status);
        QCOMPARE(f.controller->isLoading(), loading);
        QCOMPARE(f.controller->timersRunning(), timers);
        if (timers) {
            QCOMPARE(f.controller->qrCode(), std::optional<QString>(QStringLiteral("q1")));
            QCOMPARE(f.controller->pollToken(), std::optional<QString>(QStringLiteral("poll-q1")));
            // The fallback "unset" separates an image that was never set from one set to empty
            // bytes; the "no image" row requires the latter.
            QCOMPARE(f.controller->qrImage().value_or("unset"), image);
            QCOMPARE(f.controller->secondsLeft(), 300);
            QVERIFY(f.controller->showsCountdown());
        }
        // An empty toast column means the toast is not checked for that row.
        if (!toast.isEmpty())
            QCOMPARE(RestFixture::toastText(), toast);
    }

    void codeExpiresAfterItsLife()
    {
        RestFixture rest;
        ProviderContainer container;
        QrFixture f(rest, container);
        f.start();
        // 300 - 271 leaves 29 seconds.
        f.clock.advance(271s);
        QCOMPARE(f.controller->secondsLeft(), 29);
        f.clock.advance(29s);
        QCOMPARE(f.controller->secondsLeft(), 0);
        // Reaching 0 is not yet expiry. The code still counts as waiting at 300 seconds and
        // expires on the next tick, at 301.
        QCOMPARE(f.controller->status(), QStringLiteral("WAITING"));
        QVERIFY(f.controller->timersRunning());
        f.clock.advance(1s);
        QCOMPARE(f.controller->status(), QStringLiteral("EXPIRED"));
        QVERIFY(!f.controller->timersRunning());
        // Lets polls sent during the long advances finish before the fixture their handlers point
        // to is destroyed.
        rest.drain();
    }

    void statusReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("polling");
        QTest::addColumn<bool>("countdown");
        // Polling and countdown are separate: after a scan the timers keep running while the
        // countdown is hidden.
        QTest::newRow("scanned") << "SCANNED" << true << false;
        QTest::newRow("expired by the service") << "EXPIRED" << false << false;
        // A status the controller doesn't know is stored as it came and doesn't stop polling,
        // though it hides the countdown.
        QTest::newRow("unknown status keeps polling") << "PENDING_X" << true << false;
        QTest::newRow("waiting again") << "WAITING" << true << true;
    }
    void statusReplies()
    {
        QFETCH(QString, reply);
        QFETCH(bool, polling);
        QFETCH(bool, countdown);
        RestFixture rest;
        ProviderContainer container;
        QrFixture f(rest, container);
        f.start();
        QSignalSpy changed(f.controller.data(), &QrLoginController::changed);
        f.statuses << statusReply(reply);
        f.clock.advance(2s);
        // Must come after the advance and before the answer is handled, so that only the signal
        // caused by the status itself is counted below.
        changed.clear(); // the countdown's two ticks
        QTRY_COMPARE(f.statusRequests(), 1);
        rest.drain();
        QCOMPARE(f.controller->status(), reply);
        QCOMPARE(f.controller->timersRunning(), polling);
        QCOMPARE(f.controller->showsCountdown(), countdown);
        // The picture is kept in every state, even once the code has expired.
        QCOMPARE(f.controller->qrImage().value_or(QByteArray()), QByteArray("PNGDATA"));
        // One redraw per change; a repeated status causes none.
        QCOMPARE(changed.count(), reply == QLatin1String("WAITING") ? 0 : 1);
        // timersRunning() alone wouldn't prove that polling goes on, so a second request is
        // awaited. The queue is empty by then and the reply has no data.
        if (polling) {
            f.pollOnce();
            QCOMPARE(f.statusRequests(), 2);
        }
        QCOMPARE(f.exchanges(), 0);
    }

    void confirmationSignsIn()
    {
        SessionFixture s;
        s.rest.service.on("GET", QStringLiteral("/user/self"), [](const FakeRequest &) {
            QJsonObject me;
            me.insert(QStringLiteral("id"), 5);
            me.insert(QStringLiteral("nickName"), QStringLiteral("小明"));
            return FakeResponse::envelope(200, me);
        });
        s.rest.service.on("POST", QStringLiteral("/qrLogin/exchange"), [](const FakeRequest &) {
            QJsonObject result;
            result.insert(QStringLiteral("accessToken"), QStringLiteral("tok-qr"));
            result.insert(QStringLiteral("refreshToken"), QStringLiteral("ref-qr"));
            return FakeResponse::envelope(200, result);
        });
        ProviderContainer &c = s.makeContainer();
        // Waits until the session has settled on having no token, so the token seen later can only
        // come from the exchange.
        QTRY_COMPARE(currentUserProvider(c).ref().authTokenProvider.value(), std::optional<QString>());
        QrFixture f(s.rest, c);
        QSignalSpy signedIn(f.controller.data(), &QrLoginController::signedIn);
        f.start();

        // The second CONFIRMED is a trap: a poll sent after the first one would pick it up and
        // could start another exchange.
        f.statuses << statusReply("WAITING") << statusReply("SCANNED")
                   << statusReply("CONFIRMED", QStringLiteral("auth-1")) << statusReply("CONFIRMED", "auth-1");
        f.pollOnce();
        QCOMPARE(f.controller->status(), QStringLiteral("WAITING"));
        f.pollOnce();
        QCOMPARE(f.controller->status(), QStringLiteral("SCANNED"));
        // Two polls of 2 seconds each: 300 - 4 = 296, even though the scanned state hides the
        // countdown.
        QCOMPARE(f.controller->secondsLeft(), 296); // the countdown runs on underneath
        f.pollOnce();
        QCOMPARE(f.controller->status(), QStringLiteral("CONFIRMED"));
        QVERIFY(!f.controller->timersRunning());

        QTRY_COMPARE(c.authTokenProvider.value(), std::optional<QString>(QStringLiteral("tok-qr")));
        QTRY_COMPARE(signedIn.count(), 1);
        QCOMPARE(RestFixture::toastText(), QStringLiteral("登录成功！"));
        QCOMPARE(s.rest.locations.value(s.rest.locations.size() - 1), QStringLiteral("/"));
        const QList<FakeRequest> exchanges = s.rest.service.requestsTo(QStringLiteral("/qrLogin/exchange"));
        QCOMPARE(exchanges.size(), 1);
        QJsonObject expected;
        expected.insert(QStringLiteral("qrCode"), QStringLiteral("q1"));
        expected.insert(QStringLiteral("pollToken"), QStringLiteral("poll-q1"));
        expected.insert(QStringLiteral("authCode"), QStringLiteral("auth-1"));
        // Whole objects are compared, so an extra field in the exchange body fails as well as a
        // missing one.
        QCOMPARE(exchanges.first().json().toObject(), expected);

        // Ten seconds would hold five more polls, yet the totals must stay at three status
        // requests and one exchange.
        f.clock.advance(10s);
        s.rest.drain();
        QCOMPARE(f.statusRequests(), 3);
        QCOMPARE(f.exchanges(), 1);
    }

    void confirmationWithoutAuthCode()
    {
        RestFixture rest;
        ProviderContainer container;
        QrFixture f(rest, container);
        f.start();
        // Without an auth code there is nothing to exchange: the controller stops its timers and
        // asks for a new scan.
        f.statuses << statusReply("CONFIRMED");
        f.pollOnce();
        QCOMPARE(RestFixture::toastText(), QStringLiteral("登录授权码校验失败，请重新扫码"));
        QVERIFY(!f.controller->timersRunning());
        QVERIFY(!f.controller->showsCountdown());
        QCOMPARE(f.exchanges(), 0);
    }

    void riskCheckOpensVerificationWithoutCredentials()
    {
        RestFixture rest;
        ProviderContainer container;
        QrFixture f(rest, container);
        // The exchange succeeds but returns a risk session in place of tokens, so the user must be
        // sent to verification and not signed in.
        rest.service.on("POST", QStringLiteral("/qrLogin/exchange"), [](const FakeRequest &) {
            QJsonObject result;
            result.insert(QStringLiteral("riskSessionId"), QStringLiteral("risk-7"));
            return FakeResponse::envelope(200, result);
        });
        QString pushed;
        QJsonObject extra;
        CurrentUserNotifier::screens().pushWithExtra = [&](QWidget *, QString location, QJsonObject e) {
            pushed = location;
            extra = e;
        };
        QSignalSpy signedIn(f.controller.data(), &QrLoginController::signedIn);
        f.start();
        f.statuses << statusReply("CONFIRMED", QStringLiteral("auth-1"));
        f.pollOnce();
        QTRY_COMPARE(pushed, QStringLiteral("/risk_verification"));
        // The hook is reached through a static accessor and refers to this test's local variables,
        // so it is cleared before they go out of scope.
        CurrentUserNotifier::screens().pushWithExtra = {};
        // A missing key also reads as an empty string, so this accepts a blank credential or none.
        QCOMPARE(extra.value(QStringLiteral("userName")).toString(), QString());
        QCOMPARE(extra.value(QStringLiteral("password")).toString(), QString());
        QCOMPARE(extra.value(QStringLiteral("riskData")).toObject().value(QStringLiteral("riskSessionId")).toString(),
                 QStringLiteral("risk-7"));
        QCOMPARE(signedIn.count(), 0);
        QVERIFY(RestFixture::toastText() != QStringLiteral("登录成功！"));
        QVERIFY(!rest.locations.contains(QStringLiteral("/")));
    }

    // A status answer that arrives after its code was replaced or polling
    // stopped belongs to nothing on screen: it is dropped, never exchanged.
    void lateStatusReplyIsIgnored_data()
    {
        QTest::addColumn<bool>("refresh");
        QTest::newRow("code refreshed") << true;
        QTest::newRow("left QR mode") << false;
    }
    void lateStatusReplyIsIgnored()
    {
        QFETCH(bool, refresh);
        RestFixture rest;
        ProviderContainer container;
        QrFixture f(rest, container);
        f.start();
        // Holds the answer back for 300 ms, which leaves room to replace the code or leave while
        // the request is out.
        f.statusDelayMs = 300;
        f.statuses << statusReply("CONFIRMED", QStringLiteral("auth-1"));
        f.clock.advance(2s);
        QTRY_COMPARE(f.statusRequests(), 1);
        if (refresh) {
            f.controller->_fetchQrCode();
            QTRY_COMPARE(f.controller->qrCode(), std::optional<QString>(QStringLiteral("q2")));
        } else {
            f.controller->leaveQrMode();
        }
        f.clock.advance(300ms); // the old code's answer comes in late
        rest.drain();
        // Had the late CONFIRMED been accepted, the status would have changed and an exchange
        // would have followed.
        QCOMPARE(f.controller->status(), QStringLiteral("WAITING"));
        QCOMPARE(f.exchanges(), 0);
        // Only a refresh leaves timers running, and those belong to the new code.
        QCOMPARE(f.controller->timersRunning(), refresh);
        if (refresh) {
            // The new code is polled in its own right.
            f.statusDelayMs = 0;
            f.pollOnce();
            // rawPath is used because the query matters here: both the code and its poll token
            // must be the new pair.
            QVERIFY(rest.service.requests().last().rawPath.startsWith("/qrLogin/status/q2?pollToken=poll-q2"));
        }
    }

    // Ticks that come while an answer is still out do not ask again, so one
    // confirmation can only be exchanged once.
    void slowAnswerIsNotAskedTwice()
    {
        RestFixture rest;
        ProviderContainer container;
        QrFixture f(rest, container);
        f.start();
        f.statusDelayMs = 300;
        // The second reply would be served only if the controller asked again.
        f.statuses << statusReply("CONFIRMED", QStringLiteral("auth-1"))
                   << statusReply("CONFIRMED", QStringLiteral("auth-1"));
        f.clock.advance(2s);
        QTRY_COMPARE(f.statusRequests(), 1);
        // Covers the 300 ms delay and two further poll intervals in one step; the status count
        // must still be 1.
        f.clock.advance(4s);
        QTRY_COMPARE(f.exchanges(), 1);
        rest.drain();
        QCOMPARE(f.statusRequests(), 1);
        QCOMPARE(f.controller->status(), QStringLiteral("CONFIRMED"));
    }

    void pollFailureIsLoggedWithoutTheAddress()
    {
        RestFixture rest;
        ProviderContainer container;
        QrFixture f(rest, container);
        f.start();
        // Created after start(), so it captures the polling phase and not the generation.
        LogCapture log;
        f.statuses << FakeResponse::empty(503) << statusReply("SCANNED");
        f.pollOnce();
        QCOMPARE(log.count(QStringLiteral("Error checking QR code status: 服务器正在维护中，请稍后再试")), 1);
        // The poll token is part of what the exchange sends, so it must not appear in any log
        // line. The request path is barred only from the error line.
        for (const QString &line : log.lines()) {
            QVERIFY2(!line.contains(QLatin1String("poll-q1")), qPrintable(line));
            if (line.contains(QLatin1String("Error checking")))
                QVERIFY2(!line.contains(QLatin1String("/qrLogin/")), qPrintable(line));
        }
        // One failed poll doesn't end polling: the next interval fetches the queued SCANNED.
        f.pollOnce();
        QCOMPARE(f.controller->status(), QStringLiteral("SCANNED"));
    }

    void leavingDuringGenerationShowsNoCode()
    {
        RestFixture rest;
        ProviderContainer container;
        QrFixture f(rest, container);
        f.generateDelayMs = 200;
        f.controller->_fetchQrCode();
        f.controller->leaveQrMode();
        // Leaving doesn't withdraw the request. Waiting for it here ensures that it has used up
        // "q1", which is why the later code is "q2".
        QTRY_COMPARE(rest.service.requestCount(QStringLiteral("/qrLogin/generate")), 1);
        f.clock.advance(200ms); // the answer, after the card left
        rest.drain();
        QVERIFY(!f.controller->qrCode());
        QVERIFY(!f.controller->timersRunning());
        // Coming back shows a fresh code.
        f.generateDelayMs = 0;
        // start() never moves the clock, so the delay is removed first to let the answer through.
        f.start();
        QCOMPARE(f.controller->qrCode(), std::optional<QString>(QStringLiteral("q2")));
        QVERIFY(f.controller->timersRunning());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated moc source has to be included after
// its definition.
QTEST_MAIN(TestQrLoginController)
#include "test_qr_login_controller.moc"
