/*
 * Exercises the page that finishes a sign-in after the service has asked for a risk check, either
 * by SMS code or by approval on an older device. Tests feed the page route arguments as a sign-in
 * would, script the fake service's answers, and step a manual clock through the resend countdown
 * and the 2 s status polling. Both ways end in a second /login request, whose outcome decides
 * whether a session starts, another check is opened or the page stays. Navigation and the session
 * core's screens are replaced by recorders, which are set up for each row and cleared after it.
 */
#include "account_page_support.h"
#include "database/db_test_support.h"
#include "features/auth/pages/risk_verification_page.h"
#include "support/session_fixture.h"
#include "support/manual_clock.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Distinctive enough that finding it in a log line can only mean that the password was written
// there.
const QString kSecret = QStringLiteral("Risky-pw-77");
const QString kAccess = QStringLiteral("tok-risk-1");

// The optional flag invites the session core to offer trusting this device. smsSignIn sets it to
// prove that the page's own checkbox takes the place of that offer.
QJsonObject tokens(bool suggestTrust = false)
{
    QJsonObject t;
    t.insert(QStringLiteral("accessToken"), kAccess);
    t.insert(QStringLiteral("refreshToken"), QStringLiteral("tok-risk-r1"));
    if (suggestTrust)
        t.insert(QStringLiteral("deviceTrustSuggestion"), true);
    return t;
}

// What /login returns in place of tokens. The id ties later requests to one check, so a second
// check uses another id; the message is what the page shows when it cannot go on.
QJsonObject riskResult(const QString &id = QStringLiteral("risk-1"))
{
    QJsonObject r;
    r.insert(QStringLiteral("riskSessionId"), id);
    r.insert(QStringLiteral("message"), QStringLiteral("需要二次验证"));
    return r;
}

// Rebuilds the arguments the page is opened with. Without credentials the two keys are still there
// but empty, which is the case of a QR sign-in: the page then has no password to sign in with
// again.
QVariantMap routeArgs(const QJsonObject &riskData, bool withCredentials = true)
{
    QVariantMap a;
    a.insert(QStringLiteral("riskData"), riskData.toVariantMap());
    a.insert(QStringLiteral("userName"), withCredentials ? QStringLiteral("u5") : QString());
    a.insert(QStringLiteral("password"), withCredentials ? kSecret : QString());
    a.insert(QStringLiteral("deviceCode"), QStringLiteral("dev-1"));
    a.insert(QStringLiteral("deviceBrand"), QStringLiteral("Desk PC"));
    return a;
}

// An empty message is left out of the object, so the page has to fall back on its own wording for
// that status.
QJsonObject status(const QString &value, const QString &message = {})
{
    QJsonObject s;
    s.insert(QStringLiteral("status"), value);
    if (!message.isEmpty())
        s.insert(QStringLiteral("message"), message);
    return s;
}

// Gives the position of the first request with exactly this path, or -1 if there is none.
// Comparing two positions tells which request arrived first.
int indexOfPath(const QList<FakeRequest> &requests, const QString &path)
{
    for (int i = 0; i < requests.size(); ++i)
        if (requests[i].path == path)
            return i;
    return -1;
}

} // namespace

class TestRiskVerificationPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<SessionFixture> f;
    std::unique_ptr<ManualClock> clock;
    ProviderContainer *container = nullptr;
    NavRecorder nav;
    // Each entry is the extra data of one pushed screen, with the target stored beside it under
    // \"location\".
    QList<QJsonObject> pushed;
    // Counts the trust dialogs opened by the session core; the page's own checkbox does not touch
    // it.
    int trustDialogs = 0;

    // The page becomes a child of the fixture's window, which is how cleanup() finds it. The
    // window is shown as well, because isVisible() is false for any widget whose window is hidden.
    RiskVerificationPage *open(const QJsonObject &riskData, bool withCredentials = true)
    {
        f->rest.window.resize(420, 760);
        auto *page = new RiskVerificationPage(*container, routeArgs(riskData, withCredentials), nav.navigation(),
                                              &f->rest.window);
        page->resize(f->rest.window.size());
        f->rest.window.show();
        page->show();
        return page;
    }

    // Status answers in order; the last repeats.
    void serveStatuses(QList<QJsonObject> answers, int delayMs = 0)
    {
        // Held through a shared pointer because the handler's captures are const: it may not
        // shorten a list captured by value, but it may change the one behind the pointer.
        auto shared = std::make_shared<QList<QJsonObject>>(std::move(answers));
        f->rest.service.onPrefix("GET", QStringLiteral("/login/risk/status/"), [shared, delayMs](const FakeRequest &) {
            // Answers {A, B} are served as A, B, B and so on. The list needs at least one entry,
            // as first() requires a list that is not empty.
            const QJsonObject next = shared->size() > 1 ? shared->takeFirst() : shared->first();
            return FakeResponse::envelope(200, next).withDelay(delayMs);
        });
    }

    void serveOk(const QString &path)
    {
        f->rest.service.on("POST", path, [](const FakeRequest &) { return FakeResponse::envelope(200); });
    }

    void serveLogin(const QJsonObject &result)
    {
        f->rest.service.on("POST", QStringLiteral("/login"),
                           [result](const FakeRequest &) { return FakeResponse::envelope(200, result); });
    }

    // Sends the approval request and lets the service accept it.
    void startApproval(RiskVerificationPage *page)
    {
        // Expects the old-device method to be selected and the approval path to be served. A check
        // that fails in here marks the test as failed but returns only from this helper, not from
        // its caller.
        QTest::mouseClick(page->requestButton(), Qt::LeftButton);
        // Two separate states: waiting() begins with the click and locks the button, while
        // polling() begins only after the service has accepted the request. Clock steps before
        // that point would trigger no status request.
        QVERIFY(page->waiting());
        QCOMPARE(page->requestButton()->text(), QStringLiteral("正在等待旧设备确认..."));
        QVERIFY(!page->requestButton()->isEnabled());
        QTRY_VERIFY(page->polling());
        QCOMPARE(page->statusMessage(), QStringLiteral("请求已发送，请在旧设备上点击【确认】..."));
    }

