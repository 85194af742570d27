/*
 * Drives the registration and password-reset pages against a fake REST service, with a hand-moved
 * clock and a recorder in place of real navigation. Each test registers the service's answers,
 * fills a form, submits it, and then checks the toast, the requests that arrived, the recorded
 * navigation and, for sign-ins, the stored token. Both registration layouts run through the same
 * test bodies, because the window width picks the layout and formOf() hides the difference. The
 * fixture, clock and container are built anew for each data row, and pages are deleted before the
 * container they refer to.
 */
#include "account_page_support.h"
#include "database/db_test_support.h"
#include "features/auth/pages/desktop_register_page.h"
#include "features/auth/pages/forgot_password_page.h"
#include "features/auth/pages/register_page.h"
#include "features/auth/providers/sms_code_controller.h"
#include "support/session_fixture.h"
#include "support/manual_clock.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The three values are distinctive strings, so a test can compare them exactly and search log
// lines for the password without chance matches.
const QString kAccess = QStringLiteral("tok-reg-1");
const QString kRefreshToken = QStringLiteral("tok-reg-r1");
const QString kSecret = QStringLiteral("Secr3t-pw");

// A complete pair: a reply holding both keys is enough to start a session, while
// tokenlessReplySignsIn shows that the access token alone is not.
QJsonObject tokens()
{
    QJsonObject t;
    t.insert(QStringLiteral("accessToken"), kAccess);
    t.insert(QStringLiteral("refreshToken"), kRefreshToken);
    return t;
}

QJsonObject profile()
{
    QJsonObject p;
    p.insert(QStringLiteral("id"), 5);
    p.insert(QStringLiteral("nickName"), QStringLiteral("小明"));
    p.insert(QStringLiteral("userName"), QStringLiteral("13800000000"));
    return p;
}

// Builds the expected request body, which is compared as a whole, so a missing or extra key fails
// the test. The phone number also serves as userName. For an empty invite the key is absent rather
// than an empty string.
QJsonObject registerBody(const QString &invite)
{
    QJsonObject b;
    b.insert(QStringLiteral("phone"), QStringLiteral("13800000000"));
    b.insert(QStringLiteral("userName"), QStringLiteral("13800000000"));
    b.insert(QStringLiteral("code"), QStringLiteral("4321"));
    b.insert(QStringLiteral("password"), kSecret);
    b.insert(QStringLiteral("mode"), QStringLiteral("phone"));
    b.insert(QStringLiteral("terminal"), 2);
    if (!invite.isEmpty())
        b.insert(QStringLiteral("inviteCode"), invite);
    return b;
}

// Both layouts behind one set of controls.
struct Form {
    // These pointers belong to the layout that was present when formOf() ran. Fetch the form again
    // after a resize across the breakpoint, since the desktop card is gone once the page is
    // narrow.
    QLineEdit *phone;
    QLineEdit *code;
    QLineEdit *password;
    QLineEdit *invite;
    std::function<void(bool)> agree;
    std::function<void()> submit;
};

// Looks at whether the desktop card exists at the time of the call, so the page must already have
// its final width. The desktop lambdas hold the card's pointer and the narrow ones a reference to
// the page, so neither may be called after its target is deleted.
Form formOf(RegisterPage &page)
{
    if (DesktopRegisterPage *d = page.desktopCard())
        return {d->phoneField(), d->codeField(), d->passwordField(), d->inviteField(),
                [d](bool t) { d->setAgreementTicked(t); }, [d]() { d->_handleRegister(); }};
    return {page.phoneField(), page.codeField(), page.passwordField(), page.inviteField(),
            [&page](bool t) { page.setAgreementTicked(t); }, [&page]() { page._handleRegister(); }};
}

// How far the farthest pixel of a button lies from the box it sits in (0..765), as drawn in that box.
int textContrast(QAbstractButton &button)
{
    QWidget &box = *button.parentWidget();
    // The parent is grabbed instead of the button so that a button without a background of its own
    // is measured against what really lies behind it. geometry() is given in the parent's
    // coordinates, which is why it can index this picture.
    const QImage img = box.grab().toImage();
    const QRect r = button.geometry();
    // The corner pixel stands for the background; text and icon are expected not to reach it.
    const QColor bg = img.pixelColor(r.topLeft());
    int best = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Sums the differences of the three channels. Black on white gives 3 * 255 = 765,
            // while a grey of 200, 200, 200 on white gives 3 * 55 = 165, just above the 150 that
            // screenshots() demands.
            best = std::max(best, std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green())
                                      + std::abs(c.blue() - bg.blue()));
        }
    return best;
}

} // namespace

