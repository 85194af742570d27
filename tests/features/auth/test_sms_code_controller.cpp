#include "features/auth/providers/sms_code_controller.h"
#include "support/manual_clock.h"
#include "support/rest_fixture.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace std::chrono_literals;

namespace {

// The captcha dialog as the flow sees it: records each opening and passes
// when the test says so.
struct CaptchaStub {
    CaptchaStub()
    {
        SmsCodeController::captchaHook() = [this](QWidget *context, SmsCodeController::CaptchaPassed passed) {
            ++openings;
            openedOn = context;
            onPassed = std::move(passed);
        };
    }
    ~CaptchaStub() { SmsCodeController::captchaHook() = {}; }

    void pass() { onPassed(QStringLiteral("cap-1"), QStringLiteral("ab12")); }

    int openings = 0;
    QWidget *openedOn = nullptr;
    SmsCodeController::CaptchaPassed onPassed;
};

} // namespace

class TestSmsCodeController final : public QObject {
    Q_OBJECT

private:
    // The overlay as the narrow pages show it; empty while hidden.
    QStringList overlayShown;

    SmsCodeController *make(RestFixture &f)
    {
        auto *controller = new SmsCodeController(&f.window);
        overlayShown.clear();
        controller->setLoadingOverlay([this](std::optional<QString> text) {
            if (text)
                overlayShown << *text;
            else
                overlayShown.clear();
        });
        return controller;
    }

