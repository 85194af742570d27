/*
 * Drives the sign-in pages through the app's router against a fake service: password, SMS and QR
 * sign-in, the risk answer, adding a second account, and the layout and theme around them. Each
 * test that needs the router builds a SignInFixture, sets the replies it wants, acts on the page
 * and then checks requests, stored values, token and location. Timers move when the test advances
 * the manual clock, while requests and answers still need the event loop, hence the QTRY waits and
 * drain() calls. The captcha hook, the push hook and the toast window are process-wide, so they
 * are set and reset in pairs.
 */
#include "app/app_router.h"
#include "app/main_page.h"
#include "app/my_app.h"
#include "app/splash_page.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/theme/app_settings_providers.h"
#include "core/theme/app_themes.h"
#include "features/auth/pages/desktop_login_page.h"
#include "features/auth/pages/login_page.h"
#include "features/auth/pages/sign_in_routes.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/auth/providers/qr_login_controller.h"
#include "features/auth/providers/sms_code_controller.h"
#include "support/session_fixture.h"
#include "support/code_picture.h"
#include "support/manual_clock.h"
#include "shared/widgets/list_controls.h"
#include "shared/widgets/overlay_layer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// These differ from the "tok-old" and "ref-old" that a signed-in fixture starts with, so a test
// can tell which session is live.
const QString kToken = QStringLiteral("tok-new");
const QString kRefresh = QStringLiteral("ref-new");

// The id goes out as a JSON number, so it must be numeric text: "5" becomes 5 with user name "u5",
// while text that doesn't parse would become 0.
QJsonObject profile(const QString &id, const QString &name)
{
    QJsonObject p;
    p.insert(QStringLiteral("id"), id.toLongLong());
    p.insert(QStringLiteral("nickName"), name);
    p.insert(QStringLiteral("userName"), QStringLiteral("u") + id);
    return p;
}

QJsonObject tokens(const QString &access = kToken, const QString &refresh = kRefresh)
{
    QJsonObject r;
    r.insert(QStringLiteral("accessToken"), access);
    r.insert(QStringLiteral("refreshToken"), refresh);
    return r;
}