private slots:
    void init()
    {
        OverlayLayer::setAnimationsEnabled(false);
        // Made before the fixture and destroyed after it, so the page's timers find the manual
        // clock during their whole life.
        clock = std::make_unique<ManualClock>();
        f = std::make_unique<SessionFixture>();
        container = &f->makeContainer();
        (void)currentUserProvider(*container);
        QTRY_COMPARE(container->authTokenProvider.value(), std::optional<QString>());
        nav = {};
        pushed.clear();
        trustDialogs = 0;
        // The hooks are shared by the whole process and capture this object; cleanup() clears them
        // so that none is called outside its own test.
        CurrentUserNotifier::screens().pushWithExtra = [this](QWidget *, QString location, QJsonObject extra) {
            extra.insert(QStringLiteral("location"), location);
            pushed << extra;
        };
        CurrentUserNotifier::screens().showDeviceTrust = [this](QWidget *, QString, QString) { ++trustDialogs; };
        f->rest.service.on("GET", QStringLiteral("/user/self"), [](const FakeRequest &) {
            QJsonObject p;
            p.insert(QStringLiteral("id"), 5);
            p.insert(QStringLiteral("nickName"), QStringLiteral("小明"));
            return FakeResponse::envelope(200, p);
        });
    }
    void cleanup()
    {
        f->rest.window.hide();
        // The pages go while the container they refer to still exists; resetting f first would
        // leave them with a dangling reference.
        qDeleteAll(f->rest.window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        CurrentUserNotifier::screens().pushWithExtra = {};
        CurrentUserNotifier::screens().showDeviceTrust = {};
        f.reset();
        clock.reset();
    }

    void methodFromVerifyMethods_data()
    {
        QTest::addColumn<QJsonValue>("methods");
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("switchShown");
        // Undefined stands for a missing key: the test then inserts nothing, and the page falls
        // back to SMS, method 0, without a switch.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 0 << false;
        // The text names a known method but is not in a list, so it is ignored just like a missing
        // key.
        QTest::newRow("not a list") << QJsonValue(QStringLiteral("OLD_DEVICE")) << 0 << false;
        QTest::newRow("old device only") << QJsonValue(QJsonArray{QStringLiteral("OLD_DEVICE")}) << 1 << false;
        // SMS is preselected although OLD_DEVICE comes first, so the order of the list does not
        // decide; the switch appears only when both methods are offered.
        QTest::newRow("both") << QJsonValue(QJsonArray{QStringLiteral("OLD_DEVICE"), QStringLiteral("SMS_CODE")}) << 0
                              << true;
        // An unknown name and a number in the list are skipped. Nothing usable remains, so SMS is
        // the fallback again.
        QTest::newRow("neither known") << QJsonValue(QJsonArray{QStringLiteral("FACE"), 3}) << 0 << false;
    }
    void methodFromVerifyMethods()
    {
        QFETCH(QJsonValue, methods);
        QFETCH(int, method);
        QFETCH(bool, switchShown);
        QJsonObject risk = riskResult();
        if (!methods.isUndefined())
            risk.insert(QStringLiteral("verifyMethods"), methods);
        RiskVerificationPage *page = open(risk);
        QCOMPARE(page->method(), method);
        QCOMPARE(page->methodSwitchShown(), switchShown);
        // Exactly one of the two action buttons is on screen, matching the selected method.
        QCOMPARE(page->requestButton()->isVisible(), method == 1);
        QCOMPARE(page->submitButton()->isVisible(), method == 0);
    }

    void deviceRows()
    {
        QJsonArray devices;
        QJsonObject full;
        full.insert(QStringLiteral("deviceBrand"), QStringLiteral("Phone X"));
        full.insert(QStringLiteral("lastLoginIp"), QStringLiteral("10.0.0.8"));
        full.insert(QStringLiteral("lastLoginTime"), QStringLiteral("2024-05-01 10:20:30"));
        devices.append(full);
        // A record with a time but no brand and no address, followed by an entirely empty one: the
        // fields are optional one by one.
        QJsonObject timeOnly;
        timeOnly.insert(QStringLiteral("lastLoginTime"), QStringLiteral("2024-05-02"));
        devices.append(timeOnly);
        devices.append(QJsonObject());
        QJsonObject risk = riskResult();
        risk.insert(QStringLiteral("verifyMethods"), QJsonArray{QStringLiteral("OLD_DEVICE")});
        risk.insert(QStringLiteral("oldDeviceList"), devices);
        RiskVerificationPage *page = open(risk);
        // The time is cut to its date, so \"2024-05-01 10:20:30\" becomes \"2024-05-01\". A
        // missing brand becomes the generic label, a missing address leaves two spaces before the
        // date, and with neither address nor time the second line is empty.
        const QList<QStringList> expected{
            {QStringLiteral("Phone X"), QStringLiteral("最近活跃: IP 10.0.0.8 2024-05-01")},
            {QStringLiteral("受信任设备"), QStringLiteral("最近活跃:  2024-05-02")},
            {QStringLiteral("受信任设备"), QString()}};
        QCOMPARE(page->deviceRowTexts(), expected);
    }

    // Disabled at once with 60 left; a refusal re-enables it; success counts 60 down to 1.
    void smsCountdown()
    {
        // Captured by reference and read at each request, so changing it below changes the
        // service's answer without registering a new one.
        bool refuse = true;
        f->rest.service.on("POST", QStringLiteral("/login/risk/sendCaptcha"), [&refuse](const FakeRequest &) {
            return refuse ? FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("发送太频繁"))
                          : FakeResponse::envelope(200);
        });
        RiskVerificationPage *page = open(riskResult());
        QToolButton *button = page->smsButton();
        QTest::mouseClick(button, Qt::LeftButton);
        // Checked before any event is processed: the button locks with the click itself, so a fast
        // second click cannot send another code.
        QCOMPARE(button->text(), QStringLiteral("60s 后重新发送"));
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE(button->text(), QStringLiteral("获取验证码"));
        QVERIFY(button->isEnabled());

        refuse = false;
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(RestFixture::toastText(), QStringLiteral("验证码已发送"));
        QCOMPARE(button->text(), QStringLiteral("60s 后重新发送"));
        // 60 - 59 = 1, the last value shown. One more second ends the countdown and gives the
        // button back, so \"0s\" is never seen.
        clock->advance(59s);
        QCOMPARE(button->text(), QStringLiteral("1s 后重新发送"));
        clock->advance(1s);
        QCOMPARE(button->text(), QStringLiteral("获取验证码"));
        QVERIFY(button->isEnabled());
        QVERIFY(!page->counting());
        const QList<FakeRequest> sent = f->rest.service.requestsTo(QStringLiteral("/login/risk/sendCaptcha"));
        // The refused request and the accepted one; the countdown itself sends nothing.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(bodyOf(sent.last()), QJsonObject({{QStringLiteral("riskSessionId"), QStringLiteral("risk-1")}}));
    }

    void blankCodeSendsNothing()
    {
        RiskVerificationPage *page = open(riskResult());
        page->codeField()->setText(QStringLiteral("   "));
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QCOMPARE(RestFixture::toastText(), QStringLiteral("请输入短信验证码"));
        // Waits for anything still under way, so that the zero below is a result and not just an
        // early look.
        f->settle();
        QCOMPARE(f->rest.service.requestCount(QStringLiteral("/login")), 0);
    }

    // The second sign-in carries the risk keys; the trust request follows only a started session.
    void smsSignIn_data()
    {
        QTest::addColumn<bool>("trust");
        QTest::addColumn<bool>("trustFails");
        QTest::newRow("trust ticked") << true << false;
        QTest::newRow("trust cleared") << false << false;
        // Trusting the device is an extra: if the service refuses it, the sign-in still stands and
        // only a log line records the failure.
        QTest::newRow("trust refused") << true << true;
    }
    void smsSignIn()
    {
        QFETCH(bool, trust);
        QFETCH(bool, trustFails);
        LogCapture log;
        // The reply suggests trusting the device, which would normally lead to the session core's
        // dialog; trustDialogs is checked for 0 at the end.
        serveLogin(tokens(true));
        f->rest.service.on("POST", QStringLiteral("/user/device/trust"), [trustFails](const FakeRequest &) {
            return trustFails ? FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("失败"))
                              : FakeResponse::envelope(200);
        });
        RiskVerificationPage *page = open(riskResult());
        // Trust is ticked by default, so tests that leave it alone must expect a trust request
        // after a successful sign-in.
        QVERIFY(page->trustThisDevice());
        page->setTrustThisDevice(trust);
        page->codeField()->setText(QStringLiteral(" 123456 "));
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QVERIFY(page->submitting());
        QTRY_COMPARE(nav.went, QStringList{QStringLiteral("go /")});
        if (!trustFails) // a refused trust request is toasted by the REST layer, possibly over it
            QCOMPARE(RestFixture::toastText(), QStringLiteral("验证通过，登录成功！"));
        QCOMPARE(container->authTokenProvider.value(), std::optional<QString>(kAccess));

        const QList<FakeRequest> logins = f->rest.service.requestsTo(QStringLiteral("/login"));
        QCOMPARE(logins.size(), 1);
        // The whole body is compared. Account and device values come from the route arguments,
        // riskSessionId from the risk data, and the code arrives trimmed.
        QJsonObject expected;
        expected.insert(QStringLiteral("terminal"), 2);
        expected.insert(QStringLiteral("deviceCode"), QStringLiteral("dev-1"));
        expected.insert(QStringLiteral("deviceBrand"), QStringLiteral("Desk PC"));
        expected.insert(QStringLiteral("userName"), QStringLiteral("u5"));
        expected.insert(QStringLiteral("password"), kSecret);
        expected.insert(QStringLiteral("riskSessionId"), QStringLiteral("risk-1"));
        expected.insert(QStringLiteral("verifyMethod"), QStringLiteral("SMS_CODE"));
        expected.insert(QStringLiteral("smsCode"), QStringLiteral("123456"));
        QCOMPARE(bodyOf(logins.first()), expected);

        if (trust) {
            // Waited for, because the trust request may leave only after the navigation has been
            // recorded.
            QTRY_COMPARE(f->rest.service.requestCount(QStringLiteral("/user/device/trust")), 1);
            const QList<FakeRequest> all = f->rest.service.requests();
            const int trustAt = indexOfPath(all, QStringLiteral("/user/device/trust"));
            // The profile request belongs to starting the session, so its earlier position shows
            // that trust was asked for only once the session existed.
            QVERIFY(trustAt > indexOfPath(all, QStringLiteral("/user/self")));
            // The trust request must be sent with the new token, as the page was opened without
            // any session.
            QCOMPARE(all[trustAt].header("accesstoken"), kAccess.toUtf8());
            const QJsonObject body = bodyOf(all[trustAt]);
            QCOMPARE(body.value(QStringLiteral("deviceCode")).toString(), QStringLiteral("dev-1"));
            QCOMPARE(body.value(QStringLiteral("deviceBrand")).toString(), QStringLiteral("Desk PC"));
        }
        if (trustFails)
            QTRY_COMPARE(log.count(QStringLiteral("Silent trust device error: ")), 1);
        // Moves past the moment at which the offer would appear; without this step the count would
        // be 0 merely because it was too early.
        clock->advance(CurrentUserNotifier::kTrustOfferDelay); // past the session core's offer
        QCOMPARE(trustDialogs, 0);
        if (!trust)
            QCOMPARE(f->rest.service.requestCount(QStringLiteral("/user/device/trust")), 0);
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(kSecret), qPrintable(line));
    }

    // Another risk check after the second sign-in: a fresh page with credentials,
    // the service's message without them (a QR sign-in has nothing to repeat).
    void secondRiskCheck_data()
    {
        QTest::addColumn<bool>("withCredentials");
        QTest::newRow("password sign-in") << true;
        QTest::newRow("QR sign-in") << false;
    }
    void secondRiskCheck()
    {
        QFETCH(bool, withCredentials);
        // The second sign-in is answered with yet another check under a new id, so no session
        // starts in either row.
        serveLogin(riskResult(QStringLiteral("risk-2")));
        RiskVerificationPage *page = open(riskResult(), withCredentials);
        page->codeField()->setText(QStringLiteral("123456"));
        page->_submitSmsVerification();
        // The page has to leave its submitting state even though the sign-in did not succeed, or
        // the user could not try again.
        QTRY_VERIFY(!page->submitting());
        f->settle();
        if (withCredentials) {
            QTRY_COMPARE(pushed.size(), 1);
            QCOMPARE(pushed.first().value(QStringLiteral("location")).toString(), QStringLiteral("/risk_verification"));
        } else {
            // With no credentials to pass on, a fresh page could not sign in either, so the
            // service's message is shown instead.
            QCOMPARE(pushed.size(), 0);
            QCOMPARE(RestFixture::toastText(), QStringLiteral("需要二次验证"));
        }
        QVERIFY(nav.went.isEmpty());
    }

    void waitingMessages()
    {
        serveOk(QStringLiteral("/login/risk/requestOldDeviceVerify"));
        // Three cases in a row: a known status without a message uses the page's own text, one
        // with a message shows that message, and an unknown status changes nothing and keeps the
        // polling alive.
        serveStatuses({status(QStringLiteral("WAITING_OLD_DEVICE_CONFIRM")),
                       status(QStringLiteral("WAITING_OLD_DEVICE_CONFIRM"), QStringLiteral("旧设备已收到")),
                       status(QStringLiteral("SOMETHING_NEW"))});
        QJsonObject risk = riskResult();
        risk.insert(QStringLiteral("verifyMethods"), QJsonArray{QStringLiteral("OLD_DEVICE")});
        RiskVerificationPage *page = open(risk);
        startApproval(page);
        QCOMPARE(page->waitingBoxText(), QStringLiteral("请求已发送，请在旧设备上点击【确认】..."));
        // Each 2 s step triggers one status request. Its effect is awaited before the next step,
        // so that the answers are read one by one.
        clock->advance(2s);
        QTRY_COMPARE(page->statusMessage(), QStringLiteral("已发送到旧设备，等待确认..."));
        clock->advance(2s);
        QTRY_COMPARE(page->statusMessage(), QStringLiteral("旧设备已收到"));
        clock->advance(2s);
        // One approval request plus three status requests. The unknown status leaves no visible
        // trace, so its arrival is recognised by this count.
        QTRY_COMPARE(f->rest.service.requestCount(), 4);
        f->settle(); // the unknown status is read
        QCOMPARE(page->statusMessage(), QStringLiteral("旧设备已收到"));
        QVERIFY(page->polling());
    }

    void finalStatus_data()
    {
        QTest::addColumn<QString>("final");
        QTest::addColumn<QString>("toast");
        QTest::newRow("confirmed") << QStringLiteral("CONFIRMED") << QStringLiteral("旧设备验证通过！");
        QTest::newRow("rejected") << QStringLiteral("REJECTED") << QStringLiteral("旧设备已拒绝本次登录");
        QTest::newRow("expired") << QStringLiteral("EXPIRED") << QStringLiteral("登录验证已过期，请重新登录");
    }
    void finalStatus()
    {
        QFETCH(QString, final);
        QFETCH(QString, toast);
        serveOk(QStringLiteral("/login/risk/requestOldDeviceVerify"));
        serveOk(QStringLiteral("/user/device/trust"));
        // The final status comes second, so each row first passes through the normal waiting
        // state.
        serveStatuses({status(QStringLiteral("WAITING_OLD_DEVICE_CONFIRM")), status(final)});
        serveLogin(tokens());
        QJsonObject risk = riskResult();
        risk.insert(QStringLiteral("verifyMethods"), QJsonArray{QStringLiteral("SMS_CODE"), QStringLiteral("OLD_DEVICE")});
        RiskVerificationPage *page = open(risk);
        // With both methods offered the page opens on SMS, so the old-device side has to be chosen
        // before approval can be requested.
        page->selectMethod(1);
        startApproval(page);
        clock->advance(2s);
        clock->advance(2s);
        QTRY_COMPARE(RestFixture::toastText(), toast);
        QVERIFY(!page->polling());
        if (final == QStringLiteral("CONFIRMED")) {
            QCOMPARE(nav.went, QStringList{QStringLiteral("go /")});
            const QList<FakeRequest> logins = f->rest.service.requestsTo(QStringLiteral("/login"));
            QCOMPARE(logins.size(), 1);
            const QJsonObject body = bodyOf(logins.first());
            // The approval takes the place of a code: the second sign-in names OLD_DEVICE and
            // leaves smsCode out altogether.
            QCOMPARE(body.value(QStringLiteral("verifyMethod")).toString(), QStringLiteral("OLD_DEVICE"));
            QCOMPARE(body.value(QStringLiteral("riskSessionId")).toString(), QStringLiteral("risk-1"));
            QVERIFY(!body.contains(QStringLiteral("smsCode")));
            QTRY_COMPARE(f->rest.service.requestCount(QStringLiteral("/user/device/trust")), 1);
        } else if (final == QStringLiteral("REJECTED")) {
            // A refusal by the old device is not the end; the button returns to its first text and
            // a new request can be sent.
            QVERIFY(!page->waiting());
            QVERIFY(page->requestButton()->isEnabled());
            QCOMPARE(page->requestButton()->text(), QStringLiteral("发送授权请求至旧设备"));
            QVERIFY(nav.went.isEmpty());
        } else {
            // The risk session itself has run out, so staying would be pointless and the page
            // returns to the one beneath it.
            QCOMPARE(nav.went, QStringList{QStringLiteral("pop")});
        }
        // Nothing is polled after a final status.
        const int asked = f->rest.service.requestsTo(QStringLiteral("/login/risk/status/risk-1")).size();
        // Long enough for three more polls at the 2 s rhythm, so a timer left running would raise
        // the count.
        clock->advance(6s);
        f->settle();
        QCOMPARE(f->rest.service.requestsTo(QStringLiteral("/login/risk/status/risk-1")).size(), asked);
    }

    // Slow answers overlap the 2 s rhythm: two CONFIRMED answers still start one sign-in.
    void oneApprovalOneSignIn()
    {
        serveOk(QStringLiteral("/login/risk/requestOldDeviceVerify"));
        serveStatuses({status(QStringLiteral("CONFIRMED"))}, 300);
        serveLogin(tokens());
        QJsonObject risk = riskResult();
        risk.insert(QStringLiteral("verifyMethods"), QJsonArray{QStringLiteral("OLD_DEVICE")});
        RiskVerificationPage *page = open(risk);
        // Switches off the follow-up trust request, for which this test registers no answer.
        page->setTrustThisDevice(false);
        startApproval(page);
        clock->advance(2s);
        clock->advance(2s); // the second status request leaves before the first is answered
        QTRY_COMPARE(f->rest.service.requestsTo(QStringLiteral("/login/risk/status/risk-1")).size(), 2);
        clock->advance(300ms); // both answers, CONFIRMED
        QTRY_COMPARE(nav.went, QStringList{QStringLiteral("go /")});
        // Lets all outstanding work finish, so that a second sign-in started by the later answer
        // would be included in the count.
        f->rest.drain();
        QCOMPARE(f->rest.service.requestCount(QStringLiteral("/login")), 1);
    }

    // An approval whose sign-in starts no session gives the request button back.
    void approvedWithoutSession()
    {
        serveOk(QStringLiteral("/login/risk/requestOldDeviceVerify"));
        serveStatuses({status(QStringLiteral("CONFIRMED"))});
        // An empty object holds neither tokens nor a new risk session: the approval succeeded, but
        // the sign-in has nothing to start a session with.
        serveLogin(QJsonObject());
        QJsonObject risk = riskResult();
        risk.insert(QStringLiteral("verifyMethods"), QJsonArray{QStringLiteral("OLD_DEVICE")});
        RiskVerificationPage *page = open(risk);
        startApproval(page);
        clock->advance(2s);
        QTRY_COMPARE(f->rest.service.requestCount(QStringLiteral("/login")), 1);
        QTRY_VERIFY(!page->waiting());
        QVERIFY(page->requestButton()->isEnabled());
        QVERIFY(nav.went.isEmpty());
        // Trust is still ticked, yet no request is sent, because it depends on a started session
        // and not on the approval.
        QCOMPARE(f->rest.service.requestCount(QStringLiteral("/user/device/trust")), 0);
    }

    void smsSegmentStopsPolling()
    {
        serveOk(QStringLiteral("/login/risk/requestOldDeviceVerify"));
        serveStatuses({status(QStringLiteral("WAITING_OLD_DEVICE_CONFIRM"))});
        QJsonObject risk = riskResult();
        risk.insert(QStringLiteral("verifyMethods"), QJsonArray{QStringLiteral("SMS_CODE"), QStringLiteral("OLD_DEVICE")});
        RiskVerificationPage *page = open(risk);
        page->selectMethod(1);
        startApproval(page);
        // Switches before the first 2 s have passed, so not one status request has been sent yet.
        page->selectMethod(0);
        QVERIFY(!page->polling());
        QVERIFY(!page->waiting());
        // Would be time for five polls; the count of 0 shows that the timer was stopped and not
        // just its answers ignored.
        clock->advance(10s);
        f->settle();
        QCOMPARE(f->rest.service.requestsTo(QStringLiteral("/login/risk/status/risk-1")).size(), 0);
    }

    void pollFailureIsLoggedAndRetried()
    {
        LogCapture log;
        serveOk(QStringLiteral("/login/risk/requestOldDeviceVerify"));
        // Each status request fails, as with a service that is busy for a while.
        f->rest.service.onPrefix("GET", QStringLiteral("/login/risk/status/"), [](const FakeRequest &) {
            return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("忙"));
        });
        QJsonObject risk = riskResult();
        risk.insert(QStringLiteral("verifyMethods"), QJsonArray{QStringLiteral("OLD_DEVICE")});
        RiskVerificationPage *page = open(risk);
        startApproval(page);
        clock->advance(2s);
        // The first failure is awaited before the clock moves on, so the second log line must come
        // from a new poll.
        QTRY_COMPARE(log.count(QStringLiteral("Polling risk status error: ")), 1);
        clock->advance(2s);
        QTRY_COMPARE(log.count(QStringLiteral("Polling risk status error: ")), 2);
        QVERIFY(page->polling());
        QVERIFY(page->waiting());
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("dark");
        // The row names double as the names of the saved pictures and therefore have to differ.
        QTest::newRow("risk_verification_sms_light") << 0 << false;
        QTest::newRow("risk_verification_sms_dark") << 0 << true;
        QTest::newRow("risk_verification_old_device_light") << 1 << false;
        QTest::newRow("risk_verification_old_device_dark") << 1 << true;
    }
    void screenshots()
    {
        QFETCH(int, method);
        QFETCH(bool, dark);
        applyTheme(dark);
        // Needed only by the old-device rows. No status answer is registered, because the clock is
        // never advanced and so no poll falls due.
        serveOk(QStringLiteral("/login/risk/requestOldDeviceVerify"));
        QJsonObject risk = riskResult();
        risk.insert(QStringLiteral("verifyMethods"), QJsonArray{QStringLiteral("SMS_CODE"), QStringLiteral("OLD_DEVICE")});
        risk.insert(QStringLiteral("maskedPhone"), QStringLiteral("138****0000"));
        QJsonObject device;
        device.insert(QStringLiteral("deviceBrand"), QStringLiteral("Phone X"));
        device.insert(QStringLiteral("lastLoginIp"), QStringLiteral("10.0.0.8"));
        device.insert(QStringLiteral("lastLoginTime"), QStringLiteral("2024-05-01 10:20:30"));
        risk.insert(QStringLiteral("oldDeviceList"), QJsonArray{device});
        RiskVerificationPage *page = open(risk);
        page->selectMethod(method);
        // The old-device picture shows the page while it waits for approval; the SMS picture shows
        // it untouched.
        if (method == 1)
            startApproval(page);
        testing::settleEvents(); // the layout settles
        saveAccountScreenshot(*page, QString::fromLatin1(QTest::currentDataTag()));
        // Puts the dark theme in force again after a light row.
        applyTheme(true);
    }
};

QTEST_MAIN(TestRiskVerificationPage)
#include "test_risk_verification_page.moc"
