/*
 * Runs the session notifier through a session's life against a fake service, a stored key-value
 * set and a local database: restore, sign-in, sign-out, forced sign-out, wiping, incoming frames
 * and the repair of message gaps. Each test works on its own SessionFixture. A test first fills
 * the store, the database and the service's answers, then makes the container and asks for
 * currentUserProvider, because that call sets the restore going. The TURN_ checks are for results
 * that may come some event loop turns later, while a plain QCOMPARE or QVERIFY demands that the
 * state already holds. Where a ManualClock stands, delays end when the test advances it, so the
 * order of request, clock step and check matters.
 */
#include "core/common/async.h"
#include "core/common/signal_wait.h"
#include "core/network/api_exception.h"
#include "core/network/multi_account_manager.h"
#include "core/network/secure_storage_helper.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/message/providers/network_status_notifier.h"
#include "support/call_fixture.h"
#include "support/manual_clock.h"
#include "support/rows.h"
#include "support/session_fixture.h"
#include "support/wait_for.h"
#include "support/wire_samples.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace std::chrono_literals;

namespace {

const QString kToken = QStringLiteral("tok-access-1");
const QString kRefresh = QStringLiteral("tok-refresh-1");
const QString kMe = QStringLiteral("5");
// Differs from both names in profile(), so a check on the nickname tells whether the shown user
// came from the database or from the service.
const QString kCachedName = QStringLiteral("缓存的名字");

// The service's answer for the signed-in user. Its field types are mixed on purpose for the
// checks: a numeric id that must come out as the text kMe, and a level sent as text that must come
// out as a number.
QJsonObject profile(const QString &id = kMe)
{
    QJsonObject p;
    // toLongLong() gives 0 for text that is no number, so an id passed here has to be numeric.
    p.insert(QStringLiteral("id"), id.toLongLong());
    // Two keys that differ only in case carry different names. The restore test expects the value
    // of "nickname", the sign-in test that of "nickName", so mixing up the two keys fails one of
    // them.
    p.insert(QStringLiteral("nickName"), QStringLiteral("小明"));
    p.insert(QStringLiteral("nickname"), QStringLiteral("xiaoming"));
    p.insert(QStringLiteral("userName"), QStringLiteral("u5"));
    p.insert(QStringLiteral("headImage"), QStringLiteral("https://img/5.png"));
    // Sent as text; the restore test expects it back as vipStatus 2.
    p.insert(QStringLiteral("memberLevel"), QStringLiteral("2"));
    p.insert(QStringLiteral("gender"), 1);
    return p;
}

// The sample text frame, with its own id, text and time.
QJsonObject textFrame(const QString &messageId, const QString &content, qint64 sendTime = 1700000001000)
{
    QJsonObject frame = wire::object(QStringLiteral("messages/text_frame.json"));
    // toObject() hands out a copy, so the changed data has to be inserted into the frame again
    // below; without that the sample's own id, text and time would be sent.
    QJsonObject data = frame.value(QLatin1String("data")).toObject();
    data.insert(QStringLiteral("messageId"), messageId);
    data.insert(QStringLiteral("content"), content);
    data.insert(QStringLiteral("sendTime"), sendTime);
    frame.insert(QStringLiteral("data"), data);
    return frame;
}

// Serves both as the probe's time-out and as the clock step that ends it in
// sessionEndsWhileTheLinkIsDown(); the two must stay equal for the probe to finish there.
constexpr std::chrono::milliseconds kProbeWait{400};

// A network probe that is still waiting, on a signal with a time-out, when the session ends.
QCoro::Task<bool> waitingProbe()
{
    // The timer is never started, so its signal cannot come and the wait ends by the time-out,
    // which makes the probe report false. It lives in the coroutine's frame and so stays valid
    // while the wait is suspended.
    QTimer never;
    co_return (co_await waitForSignal(&never, &QTimer::timeout, kProbeWait)).has_value();
}

} // namespace

// QtTest runs the private slots as tests, once for each row where a slot of the same name with
// _data supplies rows. The helpers stand in the plain private section so that they are not taken
// for tests.
class TestCurrentUserNotifier final : public QObject {
    Q_OBJECT

private:
    // Made anew in init() and dropped in cleanup(). References to the container or the notifier
    // that a test takes from it are valid only until then.
    std::unique_ptr<SessionFixture> f;

    // Puts a session left by an earlier run into the store. Without the active user the restore
    // has tokens but no id under which to look for a cached row, so it depends on the profile.
    void storeSession(bool withActiveUser)
    {
        f->rest.storeTokens(kToken, kRefresh);
        if (withActiveUser)
            f->rest.store.setValue(QStringLiteral("active_user_id"), kMe);
    }

    // The history of p2p_5_12 after the asked number, up to last: peer messages h<after + 1> ...
    // h<last>, at most `page` an answer, without number `deleted`.
    void serveHistory(int last, int page = std::numeric_limits<int>::max(), int deleted = 0)
    {
        // The handler runs long after this function has returned, so it takes its three numbers by
        // value.
        f->rest.service.on("GET", QStringLiteral("/message/history"), [last, page, deleted](const FakeRequest &r) {
            QJsonArray items;
            // The page limit counts messages put in, not numbers passed. After 100, with a page of
            // 200 and number 250 deleted, the answer holds 101 to 301 without 250: still 200
            // messages, but one number further. A request without afterSeqNo starts at 1, as the
            // missing text converts to 0.
            for (int seq = r.queryValue(QStringLiteral("afterSeqNo")).toInt() + 1; seq <= last && items.size() < page;
                 ++seq) {
                if (seq == deleted)
                    continue;
                QJsonObject item;
                item.insert(QStringLiteral("messageId"), QStringLiteral("h%1").arg(seq));
                // The peer's id, not the signed-in user's 5, so these count as messages received
                // in p2p_5_12.
                item.insert(QStringLiteral("sendId"), 12);
                item.insert(QStringLiteral("content"), QStringLiteral("x"));
                item.insert(QStringLiteral("seqNo"), seq);
                // Time rises with the number, so sorting by either gives the same order.
                item.insert(QStringLiteral("timestamp"), qint64(1700000000000) + seq);
                items.append(item);
            }
            return FakeResponse::envelope(200, items);
        });
    }

    // p2p_5_12 with its peer's message number 100 stored, and its conversation row.
    void storePeerMessage100()
    {
        // The message is saved first and then used for its conversation row, so the row and the
        // newest stored message agree. The gap tests afterwards raise the row's number to open a
        // gap above 100.
        const MessageEntity m
            = rows::message(kMe, QStringLiteral("m100"), QStringLiteral("p2p_5_12"), {.sendId = "12", .seqNo = 100});
        await(f->db.saveMessage(m));
        await(f->db.updateSessionOnMessage(kMe, QStringLiteral("p2p_5_12"), m, false));
    }