// A failed QVERIFY here marks the test as failed but returns from this helper alone, so the caller
// carries on. A picture with the same name from an earlier run is overwritten.
void saveShot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    QVERIFY(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace

// The app's router on a window of a chosen width, the sign-in routes on a
// hand-driven clock, and a fake service that signs in and serves a profile
// per access token.
class SignInFixture {
public:
    // The order matters: handlers and stored tokens come first, so that whatever the container and
    // router start finds them in place. The hooks and routes need the router, and the view needs
    // the window.
    explicit SignInFixture(QSize size, bool signedIn = false)
    {
        session.rest.service.onPrefix("GET", QStringLiteral("/home/"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject());
        });
        // The access token decides the profile: "tok-old" gives user 5 and any other value user 9.
        // A changed user id therefore shows that the profile was fetched again with the new token.
        session.rest.service.on("GET", QStringLiteral("/user/self"), [](const FakeRequest &r) {
            const bool old = r.header("accesstoken") == "tok-old";
            return FakeResponse::envelope(200, old ? profile(QStringLiteral("5"), QStringLiteral("老账号"))
                                                   : profile(QStringLiteral("9"), QStringLiteral("新账号")));
        });
        // Reply and delay are read when the request arrives, so a test can change both members
        // after the fixture is built.
        session.rest.service.on("POST", QStringLiteral("/login"), [this](const FakeRequest &) {
            return FakeResponse::envelope(200, loginReply).withDelay(loginDelayMs);
        });
        session.rest.service.on("POST", QStringLiteral("/loginSms"), [this](const FakeRequest &) {
            return FakeResponse::envelope(200, loginReply);
        });
        session.rest.service.on("POST", QStringLiteral("/captcha/sms/code"), [](const FakeRequest &) {
            return FakeResponse::envelope(200);
        });
        // Each request gets its own code, q1, then q2 and so on, which lets a test tell a fresh
        // code from one shown earlier.
        session.rest.service.on("POST", QStringLiteral("/qrLogin/generate"), [this](const FakeRequest &) {
            QJsonObject data;
            data.insert(QStringLiteral("qrCode"), QStringLiteral("q%1").arg(++generated));
            data.insert(QStringLiteral("pollToken"), QStringLiteral("poll"));
            data.insert(QStringLiteral("qrImage"), picture);
            return FakeResponse::envelope(200, data);
        });
        // Each request uses up one scripted status. With SCANNED and CONFIRMED queued, the first
        // poll gets SCANNED, the second CONFIRMED with its authCode, and a third an answer without
        // data, so unscripted polls still succeed.
        session.rest.service.onPrefix("GET", QStringLiteral("/qrLogin/status/"), [this](const FakeRequest &) {
            if (statuses.isEmpty())
                return FakeResponse::envelope(200);
            QJsonObject data;
            data.insert(QStringLiteral("status"), statuses.first());
            if (statuses.first() == QLatin1String("CONFIRMED"))
                data.insert(QStringLiteral("authCode"), QStringLiteral("auth-1"));
            statuses.removeFirst();
            return FakeResponse::envelope(200, data);
        });
        session.rest.service.on("POST", QStringLiteral("/qrLogin/exchange"), [this](const FakeRequest &) {
            return FakeResponse::envelope(200, loginReply);
        });
        // The stored id matches the profile served for "tok-old". Seeding has to come before
        // makeContainer(), so that the container starts on a store that already holds the session.
        if (signedIn) {
            session.rest.storeTokens(QStringLiteral("tok-old"), QStringLiteral("ref-old"));
            session.rest.store.setValue(QStringLiteral("active_user_id"), QStringLiteral("5"));
        }
        ref = &session.makeContainer();
        router = &routerProvider(*ref);
        router->view()->setAnimated(false);
        MyApp::installNavigation(*router);
        MainPage::install(*ref, *router);
        registerSignInRoutes(router->registry(), *ref);
        // Records what a page hands over and still performs the push, so a test can check both the
        // extra and the resulting location. The lambda holds this fixture's pointer, which is why
        // the destructor clears it.
        CurrentUserNotifier::screens().pushWithExtra = [this](QWidget *, QString location, QJsonObject extra) {
            pushedExtras << extra;
            router->push(location, extra.toVariantMap());
        };
        window.resize(size);
        // Changing the parent hides a widget, so this comes before window.show(), which then shows
        // the view along with the window.
        router->view()->setParent(&window);
        router->view()->resize(size);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        ToastUtil::navigatorKey().attach(&window);
    }
    // The body runs before the members are destroyed. The hook is emptied and the toast key moved
    // to the session's window while both windows still exist, so neither refers to this fixture
    // afterwards.
    ~SignInFixture()
    {
        CurrentUserNotifier::screens().pushWithExtra = {};
        ToastUtil::navigatorKey().attach(&session.rest.window);
    }

    // Waits until the router shows the sign-in page and returns it.
    LoginPage *loginPage()
    {
        // The wait reports just success or failure, so the page is looked up again below. After
        // five seconds without it the result is null, which callers have to check before use.
        if (!QTest::qWaitFor([this]() { return qobject_cast<LoginPage *>(router->view()->currentPage()); }, 5000))
            return nullptr;
        return qobject_cast<LoginPage *>(router->view()->currentPage());
    }
    // Null has two causes: the sign-in page never came, or it is there in the narrow layout. The
    // wait covers the page and not a layout change still under way.
    DesktopLoginPage *card()
    {
        LoginPage *page = loginPage();
        return page ? page->desktopCard() : nullptr;
    }
    [[nodiscard]] const QHash<QString, QString> &stored() const { return session.rest.store.values(); }
    // Later matches overwrite earlier ones, so the last request to exactly this path wins. Without
    // a match the body is empty, and a comparison with an expected value then fails.
    [[nodiscard]] QJsonObject lastBody(const QString &path) const
    {
        QJsonObject body;
        for (const FakeRequest &r : session.rest.service.requests())
            if (r.path == path)
                body = r.json().toObject();
        return body;
    }
    // Two seconds make one status poll due, and they also take two seconds off the code's
    // countdown. Waiting for the request count to rise before draining ensures that the poll has
    // left, and draining then lets its answer reach the page. Queue the status first, because the
    // handler reads it when the request comes in.
    void poll()
    {
        const int before = session.rest.service.requestCount();
        clock.advance(2s);
        QTRY_VERIFY(session.rest.service.requestCount() > before);
        session.rest.drain();
    }

    ManualClock clock; // before anything that starts timers
    SessionFixture session;
    ProviderContainer *ref = nullptr;
    AppRouter *router = nullptr;
    // Declared after the session and so destroyed before it: the router's view, a child of this
    // window, goes while the container still exists.
    QWidget window;
    // Starts as a successful sign-in and serves /login, /loginSms and /qrLogin/exchange alike. The
    // risk test swaps in an answer without tokens.
    QJsonObject loginReply = tokens();
    // Milliseconds on the manual clock: with a value set, the /login answer stays out until the
    // test advances the clock that far.
    int loginDelayMs = 0;
    QStringList statuses;
    QString picture = QString::fromLatin1(testing::codePictureDataUrl());
    int generated = 0;
    // One entry for each push through the hook, in order, so the size also reveals a double push.
    QList<QJsonObject> pushedExtras;
};

class TestSignInPages final : public QObject {
    Q_OBJECT

private slots:
    // Both settings are process-wide and hold for all tests below. The hook answers within the
    // call, so asking for an SMS code goes on to the request without a dialog to operate.
    void initTestCase()
    {
        OverlayLayer::setAnimationsEnabled(false);
        // No captcha dialog here: every answer passes.
        SmsCodeController::captchaHook() = [](QWidget *, SmsCodeController::CaptchaPassed passed) {
            passed(QStringLiteral("cid"), QStringLiteral("1234"));
        };
    }
    void cleanupTestCase() { SmsCodeController::captchaHook() = {}; }