class TestRegistrationPages final : public QObject {
    Q_OBJECT

    std::unique_ptr<SessionFixture> f;
    // Set by init() from the fixture f and not owned here; it must not be used once f has been
    // reset.
    ProviderContainer *container = nullptr;
    NavRecorder nav;
    std::unique_ptr<ManualClock> clock;

    // Creates the page as a child of the fixture's window, so cleanup() finds and deletes it. The
    // page is sized by hand to match the window, and its width selects the layout: the tests use
    // 400 for the narrow page and 1000 for the desktop card.
    RegisterPage *showRegister(int width)
    {
        f->rest.window.resize(width, 720);
        auto *page = new RegisterPage(*container, nav.navigation(), &f->rest.window);
        page->resize(f->rest.window.size());
        f->rest.window.show();
        page->show();
        return page;
    }

    // Gives a freshly started session a profile to load, so that tests which sign in need not
    // register this answer themselves.
    void serveSession()
    {
        f->rest.service.on("GET", QStringLiteral("/user/self"),
                           [](const FakeRequest &) { return FakeResponse::envelope(200, profile()); });
    }

private slots:
    // Qt Test calls this before each data row, not just once per test function, so no row sees the
    // requests, toasts or navigation of the one before.
    void init()
    {
        OverlayLayer::setAnimationsEnabled(false);
        // The clock exists before the fixture and is dropped after it in cleanup(), so everything
        // the fixture builds runs on manual time for its whole life.
        clock = std::make_unique<ManualClock>();
        f = std::make_unique<SessionFixture>();
        container = &f->makeContainer();
        (void)currentUserProvider(*container);
        // Waits until the provider reports that there is no token. Without this a test could begin
        // before the signed-out state is known and mistake the start-up change for its own result.
        QTRY_COMPARE(container->authTokenProvider.value(), std::optional<QString>());
        nav = {};
        serveSession();
    }
    void cleanup()
    {
        f->rest.window.hide();
        // Pages hold a reference to the container, so they go before f is reset. Only direct
        // children are listed because deleting a widget deletes its descendants too; a recursive
        // list would delete those twice.
        qDeleteAll(f->rest.window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        f.reset();
        clock.reset();
        // The hook is reached through a static function and outlives the fixture, so a captcha
        // stub set by one test would otherwise still answer in the next.
        SmsCodeController::captchaHook() = {};
    }

    // The narrow page names the first missing value; the desktop card one message for all.
    void checksBeforeSending_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("agreed");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("toast");
        const QString p = QStringLiteral("13800000000");
        const QString c = QStringLiteral("4321");
        // Everything is wrong here at once, yet the toast names the agreement, which fixes the
        // order of the checks: agreement, then phone, code and password.
        QTest::newRow("narrow: agreement first") << 400 << false << QString() << QString() << QString()
                                                 << QStringLiteral("请勾选同意用户协议");
        QTest::newRow("narrow: all empty") << 400 << true << QString() << QString() << QString()
                                           << QStringLiteral("请输入手机号");
        // Two spaces count as empty, so the check has to look at the trimmed text.
        QTest::newRow("narrow: blank phone") << 400 << true << QStringLiteral("  ") << c << kSecret
                                             << QStringLiteral("请输入手机号");
        QTest::newRow("narrow: no code") << 400 << true << p << QStringLiteral(" ") << kSecret
                                         << QStringLiteral("请输入验证码");
        QTest::newRow("narrow: no password") << 400 << true << p << c << QString() << QStringLiteral("请设置密码");
        // All fields are filled, which leaves the unticked agreement as the only possible reason
        // for the refusal.
        QTest::newRow("desktop: agreement first") << 1000 << false << p << c << kSecret
                                                  << QStringLiteral("请先同意服务协议与隐私政策");
        QTest::newRow("desktop: no phone") << 1000 << true << QString() << c << kSecret
                                           << QStringLiteral("请完整填写注册信息");
        QTest::newRow("desktop: no password") << 1000 << true << p << c << QStringLiteral("  ")
                                              << QStringLiteral("请完整填写注册信息");
    }
    void checksBeforeSending()
    {
        QFETCH(int, width);
        QFETCH(bool, agreed);
        QFETCH(QString, phone);
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, toast);
        RegisterPage *page = showRegister(width);
        // Pins the breakpoint that the other tests rely on: from 720 upwards the card exists,
        // below it desktopCard() is null.
        QCOMPARE(page->desktopCard() != nullptr, width >= 720);
        Form form = formOf(*page);
        form.phone->setText(phone);
        form.code->setText(code);
        form.password->setText(password);
        form.agree(agreed);
        form.submit();
        // Compared without waiting, because these checks run inside the submit call itself.
        QCOMPARE(RestFixture::toastText(), toast);
        // Lets pending work finish first; a count of 0 taken at once would also pass if a request
        // were still on its way.
        f->settle();
        QCOMPARE(f->rest.service.requestCount(QStringLiteral("/register")), 0);
    }

    // Trimmed values, a blank invite left out, and a reply with tokens signs in at once.
    void registersAndSignsIn_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("invite");
        QTest::addColumn<QString>("sentInvite");
        QTest::newRow("narrow, blank invite") << 400 << QStringLiteral("   ") << QString();
        QTest::newRow("narrow, invite") << 400 << QStringLiteral(" INV7 ") << QStringLiteral("INV7");
        QTest::newRow("desktop, no invite") << 1000 << QString() << QString();
        QTest::newRow("desktop, invite") << 1000 << QStringLiteral("INV7") << QStringLiteral("INV7");
    }
    void registersAndSignsIn()
    {
        QFETCH(int, width);
        QFETCH(QString, invite);
        QFETCH(QString, sentInvite);
        LogCapture log;
        // The delay runs on the manual clock, so the answer stays away until the test advances it.
        // That keeps the first submission open while the overlay and the second tap are checked.
        f->rest.service.on("POST", QStringLiteral("/register"),
                           [](const FakeRequest &) { return FakeResponse::envelope(200, tokens()).withDelay(100); });
        RegisterPage *page = showRegister(width);
        Form form = formOf(*page);
        form.phone->setText(QStringLiteral(" 13800000000 "));
        form.code->setText(QStringLiteral(" 4321"));
        // The password is trimmed like the other fields: \" Secr3t-pw \" goes out as
        // \"Secr3t-pw\", as registerBody() expects.
        form.password->setText(QStringLiteral(" ") + kSecret + QStringLiteral(" "));
        form.invite->setText(invite);
        form.agree(true);
        form.submit();
        if (width < 720) {
            // The narrow page blocks the window while the service answers.
            OverlayLayer *layer = OverlayLayer::find(&f->rest.window);
            QVERIFY(layer && layer->topEntry());
            QCOMPARE(layer->topEntry()->kind(), OverlayEntry::Kind::cover);
        }
        form.submit(); // a second tap while the first runs sends nothing more
        // The request has to reach the service before the clock moves, since its 100 ms are
        // counted from its arrival.
        QTRY_COMPARE(f->rest.service.requestCount(QStringLiteral("/register")), 1);
        clock->advance(100ms); // the service's answer
        // The whole list is compared, so a second navigation would fail as surely as a wrong one.
        QTRY_COMPARE(nav.went, QStringList{QStringLiteral("go /")});
        QCOMPARE(RestFixture::toastText(), QStringLiteral("注册成功，已自动登录！"));
        QCOMPARE(container->authTokenProvider.value(), std::optional<QString>(kAccess));
        const QList<FakeRequest> sent = f->rest.service.requestsTo(QStringLiteral("/register"));
        // Counted again after the answer, in case the second tap was merely held back until the
        // first had finished.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(bodyOf(sent.first()), registerBody(sentInvite));
        // The reply already held both tokens, so no separate sign-in may follow.
        QCOMPARE(f->rest.service.requestCount(QStringLiteral("/login")), 0);
        if (OverlayLayer *layer = OverlayLayer::find(&f->rest.window))
            QVERIFY(!layer->topEntry());
        // The password must not appear in any captured line, including those that describe the
        // request.
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(kSecret), qPrintable(line));
    }

    // A reply without a usable token pair is followed by a sign-in with phone and password;
    // success is reported only when a session started.
    void tokenlessReplySignsIn_data()
    {
        QTest::addColumn<int>("width");
        // QJsonValue lets one column carry null, an empty object or a filled one, which are the
        // shapes of reply the page has to tell apart.
        QTest::addColumn<QJsonValue>("registerData");
        QTest::addColumn<QJsonValue>("loginData");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("location");
        QJsonObject accessOnly;
        // Half a pair: with no refreshToken the reply is treated like one without tokens, and the
        // page signs in separately.
        accessOnly.insert(QStringLiteral("accessToken"), kAccess);
        QJsonObject risk;
        risk.insert(QStringLiteral("riskSessionId"), QStringLiteral("r1"));
        const QString ok = QStringLiteral("注册成功，已自动登录！");
        const QString signIn = QStringLiteral("注册成功，请登录");
        QTest::newRow("narrow, null data") << 400 << QJsonValue(QJsonValue::Null) << QJsonValue(tokens()) << ok
                                           << QStringLiteral("go /");
        QTest::newRow("narrow, access token only") << 400 << QJsonValue(accessOnly) << QJsonValue(tokens()) << ok
                                                   << QStringLiteral("go /");
        QTest::newRow("desktop, empty map") << 1000 << QJsonValue(QJsonObject()) << QJsonValue(tokens()) << ok
                                            << QStringLiteral("go /");
        // The account exists but the sign-in answers with a risk session instead of tokens. The
        // toast then asks for a sign-in and the page goes to /login, without claiming that one
        // took place.
        QTest::newRow("desktop, sign-in asks a risk check") << 1000 << QJsonValue(QJsonObject()) << QJsonValue(risk)
                                                            << signIn << QStringLiteral("go /login");
        QTest::newRow("narrow, sign-in gives no tokens") << 400 << QJsonValue(QJsonValue::Null)
                                                         << QJsonValue(QJsonValue::Null) << signIn
                                                         << QStringLiteral("go /login");
    }
    void tokenlessReplySignsIn()
    {
        QFETCH(int, width);
        QFETCH(QJsonValue, registerData);
        QFETCH(QJsonValue, loginData);
        QFETCH(QString, toast);
        QFETCH(QString, location);
        f->rest.service.on("POST", QStringLiteral("/register"),
                           [registerData](const FakeRequest &) { return FakeResponse::envelope(200, registerData); });
        f->rest.service.on("POST", QStringLiteral("/login"),
                           [loginData](const FakeRequest &) { return FakeResponse::envelope(200, loginData); });
        RegisterPage *page = showRegister(width);
        Form form = formOf(*page);
        form.phone->setText(QStringLiteral("13800000000"));
        form.code->setText(QStringLiteral("4321"));
        form.password->setText(QStringLiteral("x")); // one character: only the service may refuse it
        form.agree(true);
        form.submit();
        // Navigation comes last in this flow, so once it is recorded the toast, the sign-in
        // request and the token can be compared directly.
        QTRY_COMPARE(nav.went, QStringList{location});
        QCOMPARE(RestFixture::toastText(), toast);
        const QList<FakeRequest> logins = f->rest.service.requestsTo(QStringLiteral("/login"));
        QCOMPARE(logins.size(), 1);
        const QJsonObject body = bodyOf(logins.first());
        QCOMPARE(body.value(QStringLiteral("userName")).toString(), QStringLiteral("13800000000"));
        QCOMPARE(body.value(QStringLiteral("password")).toString(), QStringLiteral("x"));
        // This is an ordinary first sign-in, so it must not carry the key that marks an answer to
        // a risk check.
        QVERIFY(!body.contains(QStringLiteral("riskSessionId")));
        // Ties the destination to the session: a token is stored exactly when the page went to
        // \"/\", and none is left behind when it went to /login.
        QCOMPARE(container->authTokenProvider.value().has_value(), location == QStringLiteral("go /"));
    }

    void refusedRegistrationStays_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 400;
        QTest::newRow("desktop") << 1000;
    }
    void refusedRegistrationStays()
    {
        QFETCH(int, width);
        f->rest.service.on("POST", QStringLiteral("/register"), [](const FakeRequest &) {
            // The refusal travels in the envelope's code and message, and the page is expected to
            // show that message word for word.
            return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("手机号已注册"));
        });
        RegisterPage *page = showRegister(width);
        Form form = formOf(*page);
        form.phone->setText(QStringLiteral("13800000000"));
        form.code->setText(QStringLiteral("4321"));
        form.password->setText(kSecret);
        form.agree(true);
        form.submit();
        QTRY_COMPARE(RestFixture::toastText(), QStringLiteral("手机号已注册"));
        // Gives a wrong follow-up, such as a navigation or a sign-in, time to show itself before
        // its absence is checked.
        f->settle();
        QVERIFY(nav.went.isEmpty());
        QCOMPARE(f->rest.service.requestCount(QStringLiteral("/login")), 0);
        // The typed password stays, so the user can correct one field and submit again.
        QCOMPARE(form.password->text(), kSecret);
        if (OverlayLayer *layer = OverlayLayer::find(&f->rest.window))
            QVERIFY(!layer->topEntry());
        // Another try is allowed.
        f->rest.service.clearRequests();
        form.submit();
        QTRY_COMPARE(f->rest.service.requestCount(QStringLiteral("/register")), 1);
    }

    // The narrow state and its countdown survive the desktop card; the card's own countdown is idle.
    void widthSwapKeepsNarrowState()
    {
        // Stands in for the captcha dialog and reports success at once, so a click on the code
        // button goes straight on to the SMS request.
        SmsCodeController::captchaHook() = [](QWidget *, SmsCodeController::CaptchaPassed passed) {
            passed(QStringLiteral("cap"), QStringLiteral("ab12"));
        };
        f->rest.service.on("POST", QStringLiteral("/captcha/sms/code"),
                           [](const FakeRequest &) { return FakeResponse::envelope(200); });
        RegisterPage *page = showRegister(400);
        page->phoneField()->setText(QStringLiteral("13800000000"));
        QTest::mouseClick(page->codeButton(), Qt::LeftButton);
        QTRY_VERIFY(page->smsController().counting());
        // The countdown starts once the service accepted.
        QTRY_COMPARE(RestFixture::toastText(), QStringLiteral("验证码已发送至您的手机"));
        // 60 - 5 = 55. The toast was awaited first, because time advanced before the service
        // accepted would not count towards these seconds.
        clock->advance(5s);
        QCOMPARE(page->codeButton()->text(), QStringLiteral("55s"));
        QVERIFY(!page->codeButton()->isEnabled());

        // The page is not resized along with the window, so both are set; the page's own width is
        // what swaps the layout.
        f->rest.window.resize(1000, 720);
        page->resize(1000, 720);
        QVERIFY(page->desktopCard());
        QCOMPARE(page->desktopCard()->codeButton()->text(), QStringLiteral("获取验证码"));
        // Text typed on the card must not flow back: after narrowing, the phone field still holds
        // the number entered before the swap.
        page->desktopCard()->phoneField()->setText(QStringLiteral("typed on the card"));

        f->rest.window.resize(400, 720);
        page->resize(400, 720);
        QVERIFY(!page->desktopCard());
        QCOMPARE(page->phoneField()->text(), QStringLiteral("13800000000"));
        // 54 rather than 59 or 60 shows that the countdown kept its place through the swap and was
        // not started again.
        clock->advance(1s);
        QCOMPARE(page->codeButton()->text(), QStringLiteral("54s"));
    }

    void linksLeaveThePage_data()
    {
        // With a page beneath, the link pops back to it; opened alone there is nothing to return
        // to, so it goes to /login instead.
        QTest::addColumn<bool>("canPop");
        QTest::addColumn<QString>("expected");
        QTest::newRow("page beneath") << true << QStringLiteral("pop");
        QTest::newRow("opened alone") << false << QStringLiteral("go /login");
    }
    void linksLeaveThePage()
    {
        QFETCH(bool, canPop);
        QFETCH(QString, expected);
        nav.canPop = canPop;
        RegisterPage *page = showRegister(400);
        page->openLogin();
        QCOMPARE(nav.went, QStringList{expected});
    }

    // ---------------------------------------------------------------- password reset

    void resetChecks_data()
    {
        QTest::addColumn<QStringList>("values"); // phone, code, new, confirmation
        QTest::addColumn<QString>("toast");
        QTest::newRow("all empty") << QStringList{{}, {}, {}, {}} << QStringLiteral("请输入手机号");
        QTest::newRow("no code") << QStringList{QStringLiteral("138"), QStringLiteral(" "), {}, {}}
                                 << QStringLiteral("请输入验证码");
        QTest::newRow("no new password") << QStringList{QStringLiteral("138"), QStringLiteral("1"), {}, {}}
                                         << QStringLiteral("请输入新的密码");
        QTest::newRow("no confirmation")
            << QStringList{QStringLiteral("138"), QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("  ")}
            << QStringLiteral("请确认密码");
        // The two entries differ only in the case of one letter, so the comparison has to be
        // case-sensitive.
        QTest::newRow("case differs")
            << QStringList{QStringLiteral("138"), QStringLiteral("1"), QStringLiteral("Abc"), QStringLiteral("abc")}
            << QStringLiteral("两次输入的密码不一致");
    }
    void resetChecks()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, toast);
        auto *page = new ForgotPasswordPage(nav.navigation(), std::nullopt, &f->rest.window);
        page->phoneField()->setText(values[0]);
        page->codeField()->setText(values[1]);
        page->passwordField()->setText(values[2]);
        page->confirmField()->setText(values[3]);
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QCOMPARE(RestFixture::toastText(), toast);
        f->settle();
        // Without a path the count covers all requests, so nothing whatever may have been sent.
        QCOMPARE(f->rest.service.requestCount(), 0);
        // A failed check leaves the entry exactly as typed.
        QCOMPARE(page->passwordField()->text(), values[2]);
    }

    void resetSucceeds_data()
    {
        // The optional mode has to survive the reset: \"add\" comes back as /login?mode=add, while
        // no value gives plain /login with no query.
        QTest::addColumn<std::optional<QString>>("mode");
        QTest::addColumn<QString>("location");
        QTest::newRow("sign-in") << std::optional<QString>() << QStringLiteral("go /login");
        QTest::newRow("adding an account") << std::optional<QString>(QStringLiteral("add"))
                                           << QStringLiteral("go /login?mode=add");
    }
    void resetSucceeds()
    {
        QFETCH(std::optional<QString>, mode);
        QFETCH(QString, location);
        LogCapture log;
        f->rest.service.on("PUT", QStringLiteral("/resetPwd"),
                           [](const FakeRequest &) { return FakeResponse::envelope(200).withDelay(100); });
        auto *page = new ForgotPasswordPage(nav.navigation(), mode, &f->rest.window);
        page->phoneField()->setText(QStringLiteral(" 13800000000"));
        page->codeField()->setText(QStringLiteral("4321 "));
        // \" n \" and \"n\" agree only after trimming, and both reach the service as \"n\".
        page->passwordField()->setText(QStringLiteral(" n "));
        page->confirmField()->setText(QStringLiteral("n"));
        page->_handleResetPassword();
        // True as soon as the call returns, before any event is processed, so the second call
        // below already meets the guard.
        QVERIFY(page->busy());
        page->_handleResetPassword(); // ignored while the first runs
        QTRY_COMPARE(f->rest.service.requestCount(QStringLiteral("/resetPwd")), 1);
        clock->advance(100ms); // the service's answer
        QTRY_COMPARE(nav.went, QStringList{location});
        QCOMPARE(RestFixture::toastText(), QStringLiteral("密码重置成功！请重新登录"));
        const QList<FakeRequest> sent = f->rest.service.requestsTo(QStringLiteral("/resetPwd"));
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = bodyOf(sent.first());
        QCOMPARE(body.value(QStringLiteral("phone")).toString(), QStringLiteral("13800000000"));
        QCOMPARE(body.value(QStringLiteral("code")).toString(), QStringLiteral("4321"));
        QCOMPARE(body.value(QStringLiteral("password")).toString(), QStringLiteral("n"));
        QCOMPARE(body.value(QStringLiteral("confirmPassword")).toString(), QStringLiteral("n"));
        // Searched with its quotes, as it would stand in logged JSON; a bare n would match
        // ordinary log text.
        QCOMPARE(log.count(QStringLiteral("\"n\"")), 0);
    }

    void resetRefusedStays()
    {
        f->rest.service.on("PUT", QStringLiteral("/resetPwd"), [](const FakeRequest &) {
            return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("验证码错误"));
        });
        auto *page = new ForgotPasswordPage(nav.navigation(), std::nullopt, &f->rest.window);
        page->phoneField()->setText(QStringLiteral("13800000000"));
        page->codeField()->setText(QStringLiteral("0000"));
        page->passwordField()->setText(QStringLiteral("pw"));
        page->confirmField()->setText(QStringLiteral("pw"));
        page->_handleResetPassword();
        QTRY_COMPARE(RestFixture::toastText(), QStringLiteral("验证码错误"));
        // Waited for on its own, since the toast may appear before the page has left its busy
        // state.
        QTRY_VERIFY(!page->busy());
        QVERIFY(nav.went.isEmpty());
        // The rejected code remains in its field for correction.
        QCOMPARE(page->codeField()->text(), QStringLiteral("0000"));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        // Two themes times three pages make six rows. The row name is also the name under which
        // the picture is saved, so it must stay unique.
        for (bool dark : {false, true}) {
            const char *theme = dark ? "dark" : "light";
            QTest::newRow(qPrintable(QStringLiteral("register_%1").arg(QLatin1String(theme))))
                << QStringLiteral("register") << 400 << dark;
            QTest::newRow(qPrintable(QStringLiteral("register_desktop_%1").arg(QLatin1String(theme))))
                << QStringLiteral("register") << 1000 << dark;
            QTest::newRow(qPrintable(QStringLiteral("forgot_password_%1").arg(QLatin1String(theme))))
                << QStringLiteral("forgot") << 400 << dark;
        }
    }
    void screenshots()
    {
        QFETCH(QString, page);
        QFETCH(int, width);
        QFETCH(bool, dark);
        // Set before the page is built, so that its widgets are created under the theme they are
        // drawn in.
        applyTheme(dark);
        QWidget *shown = nullptr;
        QToolButton *codeButton = nullptr;
        if (page == QStringLiteral("register")) {
            RegisterPage *r = showRegister(width);
            formOf(*r).phone->setText(QStringLiteral("13800000000"));
            formOf(*r).agree(true);
            // Takes the button from the layout on screen; the narrow page's button would say
            // nothing about the desktop card.
            codeButton = r->desktopCard() ? r->desktopCard()->codeButton() : r->codeButton();
            shown = r;
        } else {
            f->rest.window.resize(width, 720);
            auto *forgot = new ForgotPasswordPage(nav.navigation(), std::nullopt, &f->rest.window);
            forgot->phoneField()->setText(QStringLiteral("13800000000"));
            codeButton = forgot->codeButton();
            shown = forgot;
            shown->resize(f->rest.window.size());
            f->rest.window.show();
            shown->show();
        }
        // Grabbing before the pending layout events have run could capture widgets at their old
        // positions.
        testing::settleEvents(); // the layout settles
        saveAccountScreenshot(*shown, QString::fromLatin1(QTest::currentDataTag()));

        // The countdown on the disabled code button stays readable.
        SmsCodeController::captchaHook() = [](QWidget *, SmsCodeController::CaptchaPassed passed) {
            passed(QStringLiteral("cap-1"), QStringLiteral("ab12"));
        };
        f->rest.service.on("POST", QStringLiteral("/captcha/sms/code"),
                           [](const FakeRequest &) { return FakeResponse::envelope(200, QJsonValue::Null); });
        codeButton->click();
        QTRY_VERIFY(!codeButton->isEnabled());
        // The manual clock stands still here, so the text is sure to read 60 in both the check and
        // the picture.
        QVERIFY(codeButton->text().startsWith(QStringLiteral("60")));
        testing::settleEvents();
        // More than 150 of the possible 765; the measured value becomes the failure message, which
        // helps when a theme colour changes.
        QVERIFY2(textContrast(*codeButton) > 150, qPrintable(QString::number(textContrast(*codeButton))));
        saveAccountScreenshot(*shown, QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral("_countdown"));
        // Leaves the dark theme in force, whichever theme the row was drawn in.
        applyTheme(true);
    }
};

QTEST_MAIN(TestRegistrationPages)
#include "test_registration_pages.moc"