    // With a ManualClock in the test, a delay keeps the profile on its way until the clock is
    // advanced by that much; with 0 it answers at once.
    void serveProfile(int delayMs = 0)
    {
        f->rest.service.on("GET", QStringLiteral("/user/self"), [delayMs](const FakeRequest &) {
            return FakeResponse::envelope(200, profile()).withDelay(delayMs);
        });
    }

    // An error envelope, so the notifier meets a service that answers but refuses. What must
    // follow depends on whether a cached row exists, which the two restore tests after this tell
    // apart.
    void failProfile()
    {
        f->rest.service.on("GET", QStringLiteral("/user/self"), [](const FakeRequest &) {
            return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("服务繁忙"));
        });
    }

    // Returns a reference, so each call reads the store as it is at that moment. A value meant for
    // a later comparison has to be copied out first.
    [[nodiscard]] const QHash<QString, QString> &stored() const { return f->rest.store.values(); }

    // Restored and linked, with a link status watched as the message list does.
    CurrentUserNotifier &signedInWithStatus(std::unique_ptr<NetworkStatusNotifier> &status,
                                            StateProvider<SocketConnectionState> &link)
    {
        storeSession(true);
        await(f->db.saveUser(rows::user(kMe, kCachedName)));
        serveProfile();
        ProviderContainer &c = f->makeContainer(kToken);
        CurrentUserNotifier &n = currentUserProvider(c);
        // Made once the container exists, and given the address of the link provider, which
        // therefore has to outlive the status.
        status = std::make_unique<NetworkStatusNotifier>(NetworkStatusNotifier::Link{&link, {}}, &waitingProbe);
        // The check macro leaves by a plain return on failure, which would not compile in a
        // function that returns a reference, hence the lambda. A failure is recorded but leaves
        // just the lambda, and the notifier is still returned.
        [&]() { TURN_VERIFY(n.value().has_value() && f->link.isConnected()); }();
        return n;
    }

    // Compares with an optional without value, not merely with something other than the token,
    // since "checking" is a value too and would mean that the session is still undecided. A
    // failing check returns from this helper alone; the caller runs on.
    void verifySignedOut(CurrentUserNotifier &n)
    {
        TURN_COMPARE(f->container->authTokenProvider.value(), std::optional<QString>());
        TURN_VERIFY(!n.value().has_value());
        TURN_VERIFY(!stored().contains(QStringLiteral("auth_token")));
        TURN_VERIFY(!stored().contains(QStringLiteral("refresh_token")));
        TURN_VERIFY(!stored().contains(QStringLiteral("active_user_id")));
    }