    void layoutFollowsWidth()
    {
        SignInFixture f(QSize(1000, 700));
        LoginPage *page = f.loginPage();
        QVERIFY(page);
        QVERIFY(page->desktopCard());
        // Set while the card covers the narrow page, to see later that the mode belongs to the
        // page and not to the card.
        page->setSmsMode(true);
        f.window.resize(600, 700);
        // The view is a plain child without a layout around it, so resizing the window alone would
        // leave the view at its old width.
        f.router->view()->resize(600, 700);
        QTRY_VERIFY(!page->desktopCard());
        QVERIFY(page->isSmsMode()); // the narrow page's state outlives the card
        f.window.resize(1000, 700);
        f.router->view()->resize(1000, 700);
        QTRY_VERIFY(page->desktopCard());
        // The card made on widening starts with the QR code, although the page beneath is still in
        // SMS mode.
        QVERIFY(page->desktopCard()->isQrMode());
    }

    // ------------------------------------------------------------ desktop card

    void passwordSignInEndToEnd()
    {
        SignInFixture f(QSize(1000, 700));
        DesktopLoginPage *card = f.card();
        QVERIFY(card);
        // The card opens with the QR code. Leaving that mode must stop its timers, or polling
        // would go on behind the account form.
        card->switchMode();
        QVERIFY(!card->isQrMode());
        QVERIFY(!card->qrController().timersRunning());
        // The spaces around both values must be gone from the request body and from the saved
        // values checked further down.
        card->accountField()->setText(QStringLiteral("  alice "));
        card->passwordField()->setText(QStringLiteral(" pw1 "));

        // Without the tick the handler has to stop before any request. The toast is read at once
        // because this check doesn't wait for the network.
        card->_handleLogin();
        QCOMPARE(RestFixture::toastText(), QStringLiteral("请先同意服务协议与隐私政策"));
        QCOMPARE(f.session.rest.service.requestCount(QStringLiteral("/login")), 0);

        card->setAgreementTicked(true);
        // Counts how often the token key has been read from the store so far. Comparing the count
        // before and after sign-in shows reads caused by the sign-in itself, whatever happened
        // during start-up.
        const auto tokenReads = [&f]() { return f.session.rest.store.readKeys().count(QStringLiteral("auth_token")); };
        const qsizetype readsBefore = tokenReads();
        // A real click, unlike the direct call above, also proves that the button is connected to
        // the handler.
        QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
        QTRY_COMPARE(f.router->currentLocation(), QStringLiteral("/"));
        QTRY_COMPARE(RestFixture::toastText(), QStringLiteral("登录成功！"));
        const QJsonObject body = f.lastBody(QStringLiteral("/login"));
        QCOMPARE(body.value(QStringLiteral("userName")).toString(), QStringLiteral("alice"));
        QCOMPARE(body.value(QStringLiteral("password")).toString(), QStringLiteral("pw1"));
        QVERIFY(!body.value(QStringLiteral("deviceCode")).toString().isEmpty());
        // The device code must be the identifier kept in the store under guest_uid, not one made
        // up for this request.
        QCOMPARE(body.value(QStringLiteral("deviceCode")).toString(), f.stored().value(QStringLiteral("guest_uid")));
        QVERIFY(!body.value(QStringLiteral("deviceBrand")).toString().isEmpty());
        QCOMPARE(f.ref->authTokenProvider.value(), std::optional<QString>(kToken));
        QTRY_VERIFY(f.session.socketSignIns >= 1);
        QCOMPARE(f.stored().value(QStringLiteral("last_login_account")), QStringLiteral("alice"));
        QCOMPARE(f.stored().value(QStringLiteral("last_login_password")), QStringLiteral("pw1"));
        QVERIFY(qobject_cast<MainPage *>(f.router->view()->currentPage()));
        // The profile, the link and the sync took the new token without asking the keychain for it back.
        QCOMPARE(tokenReads(), readsBefore);
    }