    static void serve(RestFixture &f, FakeResponse response)
    {
        f.service.on("POST", QStringLiteral("/captcha/sms/code"), [response](const FakeRequest &) { return response; });
    }

private slots:
    void blankPhoneOpensNoDialog_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   \t");
    }
    void blankPhoneOpensNoDialog()
    {
        QFETCH(QString, phone);
        ManualClock clock;
        RestFixture f;
        CaptchaStub captcha;
        SmsCodeController *c = make(f);
        c->_sendVerificationCode(phone);
        QCOMPARE(RestFixture::toastText(), QStringLiteral("请输入手机号"));
        QCOMPARE(captcha.openings, 0);
        QVERIFY(!c->counting());
    }

    void withoutCaptchaNothingIsSent_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("dialog cancelled") << true;
        QTest::newRow("no dialog installed") << false;
    }
    void withoutCaptchaNothingIsSent()
    {
        QFETCH(bool, installed);
        ManualClock clock;
        RestFixture f;
        std::optional<CaptchaStub> captcha;
        if (installed)
            captcha.emplace();
        serve(f, FakeResponse::envelope(200));
        SmsCodeController *c = make(f);
        c->_sendVerificationCode(QStringLiteral("13800000000"));
        if (captcha)
            QCOMPARE(captcha->openings, 1); // and never calls back
        f.drain();
        QVERIFY(!c->counting());
        QCOMPARE(c->buttonText(QStringLiteral("发送验证码"), QStringLiteral("s")), QStringLiteral("发送验证码"));
        QCOMPARE(f.service.requestCount(), 0);
    }

    void successCountsDownSixtySeconds()
    {
        ManualClock clock;
        RestFixture f;
        CaptchaStub captcha;
        serve(f, FakeResponse::envelope(200).withDelay(200));
        SmsCodeController *c = make(f);

        c->_sendVerificationCode(QStringLiteral("  13800000000 "));
        QCOMPARE(captcha.openedOn, &f.window);
        captcha.pass();
        // Locked before the request is answered, and a second tap does nothing.
        QVERIFY(c->counting());
        QCOMPARE(c->buttonText(QStringLiteral("发送验证码"), QStringLiteral("s")), QStringLiteral("60s"));
        QCOMPARE(overlayShown, QStringList{QStringLiteral("发送中…")});
        c->_sendVerificationCode(QStringLiteral("13900000000"));
        QCOMPARE(captcha.openings, 1);

        QTRY_COMPARE(f.service.requestCount(QStringLiteral("/captcha/sms/code")), 1);
        clock.advance(200ms); // the service's answer
        QTRY_COMPARE(RestFixture::toastText(), QStringLiteral("验证码已发送至您的手机"));
        QVERIFY(overlayShown.isEmpty());
        QCOMPARE(f.service.requestCount(QStringLiteral("/captcha/sms/code")), 1);
        const QJsonObject body = f.service.requests().value(0).json().toObject();
        QCOMPARE(body.value("phone").toString(), QStringLiteral("13800000000"));
        QCOMPARE(body.value("id").toString(), QStringLiteral("cap-1"));
        QCOMPARE(body.value("code").toString(), QStringLiteral("ab12"));

        QCOMPARE(c->secondsLeft(), 60);
        clock.advance(1s);
        QCOMPARE(c->buttonText(QStringLiteral("获取验证码"), QStringLiteral("s后获取")), QStringLiteral("59s后获取"));
        clock.advance(58s);
        QCOMPARE(c->secondsLeft(), 1);
        QVERIFY(c->counting());
        clock.advance(1s);
        QVERIFY(!c->counting());
        QCOMPARE(c->buttonText(QStringLiteral("发送验证码"), QStringLiteral("s")), QStringLiteral("发送验证码"));
        // Over and quiet: nothing ticks on.
        QSignalSpy afterEnd(c, &SmsCodeController::changed);
        clock.advance(10s);
        QCOMPARE(afterEnd.count(), 0);

        // A new request starts at 60 again.
        c->_sendVerificationCode(QStringLiteral("13800000000"));
        QCOMPARE(captcha.openings, 2);
        captcha.pass();
        QCOMPARE(c->secondsLeft(), 60);
        QVERIFY(c->counting());
        QTRY_COMPARE(f.service.requestCount(QStringLiteral("/captcha/sms/code")), 2);
        clock.advance(200ms);
        QTRY_VERIFY(overlayShown.isEmpty()); // answered: the countdown runs
        clock.advance(1s);
        QCOMPARE(c->secondsLeft(), 59);
    }

    void failureReturnsToIdleAtOnce_data()
    {
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<QString>("toast");
        QTest::newRow("service refuses") << FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("发送太频繁"))
                                         << QStringLiteral("发送太频繁");
        QTest::newRow("maintenance") << FakeResponse::empty(503) << QStringLiteral("服务器正在维护中，请稍后再试");
    }
    void failureReturnsToIdleAtOnce()
    {
        QFETCH(FakeResponse, response);
        QFETCH(QString, toast);
        ManualClock clock;
        RestFixture f;
        CaptchaStub captcha;
        serve(f, response);
        SmsCodeController *c = make(f);
        QSignalSpy changed(c, &SmsCodeController::changed);
        c->_sendVerificationCode(QStringLiteral("13800000000"));
        captcha.pass();
        QVERIFY(c->counting());
        QTRY_VERIFY(!c->counting());
        QVERIFY(overlayShown.isEmpty());
        // Only the REST client's own message; the flow adds none.
        QCOMPARE(RestFixture::toastText(), toast);
        clock.advance(5s); // no countdown ticks
        QCOMPARE(changed.count(), 2);
    }

    void leavingThePageStopsEverything()
    {
        ManualClock clock;
        RestFixture f;
        CaptchaStub captcha;
        serve(f, FakeResponse::envelope(200));
        QPointer<SmsCodeController> c = make(f);
        c->_sendVerificationCode(QStringLiteral("13800000000"));
        captcha.pass();
        QTRY_VERIFY(overlayShown.isEmpty()); // answered: the countdown runs
        delete c.data();
        clock.advance(5s); // its ticks would land on a deleted controller

        // A dialog answering after the page went, and a request answered after it went, change nothing.
        serve(f, FakeResponse::envelope(200).withDelay(100));
        c = make(f);
        c->_sendVerificationCode(QStringLiteral("13800000000"));
        const SmsCodeController::CaptchaPassed late = captcha.onPassed;
        captcha.pass();
        delete c.data();
        late(QStringLiteral("cap-2"), QStringLiteral("x"));
        QTRY_COMPARE(f.service.requestCount(QStringLiteral("/captcha/sms/code")), 2);
        clock.advance(100ms); // the service's answer
        f.drain();
        clock.advance(5s);
    }
};

QTEST_MAIN(TestSmsCodeController)
#include "test_sms_code_controller.moc"