private slots:
    void init()
    {
        // Built before each test and each data row, so handlers, stored values and counters start
        // fresh.
        f = std::make_unique<SessionFixture>();
        // Syncs may run; an empty account answers them.
        f->rest.service.onPrefix("GET", QStringLiteral("/home/"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject());
        });
    }

    // QtTest calls this after a failed test as well, so the fixture is gone before the next init()
    // builds another.
    void cleanup() { f.reset(); }

    // ---------------------------------------------------------------- restore

    void restoreWithCachedRowShowsUserBeforeProfileAnswers()
    {
        ManualClock clock;
        storeSession(true);
        await(f->db.saveUser(rows::user(kMe, kCachedName)));
        // The delay keeps the profile back until the clock moves, which leaves time to see the
        // cached name first.
        serveProfile(600);
        ProviderContainer &c = f->makeContainer(kToken);
        CurrentUserNotifier &n = currentUserProvider(c);
        TURN_VERIFY(n.value().has_value());
        QCOMPARE(n.value()->nickname, kCachedName);
        QCOMPARE(c.authTokenProvider.value(), std::optional<QString>(kToken));
        QCOMPARE(CurrentUserNotifier::activeUserId(), std::optional<QString>(kMe));
        // Then the profile replaces the cached row, keyed by the service's lower-case nickname.
        TURN_COMPARE(f->rest.service.requestCount(QStringLiteral("/user/self")), 1);
        // Advanced only after the service has the request. A step taken earlier would be over
        // before the answer's delay began, and the profile would not arrive.
        clock.advance(600ms);
        TURN_COMPARE(n.value()->nickname, QStringLiteral("xiaoming"));
        QCOMPARE(n.value()->vipStatus, 2);
        // The user is published twice here, first from the cached row and then from the profile,
        // but that must lead to a single sign-in on the socket.
        TURN_COMPARE(f->socketSignIns, 1);
    }

    // A refused profile is no reason to end a session while there is a cached user to show: the
    // token stays published and stored.
    void restoreWithCachedRowSurvivesFailedProfile()
    {
        storeSession(true);
        await(f->db.saveUser(rows::user(kMe, kCachedName)));
        failProfile();
        ProviderContainer &c = f->makeContainer(kToken);
        CurrentUserNotifier &n = currentUserProvider(c);
        // The count proves just that the service was asked. Without the settling step after it,
        // the checks below would run before the failure is read and would pass whatever the
        // notifier made of it.
        TURN_COMPARE(f->rest.service.requestCount(QStringLiteral("/user/self")), 1);
        f->settle(); // the failure is read
        QVERIFY(n.value().has_value());
        QCOMPARE(c.authTokenProvider.value(), std::optional<QString>(kToken));
        QVERIFY(stored().contains(QStringLiteral("auth_token")));
    }

    // The same failure as in the test before, but with no row in the database there is nobody to
    // show, so the session ends and the stored token goes too.
    void restoreWithoutRowSignsOutWhenProfileFails()
    {
        storeSession(true);
        failProfile();
        ProviderContainer &c = f->makeContainer(kToken);
        CurrentUserNotifier &n = currentUserProvider(c);
        TURN_COMPARE(c.authTokenProvider.value(), std::optional<QString>());
        QVERIFY(!n.value().has_value());
        QVERIFY(!stored().contains(QStringLiteral("auth_token")));
    }

    // The store holds tokens but no user id, so the id has to come from the profile. It must then
    // end up in the store as the active user and in the database as a row, and the sync and the
    // socket start for it.
    void restoreWithoutActiveUserPublishesProfileAndSyncs()
    {
        storeSession(false);
        serveProfile();
        ProviderContainer &c = f->makeContainer(kToken);
        CurrentUserNotifier &n = currentUserProvider(c);
        TURN_VERIFY(n.value().has_value());
        QCOMPARE(n.value()->userId, kMe);
        QCOMPARE(stored().value(QStringLiteral("active_user_id")), kMe);
        // At least one, not exactly one, because more than one sync may run after the start.
        TURN_VERIFY(f->rest.service.requestCount(QStringLiteral("/home/bootstrap")) >= 1);
        TURN_VERIFY(f->socketSignIns >= 1);
        // One link, not two tearing each other down: a second would still be opening after the
        // profile and the sync are in, and is on the service's list once it is open.
        f->settle();
        TURN_VERIFY(f->link.isConnected());
        // An exact count, unlike the sign-in check above, so that a second socket shows up even if
        // the first one is connected.
        QCOMPARE(f->rest.service.wsRequests().size(), 1);
        // Reads the database rather than the notifier, to prove that the profile was saved; the
        // avatar comes from the answer's headImage.
        const std::optional<UserEntity> row = await(f->db.getUser(kMe));
        QVERIFY(row.has_value());
        QCOMPARE(row->avatar, QStringLiteral("https://img/5.png"));
    }

    // An answer that names no user (a wrapped or foreign one) is never stored.
    void restoreWithProfileWithoutIdStoresNothing_data()
    {
        QTest::addColumn<bool>("cachedRow");
        // The flag also decides whether an active user id is stored, so the second row starts with
        // tokens alone.
        QTest::newRow("restored user stays") << true;
        QTest::newRow("nobody to show: signed out") << false;
    }

    void restoreWithProfileWithoutIdStoresNothing()
    {
        QFETCH(bool, cachedRow);
        storeSession(cachedRow);
        if (cachedRow)
            await(f->db.saveUser(rows::user(kMe, kCachedName)));
        // Saved before the restore so that the account list has content; the test then compares
        // the whole stored text to show that an answer without an id neither adds nor rewrites an
        // entry.
        await(MultiAccountManager::saveOrUpdateAccount(kMe, kToken));
        // A copy, since stored() gives access to the live store and would show the later state.
        const QString accountsBefore = stored().value(QStringLiteral("multi_accounts_list"));
        f->rest.service.on("GET", QStringLiteral("/user/self"), [](const FakeRequest &) {
            QJsonObject p = profile();
            p.remove(QStringLiteral("id"));
            return FakeResponse::envelope(200, p);
        });
        ProviderContainer &c = f->makeContainer(kToken);
        CurrentUserNotifier &n = currentUserProvider(c);
        TURN_COMPARE(f->rest.service.requestCount(QStringLiteral("/user/self")), 1);
        f->settle(); // the answer is read and whatever it starts is done
        if (cachedRow) {
            QVERIFY(n.value().has_value());
            QCOMPARE(n.value()->userId, kMe);
            QCOMPARE(n.value()->nickname, kCachedName);
            QCOMPARE(stored().value(QStringLiteral("active_user_id")), kMe);
            QCOMPARE(c.authTokenProvider.value(), std::optional<QString>(kToken));
        } else {
            // With nobody restored and no id in the answer, the outcome has to be the same as for
            // a failed profile: signed out, and no active user written.
            TURN_COMPARE(c.authTokenProvider.value(), std::optional<QString>());
            QVERIFY(!n.value().has_value());
            QVERIFY(!stored().contains(QStringLiteral("active_user_id")));
        }
        QCOMPARE(stored().value(QStringLiteral("multi_accounts_list")), accountsBefore);
        // Looks under an empty user id as well, so a profile without an id cannot have slipped
        // into the database that way.
        QVERIFY(!await(f->db.getUser(QString())).has_value());
    }

    void restoreWithoutTokenSignsOut()
    {
        ProviderContainer &c = f->makeContainer();
        // Has to be read before currentUserProvider() is called, since the notifier made there
        // replaces "checking" with its decision.
        QCOMPARE(c.authTokenProvider.value(), std::optional<QString>(QStringLiteral("checking")));
        (void)currentUserProvider(c);
        TURN_COMPARE(c.authTokenProvider.value(), std::optional<QString>());
        // With no token there is nothing to ask the profile with, so the decision must be made
        // without a request.
        QCOMPARE(f->rest.service.requestCount(QStringLiteral("/user/self")), 0);
    }

    // ---------------------------------------------------------------- sign-in

    void signInSuccess()
    {
        serveProfile();
        ProviderContainer &c = f->makeContainer();
        CurrentUserNotifier &n = currentUserProvider(c);
        // Waits until the start-up restore has settled on "nobody", so that its sign-out cannot
        // fall into the sign-in below.
        TURN_COMPARE(c.authTokenProvider.value(), std::optional<QString>());
        QJsonObject result;
        result.insert(QStringLiteral("accessToken"), kToken);
        result.insert(QStringLiteral("refreshToken"), kRefresh);
        // Awaited to its end, so the token, user, store and account list can be checked at once;
        // the socket and the sync go on behind it and are waited for.
        const bool ok = await(CurrentUserNotifier::handleLoginResult(&f->rest.window, c, result,
                                                                     QStringLiteral("pw"), QStringLiteral("u5")));
        QVERIFY(ok);
        QCOMPARE(c.authTokenProvider.value(), std::optional<QString>(kToken));
        QVERIFY(n.value().has_value());
        // Here the mixed-case "nickName" wins, whereas a restore takes "nickname" and would show
        // xiaoming for the same answer.
        QCOMPARE(n.value()->nickname, QStringLiteral("小明"));
        QCOMPARE(stored().value(QStringLiteral("auth_token")), kToken);
        QCOMPARE(stored().value(QStringLiteral("refresh_token")), kRefresh);
        QCOMPARE(stored().value(QStringLiteral("active_user_id")), kMe);
        const QList<QJsonObject> accounts = await(MultiAccountManager::getSavedAccounts());
        QCOMPARE(accounts.size(), 1);
        QCOMPARE(accounts.first().value(QStringLiteral("userId")).toString(), kMe);
        // The saved account carries the refresh token as well as the user id, beside the copy in
        // the store's own refresh_token entry.
        QCOMPARE(accounts.first().value(QStringLiteral("refreshToken")).toString(), kRefresh);
        QVERIFY(sessionProviders(c).rawUserProfileProvider.value().has_value());
        TURN_VERIFY(f->socketSignIns >= 1);
        TURN_VERIFY(f->rest.service.requestCount(QStringLiteral("/home/bootstrap")) >= 1);
    }

    // Login results that must not sign anybody in. They differ in whether the risk page opens,
    // which needs a risk session id.
    void loginResultBranches_data()
    {
        QTest::addColumn<QJsonObject>("result");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("riskPage");

        // An access token alone is not enough: the result is refused as a whole, and the token
        // must not reach the store either.
        QJsonObject noRefresh;
        noRefresh.insert(QStringLiteral("accessToken"), kToken);
        QTest::newRow("access token without refresh token") << noRefresh << false << false << false;

        // An empty access token together with a risk session sends the user on to the verification
        // page; the call still returns false, as nobody is signed in yet.
        QJsonObject risk;
        risk.insert(QStringLiteral("accessToken"), QString());
        risk.insert(QStringLiteral("riskSessionId"), QStringLiteral("r1"));
        QTest::newRow("risk branch") << risk << false << false << true;

        QTest::newRow("nothing usable") << QJsonObject() << false << false << false;
    }

    void loginResultBranches()
    {
        QFETCH(QJsonObject, result);
        QFETCH(bool, expected);
        QFETCH(bool, signedIn);
        QFETCH(bool, riskPage);
        serveProfile();
        ProviderContainer &c = f->makeContainer();
        CurrentUserNotifier &n = currentUserProvider(c);
        TURN_COMPARE(c.authTokenProvider.value(), std::optional<QString>());

        QString pushed;
        QJsonObject extra;
        // The hook stands in for the router and notes the target and its data. It is reached
        // through a static call and captures locals by reference, so it must not stay set after
        // this test.
        CurrentUserNotifier::screens().pushWithExtra = [&](QWidget *, QString location, QJsonObject e) {
            pushed = location;
            extra = e;
        };
        // Set up before the call so that lines logged during the sign-in attempt are caught.
        LogCapture log;
        LoginResultOptions options;
        options.deviceBrand = QStringLiteral("Linux (box)");
        options.deviceCode = QStringLiteral("dev-1");
        const bool ok = await(CurrentUserNotifier::handleLoginResult(&f->rest.window, c, result,
                                                                     QStringLiteral("s3cret-pw"), QStringLiteral("u5"),
                                                                     options));
        // Taken out before the checks, because a failing QCOMPARE returns at once and would leave
        // a hook that points at dead locals.
        CurrentUserNotifier::screens().pushWithExtra = {};
        QCOMPARE(ok, expected);
        QCOMPARE(n.value().has_value(), signedIn);
        // A refused result must be turned down before the profile is requested.
        QCOMPARE(f->rest.service.requestCount(QStringLiteral("/user/self")), 0);
        QVERIFY(!stored().contains(QStringLiteral("auth_token")));
        QCOMPARE(pushed.isEmpty(), !riskPage);
        if (riskPage) {
            QCOMPARE(pushed, QStringLiteral("/risk_verification"));
            // The whole login result is handed on, not just the risk session id, together with the
            // name, password and device data typed in or detected before.
            QCOMPARE(extra.value(QStringLiteral("riskData")).toObject(), result);
            QCOMPARE(extra.value(QStringLiteral("userName")).toString(), QStringLiteral("u5"));
            QCOMPARE(extra.value(QStringLiteral("password")).toString(), QStringLiteral("s3cret-pw"));
            QCOMPARE(extra.value(QStringLiteral("deviceCode")).toString(), QStringLiteral("dev-1"));
            QCOMPARE(extra.value(QStringLiteral("deviceBrand")).toString(), QStringLiteral("Linux (box)"));
        }
        // The password travels to the verification page in the page's data, but must not appear in
        // a captured log line.
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QStringLiteral("s3cret-pw")), qPrintable(line));
    }

    // Only the JSON boolean true counts as a suggestion. The text "true" shows no dialog, and
    // skipTrustDialog suppresses it even for a real true.
    void trustDialogOnlyForBooleanSuggestion_data()
    {
        QTest::addColumn<QJsonValue>("suggestion");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<bool>("shown");
        QTest::newRow("true") << QJsonValue(true) << false << true;
        QTest::newRow("text true") << QJsonValue(QStringLiteral("true")) << false << false;
        QTest::newRow("skipped") << QJsonValue(true) << true << false;
    }

    void trustDialogOnlyForBooleanSuggestion()
    {
        QFETCH(QJsonValue, suggestion);
        QFETCH(bool, skip);
        QFETCH(bool, shown);
        ManualClock clock;
        serveProfile();
        ProviderContainer &c = f->makeContainer();
        (void)currentUserProvider(c);
        int dialogs = 0;
        // A QCOMPARE inside the lambda records a failure but returns from the lambda alone; the
        // count is raised before it, so a wrong brand does not hide that the dialog was shown.
        CurrentUserNotifier::screens().showDeviceTrust = [&](QWidget *, QString brand, QString code) {
            ++dialogs;
            QCOMPARE(brand, QStringLiteral("B"));
            QCOMPARE(code, QStringLiteral("C"));
        };
        QJsonObject result;
        result.insert(QStringLiteral("accessToken"), kToken);
        result.insert(QStringLiteral("refreshToken"), kRefresh);
        result.insert(QStringLiteral("deviceTrustSuggestion"), suggestion);
        LoginResultOptions options;
        options.deviceBrand = QStringLiteral("B");
        options.deviceCode = QStringLiteral("C");
        options.skipTrustDialog = skip;
        QVERIFY(await(CurrentUserNotifier::handleLoginResult(&f->rest.window, c, result, QString(), QString(),
                                                             options)));
        QCOMPARE(dialogs, 0); // it waits a moment after the sign-in
        // Checks both sides of the limit: one millisecond short of the delay there is no dialog,
        // and with the last millisecond it is due. The first row then counts 1, the other two 0.
        clock.advance(CurrentUserNotifier::kTrustOfferDelay - 1ms);
        QCOMPARE(dialogs, 0);
        clock.advance(1ms);
        CurrentUserNotifier::screens().showDeviceTrust = {};
        QCOMPARE(dialogs, shown ? 1 : 0);
    }

    // The profile is part of signing in: if it fails, neither a token nor a user may be published,
    // so nothing that follows the token moves.
    void signInFailureLeavesRouterAndState()
    {
        failProfile();
        ProviderContainer &c = f->makeContainer();
        CurrentUserNotifier &n = currentUserProvider(c);
        TURN_COMPARE(c.authTokenProvider.value(), std::optional<QString>());
        QJsonObject result;
        result.insert(QStringLiteral("accessToken"), kToken);
        result.insert(QStringLiteral("refreshToken"), kRefresh);
        // Calls loginSuccess() directly so that the ApiException itself can be seen.
        QVERIFY_THROWS_EXCEPTION(ApiException, await(n.loginSuccess(result)));
        // No waiting here: the state has to be right by the time the exception arrives.
        QCOMPARE(c.authTokenProvider.value(), std::optional<QString>());
        QVERIFY(!n.value().has_value());
    }

    // ---------------------------------------------------------------- sign-out

    void signOutKeepsLocalDataAndAccounts()
    {
        storeSession(true);
        await(f->db.saveUser(rows::user(kMe, kCachedName)));
        await(
            f->db.saveMessage(rows::message(kMe, QStringLiteral("m1"), QStringLiteral("p2p_5_12"), {.sendId = "12"})));
        await(MultiAccountManager::saveOrUpdateAccount(kMe, kToken));
        serveProfile();
        ProviderContainer &c = f->makeContainer(kToken);
        CurrentUserNotifier &n = currentUserProvider(c);
        TURN_VERIFY(n.value().has_value());
        TURN_VERIFY(f->socketSignIns >= 1);
        testing::startCall(QStringLiteral("9"));
        // A frame left over from a sync is put into the static buffer by hand. It belongs to the
        // user who leaves, so the sign-out has to empty the buffer or the next session would take
        // the frame over.
        CurrentUserNotifier::_wsMessageBuffer().append(textFrame(QStringLiteral("x"), QStringLiteral("x")));
        // The call is left on the service while the link still stands.
        QStringList order;
        f->rest.service.on("POST", QStringLiteral("/webrtc/private/handup"), [](const FakeRequest &) {
            return FakeResponse::envelope(200);
        });
        // Context object for the two connections. It is declared after the list they write to and
        // so is destroyed first, which cuts the connections before the list goes.
        QObject witness;
        connect(&f->rest.service, &FakeService::requestReceived, &witness, [&](const FakeRequest &r) {
            if (r.path.startsWith(QLatin1String("/webrtc/")))
                order << r.path + QLatin1Char('?') + r.queryValue(QStringLiteral("uid"));
        });
        connect(&f->rest.service, &FakeService::clientDisconnected, &witness, [&]() { order << QStringLiteral("link closed"); });

        await(n.logout());
        QVERIFY(!CallPipManager::instance().hasOverlay());
        // Waited for, because the service sees the closed socket some time after the logout has
        // returned. The order matters: the hang-up for user 9 must come in before the link closes.
        TURN_COMPARE(order, (QStringList{QStringLiteral("/webrtc/private/handup?9"), QStringLiteral("link closed")}));
        QVERIFY(CurrentUserNotifier::_wsMessageBuffer().isEmpty());
        QVERIFY(!n.value().has_value());
        QCOMPARE(CurrentUserNotifier::activeUserId(), std::optional<QString>());
        QCOMPARE(c.authTokenProvider.value(), std::optional<QString>());
        QVERIFY(!sessionProviders(c).rawUserProfileProvider.value().has_value());
        QVERIFY(!stored().contains(QStringLiteral("auth_token")));
        QVERIFY(!stored().contains(QStringLiteral("refresh_token")));
        QVERIFY(!stored().contains(QStringLiteral("active_user_id")));
        // Marks the close as wanted, in contrast to a dropped link, for which reconnects are
        // scheduled.
        QVERIFY(f->link.isManualClose());
        // What a sign-out keeps: the saved account for switching back, and the messages and user
        // row for the next sign-in.
        QCOMPARE(await(MultiAccountManager::getSavedAccounts()).size(), 1);
        QVERIFY(await(f->db.getMessageByMessageId(kMe, QStringLiteral("m1"))).has_value());
        QVERIFY(await(f->db.getUser(kMe)).has_value());
    }

    // The profile request outlives the session it was made for. Its answer must be dropped;
    // otherwise it would publish the user again and write the active user id back after the
    // sign-out removed it.
    void restoreFinishingAfterSignOutPublishesNothing()
    {
        ManualClock clock;
        storeSession(true);
        await(f->db.saveUser(rows::user(kMe, kCachedName)));
        serveProfile(300);
        ProviderContainer &c = f->makeContainer(kToken);
        CurrentUserNotifier &n = currentUserProvider(c);
        TURN_VERIFY(n.value().has_value());
        TURN_COMPARE(f->rest.service.requestCount(QStringLiteral("/user/self")), 1); // the profile is on its way
        await(n.logout());
        clock.advance(300ms); // the profile arrives after the sign-out
        // Lets the late answer be taken in, so that the missing user below shows it was ignored
        // and not merely that it had not come yet.
        f->rest.drain();
        QVERIFY(!n.value().has_value());
        QCOMPARE(c.authTokenProvider.value(), std::optional<QString>());
        QVERIFY(!stored().contains(QStringLiteral("active_user_id")));
    }

    // The session ends while the link is down and its status probe may be waiting.
    void sessionEndsWhileTheLinkIsDown_data()
    {
        // The text picks the branch in the test. Two roads use the real link, for an expired
        // session and for refused reconnects; the other two drive the status by hand to get a
        // probe that is waiting.
        QTest::addColumn<QString>("road");
        QTest::newRow("refused refresh after a reconnect") << QStringLiteral("refresh");
        QTest::newRow("sign-out while reconnects fail") << QStringLiteral("reconnects");
        QTest::newRow("sign-out while the probe waits") << QStringLiteral("probe");
        QTest::newRow("notifier gone while the probe waits") << QStringLiteral("notifier");
    }

    void sessionEndsWhileTheLinkIsDown()
    {
        QFETCH(QString, road);
        // The link's reconnects and the probe's time-out move only with this clock.
        ManualClock clock;
        std::unique_ptr<NetworkStatusNotifier> status;
        // Drops of the real link show as "connecting" while it retries; the probe roads
        // drive the status the way a link whose upgrades are refused reports it.
        StateProvider<SocketConnectionState> refusedLink{SocketConnectionState::connected};
        // On these two roads the status watches refusedLink, while the real link is still brought
        // up and later cut, since signedInWithStatus() waits for it.
        const bool probeRoad = road == QLatin1String("probe") || road == QLatin1String("notifier");
        CurrentUserNotifier &n = signedInWithStatus(status, probeRoad ? refusedLink : f->link.statusNotifier());
        if (road == QLatin1String("refresh")) {
            // The access token expired: the link's sign-in is refused, and so is the refresh.
            f->rest.service.setFrameHandler([](QWebSocket *client, const QString &text) {
                // Refuses the sign-in frame and leaves others unanswered. A frame without cmd
                // yields an undefined value, which does not equal 0.
                if (QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("cmd")) == QJsonValue(0))
                    client->sendTextMessage(QStringLiteral(R"({"cmd":0,"code":401})"));
            });
            f->rest.service.on("PUT", QStringLiteral("/refreshToken"),
                               [](const FakeRequest &) { return FakeResponse::envelope(401, QJsonValue::Null); });
            // Cuts the sockets after the refusing handlers are in place, so that the reconnect is
            // the first sign-in to meet them.
            f->rest.service.abortClients();
            TURN_VERIFY(f->link.isReconnectPending());
            // The clock moves only once the reconnect is pending; a step taken before its timer
            // was set would not set it off.
            clock.advance(SessionFixture::shortIntervals().reconnectDelay);
            // Exactly one refresh: the refused one must end the session and not be tried again.
            TURN_COMPARE(f->rest.service.requestCount(QStringLiteral("/refreshToken")), 1);
            verifySignedOut(n);
            TURN_COMPARE(RestFixture::toastText(), QString::fromUtf8(TokenRefreshManager::kRefreshRejected));
            TURN_VERIFY(f->rest.locations.contains(QStringLiteral("/login")));
        } else {
            // Closed to new sockets before the old ones are cut, so a quick reconnect cannot get
            // through in between.
            QVERIFY(f->rest.service.setAcceptWebSockets(false));
            f->rest.service.abortClients();
            if (probeRoad) {
                // One failed retry as the link reports it: down, trying, down again. After this
                // the probe has to be running.
                for (const auto state : {SocketConnectionState::disconnected, SocketConnectionState::connecting,
                                         SocketConnectionState::disconnected})
                    refusedLink.setValue(state);
                QVERIFY(status->isProbing());
                // The status goes while its probe is still suspended. The clock step after the
                // sign-out then wakes that probe, which must not touch the destroyed status.
                if (road == QLatin1String("notifier"))
                    status.reset();
            } else {
                // A few refused reconnects at the fixture's pace; each refusal schedules the next.
                for (int attempt = 0; attempt < 4; ++attempt) {
                    TURN_VERIFY(f->link.isReconnectPending());
                    clock.advance(SessionFixture::shortIntervals().reconnectDelay);
                }
                // After four refused attempts a fifth is already scheduled, so the sign-out meets
                // a pending reconnect.
                TURN_VERIFY(f->link.isReconnectPending());
                QVERIFY(!f->link.isConnected());
            }
            await(n.logout());
            verifySignedOut(n);
        }
        // Whatever the probe still waits for ends, and reaches nothing that is gone.
        clock.advance(kProbeWait);
        // On the notifier road the status is already gone, hence the null check first.
        TURN_VERIFY(!status || !status->isProbing());
        // Released by hand before the scope ends, because refusedLink is declared later and would
        // be destroyed first, leaving the status with a pointer to it.
        status.reset();
        f->settle();
    }

    // Two ways for the service to end a session: a plain command, and an event wrapped in a cmd 6
    // frame. Both must sign out, each with its own message.
    void forcedSignOut_data()
    {
        QTest::addColumn<QJsonObject>("frame");
        QTest::addColumn<QString>("toast");
        QJsonObject kicked;
        kicked.insert(QStringLiteral("cmd"), 2);
        QTest::newRow("cmd 2") << kicked << QStringLiteral("您已在其他地方登录，已被强制下线");
        // A security event reaches the session of the main window's container.
        QJsonObject event;
        event.insert(QStringLiteral("type"), 57);
        event.insert(QStringLiteral("userId"), kMe);
        event.insert(QStringLiteral("sessionId"), QStringLiteral("p2p_5_12"));
        event.insert(QStringLiteral("messageId"), QStringLiteral("sec"));
        QJsonObject changed;
        changed.insert(QStringLiteral("cmd"), 6);
        changed.insert(QStringLiteral("data"), event);
        QTest::newRow("password changed") << changed << QStringLiteral("密码已变更，请重新登录");
    }
    void forcedSignOut()
    {
        QFETCH(QJsonObject, frame);
        QFETCH(QString, toast);
        storeSession(true);
        await(f->db.saveUser(rows::user(kMe, kCachedName)));
        serveProfile();
        ProviderContainer &c = f->makeContainer(kToken);
        // Set before the frame is pushed, because the security event finds the session through
        // this global container.
        setGlobalProviderContainer(&c);
        CurrentUserNotifier &n = currentUserProvider(c);
        TURN_VERIFY(f->socketSignIns >= 1);
        // The frame is pushed only once the socket is signed in and open, so that there is a
        // client to receive it.
        TURN_VERIFY(f->link.isConnected());
        f->rest.service.pushFrame(frame);
        TURN_COMPARE(RestFixture::toastText(), toast);
        TURN_VERIFY(!n.value().has_value());
        TURN_COMPARE(c.authTokenProvider.value(), std::optional<QString>());
        QVERIFY(!stored().contains(QStringLiteral("auth_token")));
        // The container dies with the fixture in cleanup(), so the global pointer is taken back
        // here.
        setGlobalProviderContainer(nullptr);
    }

    // The reverse of a normal sign-out in what it keeps: messages, user row and saved accounts go,
    // while the active user id stays in the store. The auth token goes in both cases.
    void clearAllDataEndsTheProgram()
    {
        storeSession(true);
        await(f->db.saveUser(rows::user(kMe, kCachedName)));
        await(
            f->db.saveMessage(rows::message(kMe, QStringLiteral("m1"), QStringLiteral("p2p_5_12"), {.sendId = "12"})));
        await(MultiAccountManager::saveOrUpdateAccount(kMe, kToken));
        f->rest.store.setValue(QStringLiteral("theme_mode"), QStringLiteral("light"));
        serveProfile();
        ProviderContainer &c = f->makeContainer(kToken);
        CurrentUserNotifier &n = currentUserProvider(c);
        TURN_VERIFY(n.value().has_value());

        await(n.clearAllDataAndExit());
        // The fixture notes the exit code instead of ending the test program. The list must hold a
        // single 0, so a second exit would fail as well.
        QCOMPARE(f->exitCodes, QList<int>{0});
        QVERIFY(!n.value().has_value());
        QCOMPARE(c.authTokenProvider.value(), std::optional<QString>());
        QVERIFY(!stored().contains(QStringLiteral("auth_token")));
        // The list is emptied but its key remains, so the comparison is with an empty JSON array
        // and not with a missing value.
        QCOMPARE(stored().value(QStringLiteral("multi_accounts_list")), QStringLiteral("[]"));
        // Settings and the account pointer stay.
        QCOMPARE(stored().value(QStringLiteral("theme_mode")), QStringLiteral("light"));
        QCOMPARE(stored().value(QStringLiteral("active_user_id")), kMe);
        QVERIFY(!await(f->db.getMessageByMessageId(kMe, QStringLiteral("m1"))).has_value());
        QVERIFY(!await(f->db.getUser(kMe)).has_value());
    }

    // ---------------------------------------------------------------- intake

    void framesDuringSyncApplyAfterItInOrder()
    {
        ManualClock clock;
        storeSession(true);
        await(f->db.saveUser(rows::user(kMe, kCachedName)));
        serveProfile();
        // The sync answers only when the test lets it.
        bool release = false;
        f->rest.service.on("GET", QStringLiteral("/home/bootstrap"), [&release](const FakeRequest &) {
            // The flag is read at each request: the first sync waits 800 ms, and any that follows
            // after the release is answered without delay.
            return FakeResponse::envelope(200, QJsonObject()).withDelay(release ? 0 : 800);
        });
        ProviderContainer &c = f->makeContainer(kToken);
        CurrentUserNotifier &n = currentUserProvider(c);
        TURN_VERIFY(n.value().has_value());
        // The sync has to be running before the frames are pushed, or they would be applied
        // straight away and the buffer would stay empty.
        TURN_VERIFY(f->sync.isSyncing());
        TURN_VERIFY(f->link.isConnected());
        f->rest.service.pushFrame(textFrame(QStringLiteral("b1"), QStringLiteral("first"), 1700000001000));
        f->rest.service.pushFrame(textFrame(QStringLiteral("b2"), QStringLiteral("second"), 1700000002000));
        TURN_COMPARE(CurrentUserNotifier::_wsMessageBuffer().size(), 2);
        // Checked after both frames are in the buffer, so the missing message shows that it was
        // held back and not that it had yet to arrive.
        QVERIFY(!await(f->db.getMessageByMessageId(kMe, QStringLiteral("b1"))).has_value());
        release = true;
        clock.advance(800ms);
        TURN_VERIFY(!f->sync.isSyncing());
        // Waits for the second message. As the frames are applied in order, b1 must be there by
        // then, which is why it is checked without waiting.
        TURN_VERIFY(await(f->db.getMessageByMessageId(kMe, QStringLiteral("b2"))).has_value());
        QVERIFY(await(f->db.getMessageByMessageId(kMe, QStringLiteral("b1"))).has_value());
        QVERIFY(CurrentUserNotifier::_wsMessageBuffer().isEmpty());
        // Both frames write the conversation's last content, so "second" here confirms that b2 was
        // applied last.
        TURN_COMPARE(await(f->db.getSession(kMe, QStringLiteral("p2p_5_12")))->lastMessageContent,
                     std::optional<QString>(QStringLiteral("second")));
    }

    // The shapes a presence message can take: the command at the top or inside an event, numbers
    // or text for the command and the flags, and the friend named by userId or sendId.
    void presenceFramesUpdateTheFriend_data()
    {
        QTest::addColumn<QJsonObject>("frame");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("busy");

        QJsonObject data;
        data.insert(QStringLiteral("userId"), 7);
        data.insert(QStringLiteral("online"), true);
        data.insert(QStringLiteral("isBusy"), false);
        QJsonObject cmd84;
        cmd84.insert(QStringLiteral("cmd"), 84);
        cmd84.insert(QStringLiteral("data"), data);
        QTest::newRow("cmd 84") << cmd84 << true << false;

        QJsonObject inner;
        inner.insert(QStringLiteral("cmd"), 85);
        inner.insert(QStringLiteral("type"), 85);
        inner.insert(QStringLiteral("userId"), 7);
        // The text "1" and the text "true" both have to be read as true.
        inner.insert(QStringLiteral("online"), QStringLiteral("1"));
        inner.insert(QStringLiteral("isBusy"), QStringLiteral("true"));
        QJsonObject cmd6;
        cmd6.insert(QStringLiteral("cmd"), 6);
        cmd6.insert(QStringLiteral("data"), inner);
        QTest::newRow("event carrying a presence command") << cmd6 << true << true;

        // No isBusy here: the test expects an absent flag to be written as false.
        QJsonObject offline;
        offline.insert(QStringLiteral("sendId"), QStringLiteral("7"));
        offline.insert(QStringLiteral("online"), false);
        QJsonObject cmd83;
        cmd83.insert(QStringLiteral("cmd"), QStringLiteral("83"));
        cmd83.insert(QStringLiteral("data"), offline);
        QTest::newRow("cmd as text, busy absent") << cmd83 << false << false;
    }

    void presenceFramesUpdateTheFriend()
    {
        QFETCH(QJsonObject, frame);
        QFETCH(bool, online);
        QFETCH(bool, busy);
        ProviderContainer &c = f->makeContainer();
        CurrentUserNotifier &n = currentUserProvider(c);
        QJsonObject friendJson;
        friendJson.insert(QStringLiteral("friendId"), QStringLiteral("7"));
        friendJson.insert(QStringLiteral("nickname"), QStringLiteral("七"));
        // The friend starts with the opposite of both expected values, so a match proves a write.
        // For the last row it starts online and busy, and the missing isBusy has to turn busy into
        // false.
        friendJson.insert(QStringLiteral("online"), !online);
        friendJson.insert(QStringLiteral("isBusy"), !busy);
        await(f->db.saveFriendFromJson(kMe, friendJson));
        // Sets the user directly instead of restoring a session: the frame handler needs to know
        // whose friend list to change, but no token or socket.
        CurrentUserNotifier::setActiveUserId(kMe);
        await(n._onFrame(frame));
        const std::optional<FriendEntity> row = await(f->db.getFriend(kMe, QStringLiteral("7")));
        QVERIFY(row.has_value());
        QCOMPARE(row->online, online);
        QCOMPARE(row->isBusy, busy);
    }

    // The approval dialog needs a risk session to approve, so a request with an empty one must be
    // passed over.
    void oldDeviceRequestOpensApproval_data()
    {
        QTest::addColumn<QString>("riskSessionId");
        QTest::addColumn<bool>("shown");
        QTest::newRow("with risk session") << QStringLiteral("rs-1") << true;
        QTest::newRow("empty risk session") << QString() << false;
    }

    void oldDeviceRequestOpensApproval()
    {
        QFETCH(QString, riskSessionId);
        QFETCH(bool, shown);
        ProviderContainer &c = f->makeContainer();
        CurrentUserNotifier &n = currentUserProvider(c);
        QStringList seen;
        CurrentUserNotifier::screens().showOldDeviceConfirm =
            [&](QWidget *, std::optional<QString> time, std::optional<QString> brand, std::optional<QString> ip,
                QString risk) { seen << time.value_or(QString()) << brand.value_or(QString()) << ip.value_or(QString()) << risk; };
        QJsonObject data;
        // This event is told apart by eventType, where the password change in forcedSignOut_data()
        // uses type.
        data.insert(QStringLiteral("eventType"), 88);
        data.insert(QStringLiteral("riskSessionId"), riskSessionId);
        data.insert(QStringLiteral("deviceBrand"), QStringLiteral("Phone X"));
        data.insert(QStringLiteral("loginIp"), QStringLiteral("10.0.0.9"));
        data.insert(QStringLiteral("createTime"), QStringLiteral("2026-12-21 10:00"));
        QJsonObject frame;
        frame.insert(QStringLiteral("cmd"), 6);
        frame.insert(QStringLiteral("data"), data);
        await(n._onFrame(frame));
        // Cleared before the checks, which may return early, since the hook refers to a local
        // list.
        CurrentUserNotifier::screens().showOldDeviceConfirm = {};
        if (shown)
            QCOMPARE(seen, (QStringList{QStringLiteral("2026-12-21 10:00"), QStringLiteral("Phone X"),
                                        QStringLiteral("10.0.0.9"), QStringLiteral("rs-1")}));
        else
            QVERIFY(seen.isEmpty());
    }

    // After a reconnect the number in the conversation's row is compared with the newest stored
    // message. Here that is 120 against 100, so one request for what comes after 100 closes the
    // gap.
    void reconnectRepairsSequenceGaps()
    {
        ProviderContainer &c = f->makeContainer();
        CurrentUserNotifier &n = currentUserProvider(c);
        CurrentUserNotifier::setActiveUserId(kMe);
        storePeerMessage100();
        // A second conversation with nothing to repair; the single request expected below shows
        // that it is not asked about.
        const MessageEntity other = rows::message(kMe, QStringLiteral("g1"), QStringLiteral("group_9"));
        await(f->db.updateSessionOnMessage(kMe, QStringLiteral("group_9"), other, false));
        // The row says the service is at 120; the user had deleted one message of the gap here.
        await(f->db.worker().run([](SqlConnection &conn) {
            conn.executeRaw("UPDATE sessions SET last_seq_no = 120 WHERE session_id = 'p2p_5_12'", {"sessions"});
            conn.executeRaw("INSERT INTO deleted_messages (user_id, message_id, deleted_time) VALUES ('5', 'h110', 1)",
                            {"deleted_messages"});
        }));
        serveHistory(120);
        await(n._onReconnected());
        const QList<FakeRequest> asked = f->rest.service.requestsTo(QStringLiteral("/message/history"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().queryValue(QStringLiteral("sessionId")), QStringLiteral("p2p_5_12"));
        QCOMPARE(asked.first().queryValue(QStringLiteral("afterSeqNo")), QStringLiteral("100"));
        // The last number of the gap is in, while h110, which the service sent in the same answer,
        // is left out because of its entry in deleted_messages.
        QVERIFY(await(f->db.getMessageByMessageId(kMe, QStringLiteral("h120"))).has_value());
        QVERIFY2(!await(f->db.getMessageByMessageId(kMe, QStringLiteral("h110"))).has_value(),
                 "a message deleted here stays deleted");
    }

    // The service answers a long gap in pages: the repair goes on until the conversation's last
    // number, past numbers the service no longer has, and stops on a page that brings nothing newer.
    void reconnectRepairReachesTheLastNumber_data()
    {
        QTest::addColumn<int>("serviceHas"); // the service's newest number; the row names 550
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("stored");
        // After 100 come 101 to 301 without 250, which is 200 messages; after 301 come 302 to 501,
        // another 200; after 501 come 502 to 550, which is 49. That makes 449, and with 550
        // reached no further request is needed.
        QTest::newRow("in three pages") << 550 << QStringList{"100", "301", "501"} << 449;
        // After 100 come 200 messages up to 301, then 119 from 302 to 420. The row still names
        // 550, so 420 is asked once more; that page is empty and ends the repair with 319
        // messages.
        QTest::newRow("the service behind its row") << 420 << QStringList{"100", "301", "420"} << 319;
    }
    void reconnectRepairReachesTheLastNumber()
    {
        QFETCH(int, serviceHas);
        QFETCH(QStringList, asked);
        QFETCH(int, stored);
        ProviderContainer &c = f->makeContainer();
        CurrentUserNotifier &n = currentUserProvider(c);
        CurrentUserNotifier::setActiveUserId(kMe);
        storePeerMessage100();
        // Raises the row's number to 550 while the newest stored message stays at 100. This is the
        // goal of the repair in both rows, whatever the service really has.
        await(f->db.worker().run([](SqlConnection &conn) {
            conn.executeRaw("UPDATE sessions SET last_seq_no = 550 WHERE session_id = 'p2p_5_12'", {"sessions"});
        }));
        // 200 a page; number 250 was deleted on the service.
        serveHistory(serviceHas, 200, 250);
        await(n._onReconnected());
        QStringList afters;
        for (const FakeRequest &r : f->rest.service.requestsTo(QStringLiteral("/message/history")))
            afters << r.queryValue(QStringLiteral("afterSeqNo"));
        // Comparing the whole list checks the starting points and the number of requests together,
        // so a repair that never stops or skips a page fails here.
        QCOMPARE(afters, asked);
        const qint64 count = await(f->db.worker().run([](SqlConnection &conn) {
            return conn.queryInteger("SELECT COUNT(*) FROM messages WHERE session_id = 'p2p_5_12'").value_or(0);
        }));
        // The extra one is message 100, stored before the repair; for the first row that makes
        // 450.
        QCOMPARE(count, qint64(1 + stored));
    }

    // Messages sent while the client was closed: the start-up sync is still on its way when the link
    // reports it is up, and the repair must read the conversation numbers that sync brings.
    void reconnectDuringTheStartUpSyncRepairsWithItsNumbers()
    {
        ProviderContainer &c = f->makeContainer();
        CurrentUserNotifier &n = currentUserProvider(c);
        CurrentUserNotifier::setActiveUserId(kMe);
        storePeerMessage100();
        await(f->db.worker().run([](SqlConnection &conn) {
            // The row agrees with the stored message, so a repair that read it now would find no
            // gap and ask for nothing. The cursor added next makes the sync ask for changes at
            // /home/sync.
            conn.executeRaw("UPDATE sessions SET last_seq_no = 100 WHERE session_id = 'p2p_5_12'", {"sessions"});
            conn.executeRaw("INSERT INTO sync_cursors (user_id, session_since_time) VALUES ('5', 1)", {"sync_cursors"});
        }));
        QJsonObject changed;
        changed.insert(QStringLiteral("sessionId"), QStringLiteral("p2p_5_12"));
        changed.insert(QStringLiteral("targetId"), QStringLiteral("12"));
        changed.insert(QStringLiteral("lastMessageTime"), qint64(1700000000120));
        // Raises the conversation from 100 to 103, which opens the gap 101 to 103 once the sync
        // has been applied.
        changed.insert(QStringLiteral("lastSeqNo"), 103);
        QJsonObject sessions;
        sessions.insert(QStringLiteral("nextSinceTime"), 2);
        sessions.insert(QStringLiteral("updatedSessions"), QJsonArray{changed});
        QJsonObject answer;
        answer.insert(QStringLiteral("sessionChanges"), sessions);
        f->rest.service.on("GET", QStringLiteral("/home/sync"), [answer](const FakeRequest &) {
            return FakeResponse::envelope(200, answer).withDelay(300);
        });
        serveHistory(103);
        // Started without being awaited, so that it is still under way when the reconnect is
        // handled.
        runDetached(f->sync.triggerSync(kMe), QStringLiteral("start-up sync"));
        TURN_VERIFY(f->sync.isSyncing());
        await(n._onReconnected());
        // Checked without waiting: the repair has to have sat out the sync before it returned,
        // which is how it came to see number 103.
        QVERIFY(!f->sync.isSyncing());
        const QList<FakeRequest> asked = f->rest.service.requestsTo(QStringLiteral("/message/history"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().queryValue(QStringLiteral("afterSeqNo")), QStringLiteral("100"));
        QVERIFY(await(f->db.getMessageByMessageId(kMe, QStringLiteral("h103"))).has_value());
    }

    // ---------------------------------------------------------------- device code

    void unreadableDeviceCodeIsNeverOverwritten()
    {
        // A store that cannot be read looks much like one without a code. The test makes sure that
        // the code made up for the meantime is handed out but not saved over the existing one.
        f->rest.store.setValue(QStringLiteral("guest_uid"), QStringLiteral("kept-code"));
        f->rest.store.setError(QStringLiteral("locked"));
        const QString fresh = await(SecureStorageHelper::getDeviceCode());
        QVERIFY(!fresh.isEmpty());
        QVERIFY(fresh != QStringLiteral("kept-code"));
        // With the store readable again the kept code must be both still there and handed out
        // again, so a passing failure does not give the device a new identity for good.
        f->rest.store.setError(QString());
        QCOMPARE(stored().value(QStringLiteral("guest_uid")), QStringLiteral("kept-code"));
        QCOMPARE(await(SecureStorageHelper::getDeviceCode()), QStringLiteral("kept-code"));
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code is included
// below, where the full class definition is already known.
QTEST_MAIN(TestCurrentUserNotifier)
#include "test_current_user_notifier.moc"