    void accountChecks_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("toast");
        // Both inputs are empty here as well, so getting the agreement toast proves that the tick
        // is checked before the fields.
        QTest::newRow("no tick, before the inputs") << false << "" << "" << "请先同意服务协议与隐私政策";
        // Fields holding just spaces count as empty, and the card uses one message for either
        // field, unlike the narrow page with a message for each.
        QTest::newRow("blank account") << true << "   " << "pw" << "手机号或密码不能为空";
        QTest::newRow("blank password") << true << "bob" << "  " << "手机号或密码不能为空";
    }
    void accountChecks()
    {
        QFETCH(bool, ticked);
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, toast);
        SignInFixture f(QSize(1000, 700));
        DesktopLoginPage *card = f.card();
        QVERIFY(card);
        card->switchMode();
        card->setAgreementTicked(ticked);
        card->accountField()->setText(account);
        card->passwordField()->setText(password);
        card->_handleLogin();
        QCOMPARE(RestFixture::toastText(), toast);
        // A request sent by mistake might still be waiting in the event loop, so the zero count
        // means something only after draining.
        f.session.rest.drain();
        QCOMPARE(f.session.rest.service.requestCount(QStringLiteral("/login")), 0);
    }

    void enterInTheLastFieldSignsInLikeTheButton_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("buttonEnabled");
        // Three forms with three rows each: Return, keypad Enter, and Return with the button
        // disabled. The last one guards against the key getting round a button that can't be
        // clicked.
        for (const char *form : {"card", "password", "sms"}) {
            QTest::addRow("%s, Return", form) << QString::fromLatin1(form) << int(Qt::Key_Return) << true;
            QTest::addRow("%s, keypad Enter", form) << QString::fromLatin1(form) << int(Qt::Key_Enter) << true;
            QTest::addRow("%s, button disabled", form) << QString::fromLatin1(form) << int(Qt::Key_Return) << false;
        }
    }
    void enterInTheLastFieldSignsInLikeTheButton()
    {
        QFETCH(QString, form);
        QFETCH(int, key);
        QFETCH(bool, buttonEnabled);
        const bool desktop = form == QLatin1String("card");
        const bool sms = form == QLatin1String("sms");
        SignInFixture f(desktop ? QSize(1000, 700) : QSize(420, 760));
        LoginPage *page = f.loginPage();
        QVERIFY(page);
        // The button has the same object name on the card and on the narrow page, so the search
        // starts from the form under test to find the right one.
        QWidget *buttonOwner = page;
        QLineEdit *first = nullptr;
        QLineEdit *last = nullptr;
        if (desktop) {
            DesktopLoginPage *card = page->desktopCard();
            QVERIFY(card);
            card->switchMode();
            card->setAgreementTicked(true);
            buttonOwner = card;
            first = card->accountField();
            last = card->passwordField();
        } else {
            QVERIFY(!page->desktopCard());
            page->toggleAgreement();
            page->setSmsMode(sms);
            // One number serves as phone or account and "4321" as code or password. Both endpoints
            // receive the first field as userName, so a single check at the end fits all three
            // forms.
            first = sms ? page->phoneField() : page->accountField();
            last = sms ? page->codeField() : page->passwordField();
        }
        auto *button = buttonOwner->findChild<QPushButton *>(QStringLiteral("loginButton"));
        QVERIFY(button);
        // Done after the mode and the agreement are set, so that neither of those steps can change
        // the state that this row asks for.
        button->setEnabled(buttonEnabled);
        first->setText(QStringLiteral("13900000000"));
        last->setFocus();
        QTest::keyClicks(last, QStringLiteral("4321"));
        // A keypad Enter press carries the keypad modifier in Qt, so the simulated key includes it
        // as well.
        QTest::keyClick(last, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

        const QString path = sms ? QStringLiteral("/loginSms") : QStringLiteral("/login");
        if (!buttonEnabled) {
            // After draining there must be no request, and the sign-in page must still be showing.
            f.session.rest.drain();
            QCOMPARE(f.session.rest.service.requestCount(path), 0);
            QVERIFY(f.loginPage());
            return;
        }
        QTRY_COMPARE(f.router->currentLocation(), QStringLiteral("/"));
        // Exactly one request: if the key both pressed the button and triggered the field's own
        // signal, the form would be sent twice.
        QCOMPARE(f.session.rest.service.requestCount(path), 1);
        QCOMPARE(f.lastBody(path).value(QStringLiteral("userName")).toString(), QStringLiteral("13900000000"));
    }

    void savedValuesAndTheHiddenPassword()
    {
        // The fixture may already have built its first card before the values are stored, so the
        // test goes narrow and wide again to get a new one.
        SignInFixture f(QSize(1000, 700));
        f.session.rest.store.setValue(QStringLiteral("last_login_phone"), QStringLiteral("13800000000"));
        f.session.rest.store.setValue(QStringLiteral("last_login_password"), QStringLiteral("secret"));
        LoginPage *page = f.loginPage();
        QVERIFY(page);
        // A card made after the values were saved reads them.
        f.window.resize(600, 700);
        f.router->view()->resize(600, 700);
        QTRY_VERIFY(!page->desktopCard());
        // Only a phone number was saved, with no account, so the account field has to fall back to
        // the phone.
        QTRY_COMPARE(page->accountField()->text(), QStringLiteral("13800000000"));
        QCOMPARE(page->phoneField()->text(), QStringLiteral("13800000000"));
        f.window.resize(1000, 700);
        f.router->view()->resize(1000, 700);
        QTRY_VERIFY(page->desktopCard());
        // This is a new card. A pointer taken before the window went narrow must not be used here.
        DesktopLoginPage *card = page->desktopCard();
        QTRY_COMPARE(card->passwordField()->text(), QStringLiteral("secret"));
        QCOMPARE(card->accountField()->text(), QStringLiteral("13800000000"));

        card->switchMode();
        // A password filled in from the store can't be revealed: the first toggle leaves the field
        // masked. Once a Backspace has edited it, the next toggle shows the text.
        card->togglePasswordHidden();
        QCOMPARE(card->passwordField()->echoMode(), QLineEdit::Password);
        QTest::keyClick(card->passwordField(), Qt::Key_Backspace);
        card->togglePasswordHidden();
        QCOMPARE(card->passwordField()->echoMode(), QLineEdit::Normal);

        // The narrow page applies the rule to its own field. That one wasn't edited, so it stays
        // masked even though the card's field is now readable.
        page->togglePasswordHidden();
        QCOMPARE(page->passwordField()->echoMode(), QLineEdit::Password);
    }

    void qrSignInThroughScannedAndConfirmed()
    {
        SignInFixture f(QSize(1000, 700));
        DesktopLoginPage *card = f.card();
        QVERIFY(card);
        // The picture comes with the answer to the generate request, so the test waits for it. The
        // countdown then starts from 300 seconds.
        QTRY_COMPARE(card->boxContent(), DesktopLoginPage::BoxContent::image);
        QCOMPARE(card->countdownText(), QStringLiteral("有效期剩 300 秒"));
        QCOMPARE(card->subtitleText(), QStringLiteral("请使用Orvane手机客户端扫描二维码"));

        f.statuses << QStringLiteral("WAITING");
        f.poll();
        QCOMPARE(card->boxContent(), DesktopLoginPage::BoxContent::image);
        // The poll moved the clock by two seconds, so 300 has become 298, and a WAITING answer
        // leaves the picture in place.
        QCOMPARE(card->countdownText(), QStringLiteral("有效期剩 298 秒"));

        f.statuses << QStringLiteral("SCANNED");
        f.poll();
        // A scan replaces the picture and the subtitle but doesn't sign in yet; that takes the
        // confirmation.
        QCOMPARE(card->boxContent(), DesktopLoginPage::BoxContent::scanned);
        QCOMPARE(card->subtitleText(), QStringLiteral("已扫码，请在手机上确认登录"));

        f.statuses << QStringLiteral("CONFIRMED");
        f.poll();
        QTRY_COMPARE(f.router->currentLocation(), QStringLiteral("/"));
        QTRY_COMPARE(RestFixture::toastText(), QStringLiteral("登录成功！"));
        // CONFIRMED brings no tokens, just the authCode "auth-1". The app has to trade it once at
        // the exchange endpoint, whose reply holds the tokens.
        QCOMPARE(f.session.rest.service.requestCount(QStringLiteral("/qrLogin/exchange")), 1);
        const QJsonObject body = f.lastBody(QStringLiteral("/qrLogin/exchange"));
        QCOMPARE(body.value(QStringLiteral("authCode")).toString(), QStringLiteral("auth-1"));
        QCOMPARE(f.ref->authTokenProvider.value(), std::optional<QString>(kToken));
        QTRY_VERIFY(f.session.socketSignIns >= 1);
        // A code sign-in has no account or password to keep.
        QVERIFY(!f.stored().contains(QStringLiteral("last_login_account")));
        QVERIFY(!f.stored().contains(QStringLiteral("last_login_password")));
    }

    void countdownTickRepaintsOnlyItsLabel()
    {
        SignInFixture f(QSize(1000, 700));
        DesktopLoginPage *card = f.card();
        QVERIFY(card);
        QTRY_COMPARE(card->boxContent(), DesktopLoginPage::BoxContent::image);
        // Everything painted while the window first appears has to be over before the spy starts,
        // or it would be counted as part of a tick.
        QVERIFY(QTest::qWaitForWindowExposed(card->window()));
        auto *label = card->findChild<QLabel *>(QStringLiteral("qrCountdown"));
        QVERIFY(label);
        QCoreApplication::processEvents();

        // Records, in the page's coordinates, what every widget of the page repainted.
        struct PaintSpy final : QObject {
            QWidget *page = nullptr;
            QRegion painted;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint) {
                    auto *w = static_cast<QWidget *>(watched);
                    // A paint region is in the widget's own coordinates. Shifting it by the
                    // widget's position in the card makes regions from different widgets
                    // comparable.
                    const QRegion r = static_cast<QPaintEvent *>(event)->region();
                    painted += r.translated(w->mapTo(page, QPoint(0, 0)));
                }
                // False passes the event on, so the widgets still paint as usual while being
                // watched.
                return false;
            }
        } spy;
        spy.page = card;
        card->installEventFilter(&spy);
        // Covers the children that exist now; a widget created later would go unnoticed. The spy
        // is destroyed before the fixture, and Qt drops a destroyed filter from the objects it
        // watched.
        for (QWidget *w : card->findChildren<QWidget *>())
            w->installEventFilter(&spy);
        // The card's shadow has been rendered once by now. The count must not rise with the ticks
        // or with the full repaint at the end, which means that the rendered shadow is reused.
        const int renders = card->cardShadowRenders();
        QCOMPARE(renders, 1);

        for (int i = 0; i < 3; ++i) {
            spy.painted = QRegion();
            f.clock.advance(1s);
            QTRY_VERIFY(!spy.painted.isEmpty());
            // Measured after the tick, in case the new text changed the label's geometry. The test
            // looks at areas and not at which widget painted, because Qt also repaints the parents
            // beneath a child that isn't opaque. Since the label's area is a rectangle, checking
            // the bounding rectangle is as strict as checking each painted part.
            const QRect labelArea(label->mapTo(card, QPoint(0, 0)), label->size());
            QVERIFY2(labelArea.contains(spy.painted.boundingRect()),
                     qPrintable(QStringLiteral("painted %1,%2 %3x%4")
                                    .arg(spy.painted.boundingRect().x())
                                    .arg(spy.painted.boundingRect().y())
                                    .arg(spy.painted.boundingRect().width())
                                    .arg(spy.painted.boundingRect().height())));
        }
        // Forces the whole card to paint, the case in which a shadow that isn't kept would be
        // rendered again.
        card->repaint();
        QCOMPARE(card->cardShadowRenders(), renders);
    }

    void expiredVeilAt301Seconds()
    {
        SignInFixture f(QSize(1000, 700));
        DesktopLoginPage *card = f.card();
        QVERIFY(card);
        QTRY_COMPARE(card->boxContent(), DesktopLoginPage::BoxContent::image);
        const QColor primary = themeExt(card).primaryColor;
        // Seconds gone and what shows: at 270 there are 30 left in the primary colour, at 271
        // there are 29 left in red, at 300 the text says 0 with the code still visible, and at 301
        // the veil covers it. No status is scripted, so polls on the way get answers without data.
        f.clock.advance(270s);
        QCOMPARE(card->countdownText(), QStringLiteral("有效期剩 30 秒"));
        QCOMPARE(card->countdownColor(), primary);
        f.clock.advance(1s);
        QCOMPARE(card->countdownColor(), QColor(Qt::red));
        f.clock.advance(29s);
        QCOMPARE(card->countdownText(), QStringLiteral("有效期剩 0 秒"));
        QCOMPARE(card->boxContent(), DesktopLoginPage::BoxContent::image);
        f.clock.advance(1s);
        QCOMPARE(card->boxContent(), DesktopLoginPage::BoxContent::expiredVeil);
        QCOMPARE(card->countdownText(), QString()); // the refresh link instead
        QVERIFY(!card->qrController().timersRunning());
        // Lets answers to earlier polls come in before the tap, so that they can't mix with the
        // request for the new code.
        f.session.rest.drain();

        // A tap on the veil asks for a fresh code.
        QTest::mouseClick(card->findChild<QWidget *>(QStringLiteral("qrCodeBox")), Qt::LeftButton);
        // The second generate request proves that the tap fetched a new code instead of restarting
        // the countdown of the expired one.
        QTRY_COMPARE(f.generated, 2);
        QTRY_COMPARE(card->countdownText(), QStringLiteral("有效期剩 300 秒"));
    }

    void modeSwitchAlwaysShowsAFreshCode()
    {
        SignInFixture f(QSize(1000, 700));
        DesktopLoginPage *card = f.card();
        QVERIFY(card);
        QTRY_COMPARE(f.generated, 1);
        // The timers have to be running first, otherwise the check that the switch stops them
        // would pass without testing it.
        QTRY_VERIFY(card->qrController().timersRunning());
        card->switchMode();
        QVERIFY(!card->qrController().timersRunning());
        card->switchMode();
        QTRY_COMPARE(f.generated, 2);
        // Coming back shows q2 and not q1, although q1 was still far from expiring.
        QTRY_COMPARE(card->qrController().qrCode(), std::optional<QString>(QStringLiteral("q2")));
    }

    void themeSwitchStoresTheOtherMode()
    {
        for (const bool dark : {false, true}) {
            // Applied to the whole application before the fixture exists, so the card is built
            // under the theme that the button is expected to offer a way out of.
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            SignInFixture f(QSize(1000, 700));
            DesktopLoginPage *card = f.card();
            QVERIFY(card);
            auto *button = card->findChild<QToolButton *>(QStringLiteral("themeSwitch"));
            QCOMPARE(button->toolTip(), dark ? QStringLiteral("切换到浅色模式") : QStringLiteral("切换到深色模式"));
            button->click();
            // The provider changes within the click, while the store may be written later, so just
            // the second check waits.
            QCOMPARE(themeModeProvider(*f.ref).value(), dark ? ThemeMode::light : ThemeMode::dark);
            QTRY_COMPARE(f.stored().value(QStringLiteral("theme_mode")), dark ? QStringLiteral("light")
                                                                               : QStringLiteral("dark"));
        }
    }

    // ------------------------------------------------------------ narrow page

    void narrowChecks_data()
    {
        QTest::addColumn<bool>("sms");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("toast");
        // The checks run in the order tick, first field, second field, and each row fails exactly
        // one of them. With both fields filled, this row can fail on the tick alone.
        QTest::newRow("no tick") << false << false << "a" << "b" << "请勾选同意用户协议";
        QTest::newRow("no account") << false << true << " " << "b" << "请输入账号";
        QTest::newRow("no password") << false << true << "a" << " " << "请输入密码";
        QTest::newRow("no phone") << true << true << " " << "1234" << "请输入手机号";
        QTest::newRow("no code") << true << true << "138" << "" << "请输入验证码";
    }
    void narrowChecks()
    {
        QFETCH(bool, sms);
        QFETCH(bool, ticked);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, toast);
        SignInFixture f(QSize(420, 760));
        LoginPage *page = f.loginPage();
        QVERIFY(page);
        QVERIFY(!page->desktopCard());
        // The mode decides which pair of fields the handler reads, so it must match the fields
        // filled below.
        page->setSmsMode(sms);
        if (ticked)
            page->toggleAgreement();
        (sms ? page->phoneField() : page->accountField())->setText(first);
        (sms ? page->codeField() : page->passwordField())->setText(second);
        page->_handleLogin();
        QCOMPARE(RestFixture::toastText(), toast);
        f.session.rest.drain();
        // Adding up both endpoints also catches a request that went out for the wrong mode.
        QCOMPARE(f.session.rest.service.requestCount(QStringLiteral("/login"))
                     + f.session.rest.service.requestCount(QStringLiteral("/loginSms")),
                 0);
    }

    void smsSignInWithCountdown()
    {
        SignInFixture f(QSize(420, 760));
        // An account from an earlier password sign-in. It must still be there at the end, because
        // an SMS sign-in saves the phone number and nothing else of the form.
        f.session.rest.store.setValue(QStringLiteral("last_login_account"), QStringLiteral("keep"));
        LoginPage *page = f.loginPage();
        QVERIFY(page);
        page->toggleAgreement();
        page->setSmsMode(true);
        QCOMPARE(page->smsButtonText(), QStringLiteral("发送验证码"));
        page->phoneField()->setText(QStringLiteral(" 13900000000 "));
        page->findChild<QToolButton *>(QStringLiteral("smsCodeButton"))->click();
        QTRY_COMPARE(RestFixture::toastText(), QStringLiteral("验证码已发送至您的手机"));
        QCOMPARE(f.lastBody(QStringLiteral("/captcha/sms/code")).value(QStringLiteral("phone")).toString(),
                 QStringLiteral("13900000000"));
        // The countdown starts at 60 once the code has been sent and loses one per second on the
        // manual clock.
        QCOMPARE(page->smsButtonText(), QStringLiteral("60s"));
        f.clock.advance(1s);
        QCOMPARE(page->smsButtonText(), QStringLiteral("59s"));
        page->setSmsMode(false);
        // The countdown goes on while the password form is showing: 60 less 1 less 10 leaves 49.
        // If it paused with the mode, 59 would show here.
        f.clock.advance(10s);
        page->setSmsMode(true);
        QCOMPARE(page->smsButtonText(), QStringLiteral("49s"));

        page->codeField()->setText(QStringLiteral(" 4321 "));
        page->_handleLogin();
        QTRY_COMPARE(f.router->currentLocation(), QStringLiteral("/"));
        QTRY_COMPARE(RestFixture::toastText(), QStringLiteral("登录成功！"));
        const QJsonObject body = f.lastBody(QStringLiteral("/loginSms"));
        QCOMPARE(body.value(QStringLiteral("userName")).toString(), QStringLiteral("13900000000"));
        QCOMPARE(body.value(QStringLiteral("code")).toString(), QStringLiteral("4321"));
        QCOMPARE(f.stored().value(QStringLiteral("last_login_phone")), QStringLiteral("13900000000"));
        QCOMPARE(f.stored().value(QStringLiteral("last_login_account")), QStringLiteral("keep"));
        // This way of signing in has no password, so none may appear in the store.
        QVERIFY(!f.stored().contains(QStringLiteral("last_login_password")));
        QTRY_VERIFY(f.session.socketSignIns >= 1);
    }

    void riskAnswerOpensVerificationAndSavesNothing_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::newRow("desktop card") << true;
        QTest::newRow("narrow page") << false;
    }
    void riskAnswerOpensVerificationAndSavesNothing()
    {
        QFETCH(bool, desktop);
        SignInFixture f(desktop ? QSize(1000, 700) : QSize(420, 760));
        // The service accepts the request but returns a risk session in place of tokens. The page
        // must not take such a reply for a finished sign-in.
        f.loginReply = QJsonObject();
        f.loginReply.insert(QStringLiteral("riskSessionId"), QStringLiteral("risk-1"));
        f.loginReply.insert(QStringLiteral("maskedPhone"), QStringLiteral("139****0000"));
        LoginPage *page = f.loginPage();
        QVERIFY(page);
        if (desktop) {
            DesktopLoginPage *card = page->desktopCard();
            card->switchMode();
            card->setAgreementTicked(true);
            card->accountField()->setText(QStringLiteral("alice"));
            card->passwordField()->setText(QStringLiteral("pw1"));
            card->_handleLogin();
        } else {
            page->toggleAgreement();
            page->accountField()->setText(QStringLiteral("alice"));
            page->passwordField()->setText(QStringLiteral("pw1"));
            page->_handleLogin();
        }
        QTRY_COMPARE(f.router->currentLocation(), QStringLiteral("/risk_verification"));
        // A single push. The reply has to reach the next page unchanged, together with the
        // credentials and device values needed to complete the sign-in there.
        QCOMPARE(f.pushedExtras.size(), 1);
        const QJsonObject extra = f.pushedExtras.first();
        QCOMPARE(extra.value(QStringLiteral("riskData")).toObject(), f.loginReply);
        QCOMPARE(extra.value(QStringLiteral("userName")).toString(), QStringLiteral("alice"));
        QCOMPARE(extra.value(QStringLiteral("password")).toString(), QStringLiteral("pw1"));
        QCOMPARE(extra.value(QStringLiteral("deviceCode")).toString(), f.stored().value(QStringLiteral("guest_uid")));
        QVERIFY(!extra.value(QStringLiteral("deviceBrand")).toString().isEmpty());
        // Anything still under way could yet save values or show a toast, so the checks that
        // nothing happened come after draining.
        f.session.rest.drain();
        QVERIFY(!f.stored().contains(QStringLiteral("last_login_account")));
        QVERIFY(!f.stored().contains(QStringLiteral("last_login_password")));
        QVERIFY(RestFixture::toastText() != QStringLiteral("登录成功！"));
        QVERIFY(!f.ref->authTokenProvider.value());
    }

    void addModeKeepsTheSessionUntilTheNewOneStarts()
    {
        // Starts signed in as user 5. The saved account "old" is there to show later that add mode
        // doesn't fill it in.
        SignInFixture f(QSize(1000, 700), true);
        f.session.rest.store.setValue(QStringLiteral("last_login_account"), QStringLiteral("old"));
        QTRY_COMPARE(f.router->currentLocation(), QStringLiteral("/"));
        // The profile arrives some time after the home location shows, so its value is waited for
        // before being read.
        QTRY_VERIFY(currentUserProvider(*f.ref).value().has_value());
        QCOMPARE(currentUserProvider(*f.ref).value()->userId, QStringLiteral("5"));

        // Pushed on top of the home page, not in place of it, so the session underneath goes on
        // while the form is open.
        f.router->push(QStringLiteral("/login?mode=add"));
        DesktopLoginPage *card = f.card();
        QVERIFY(card);
        QVERIFY(card->isAddMode());
        card->switchMode();
        // Gives a pre-fill read from the store time to arrive; checking earlier would find the
        // field empty in any case.
        f.session.rest.drain();
        QCOMPARE(card->accountField()->text(), QString()); // nothing pre-filled in add mode

        // Holds the answer back until the clock moves, which opens a gap between request and reply
        // in which the old session can be checked.
        f.loginDelayMs = 300;
        card->setAgreementTicked(true);
        card->accountField()->setText(QStringLiteral("second"));
        card->passwordField()->setText(QStringLiteral("pw2"));
        card->_handleLogin();
        QTRY_COMPARE(f.session.rest.service.requestCount(QStringLiteral("/login")), 1);
        // The answer is still on its way: the old session goes on.
        QCOMPARE(f.ref->authTokenProvider.value(), std::optional<QString>(QStringLiteral("tok-old")));
        QCOMPARE(currentUserProvider(*f.ref).value()->userId, QStringLiteral("5"));
        QCOMPARE(f.router->currentLocation(), QStringLiteral("/login?mode=add"));

        f.clock.advance(300ms); // the answer
        QTRY_COMPARE(f.ref->authTokenProvider.value(), std::optional<QString>(kToken));
        // One entry is left: the pushed sign-in page is gone and doesn't remain behind the home
        // page of the new account.
        QTRY_COMPARE(f.router->locationStack(), QStringList{QStringLiteral("/")});
        // User 9 is served for the new token, so the profile really was loaded again for the
        // second account.
        QTRY_COMPARE(currentUserProvider(*f.ref).value()->userId, QStringLiteral("9"));
        QTRY_COMPARE(RestFixture::toastText(), QStringLiteral("登录成功！"));
        QCOMPARE(f.stored().value(QStringLiteral("last_login_account")), QStringLiteral("second"));
    }

    void splashFollowsWidth()
    {
        // One width on either side of the 720 limit: 1000 shows no start image and 420 does. The
        // page works without router or service, so no fixture is built.
        for (const int width : {1000, 420}) {
            SplashPage splash;
            splash.resize(width, 700);
            splash.show();
            QVERIFY(QTest::qWaitForWindowExposed(&splash));
            QCOMPARE(splash.showsStartImage(), width < 720);
            QCOMPARE(splash.caption(), QStringLiteral("正在初始化..."));
        }
    }

    void screenshots()
    {
        // Nothing is compared with a reference picture; the test fails if a page doesn't come up
        // or a file can't be saved. The inner blocks end one fixture before the next begins, since
        // both set the same process-wide hooks.
        for (const bool dark : {false, true}) {
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            {
                SignInFixture f(QSize(1000, 700));
                DesktopLoginPage *card = f.card();
                QVERIFY(card);
                QTRY_COMPARE(card->boxContent(), DesktopLoginPage::BoxContent::image);
                // Lets pending layout and paint work finish, so the picture shows the state just
                // reached.
                QApplication::processEvents();
                saveShot(&f.window, QStringLiteral("sign_in_desktop_qr_") + theme);
                card->switchMode();
                card->accountField()->setText(QStringLiteral("alice"));
                card->passwordField()->setText(QStringLiteral("pw"));
                card->setAgreementTicked(true);
                QApplication::processEvents();
                saveShot(&f.window, QStringLiteral("sign_in_desktop_account_") + theme);
            }
            {
                SignInFixture f(QSize(420, 760));
                QVERIFY(f.loginPage());
                QApplication::processEvents();
                saveShot(&f.window, QStringLiteral("sign_in_narrow_") + theme);
            }
        }
    }
};

QTEST_MAIN(TestSignInPages)
#include "test_sign_in_pages.moc"
