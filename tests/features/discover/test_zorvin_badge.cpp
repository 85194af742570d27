#include "core/common/async.h"
#include "core/network/web_socket_manager.h"
#include "features/discover/providers/zorvin_badge_notifier.h"
#include "support/manual_clock.h"
#include "support/session_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

const QString kMe = QStringLiteral("5");
const QString kOther = QStringLiteral("6");
const QString kCountPath = QStringLiteral("/dynamic/notice/noReadCount");

QJsonObject obj(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

const QByteArray kNotice = R"({"cmd":6,"data":{"eventType":59}})";

} // namespace

class TestZorvinBadge final : public QObject {
    Q_OBJECT

    std::unique_ptr<SessionFixture> f;

    void serveCount(const QJsonValue &count)
    {
        f->rest.service.on("GET", kCountPath, [count](const FakeRequest &) { return FakeResponse::envelope(200, count); });
    }

    // Signed in as kMe, the first fetch answered with the server's count.
    ZorvinBadgeNotifier &signedInBadge(ProviderContainer &c, const QJsonValue &serverCount = 0)
    {
        serveCount(serverCount);
        SessionFixture::signIn(c, kMe);
        ZorvinBadgeNotifier &badge = zorvinBadgeProvider(c);
        f->settle();
        return badge;
    }

    static bool showsTab(ProviderContainer &c) { return showDiscoverTabBadgeProvider(c).value(); }
    static bool showsItem(ProviderContainer &c) { return showZorvinItemBadgeProvider(c).value(); }

private slots:
    void init() { f = std::make_unique<SessionFixture>(); }
    void cleanup() { f.reset(); }

    // ---- notices from the real-time stream

    void noticesArriveThroughTheLink()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        ZorvinBadgeNotifier &badge = signedInBadge(c);
        int framesIn = 0;
        connect(&f->link, &WebSocketManager::messageStream, this, [&framesIn]() { ++framesIn; });
        f->rest.storeTokens(QStringLiteral("tok"), QStringLiteral("ref"));
        runDetached(f->link.connect(), QStringLiteral("link"));
        TURN_VERIFY(f->link.isConnected());

        f->rest.service.pushFrames({
            obj(R"({"cmd":3,"data":{"eventType":59}})"),
            obj(R"({"cmd":6,"data":"59"})"),
            obj(kNotice),
            obj(R"({"cmd":"6","data":{"payload":{"type":"59"}}})"),
            obj(R"({"cmd":6,"data":{"payload":{"content":{"type":59}}}})"),
        });
        TURN_COMPARE(framesIn, 5);
        QCOMPARE(badge.value(), (ZorvinBadgeState{3, false, false}));
        QCOMPARE(zorvinUnreadCountProvider(c).value(), 3);
        QVERIFY(showsTab(c));
        QVERIFY(showsItem(c));
    }

    void frameRule_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("added");
        QTest::newRow("eventType") << kNotice << 1;
        QTest::newRow("cmd as text, payload type as text") << QByteArray(R"({"cmd":"6","data":{"payload":{"type":"59"}}})") << 1;
        QTest::newRow("content type") << QByteArray(R"({"cmd":6,"data":{"payload":{"content":{"type":59}}}})") << 1;
        QTest::newRow("data type") << QByteArray(R"({"cmd":6,"data":{"type":59}})") << 1;
        QTest::newRow("content type without payload") << QByteArray(R"({"cmd":6,"data":{"content":{"type":59}}})") << 1;
        QTest::newRow("null eventType falls through") << QByteArray(R"({"cmd":6,"data":{"eventType":null,"type":59}})") << 1;
        QTest::newRow("chat frame") << QByteArray(R"({"cmd":3,"data":{"eventType":59}})") << 0;
        QTest::newRow("cmd missing") << QByteArray(R"({"data":{"eventType":59}})") << 0;
        QTest::newRow("cmd not a number") << QByteArray(R"({"cmd":"x","data":{"eventType":59}})") << 0;
        QTest::newRow("data as text") << QByteArray(R"({"cmd":6,"data":"59"})") << 0;
        QTest::newRow("other event") << QByteArray(R"({"cmd":6,"data":{"eventType":70}})") << 0;
        // The first present place decides, even when a later one says 59.
        QTest::newRow("eventType before payload") << QByteArray(R"({"cmd":6,"data":{"eventType":58,"payload":{"type":59}}})") << 0;
        QTest::newRow("payload before data type") << QByteArray(R"({"cmd":6,"data":{"type":59,"payload":{"type":1}}})") << 0;
        QTest::newRow("type not a number") << QByteArray(R"({"cmd":6,"data":{"eventType":"x","type":59}})") << 0;
        QTest::newRow("type as a fraction") << QByteArray(R"({"cmd":6,"data":{"eventType":59.5}})") << 0;
    }
    void frameRule()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, added);
        ProviderContainer &c = f->makeSignedOutContainer();
        ZorvinBadgeNotifier &badge = signedInBadge(c);
        badge.setValue({1, true, true});
        badge._onFrame(obj(frame));
        QCOMPARE(badge.value().count, 1 + added);
        QCOMPARE(badge.value().hasVisitedTab, added == 0);
        QCOMPARE(badge.value().hasVisitedPage, added == 0);
    }

    // ---- the two badges

    void newNoticeBringsBothBadgesBack()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        ZorvinBadgeNotifier &badge = signedInBadge(c);
        badge.setValue({3, true, true});
        QVERIFY(!showsTab(c));
        QVERIFY(!showsItem(c));
        badge._onFrame(obj(kNotice));
        QCOMPARE(badge.value(), (ZorvinBadgeState{4, false, false}));
        QVERIFY(showsTab(c));
        QVERIFY(showsItem(c));
        QCOMPARE(zorvinBadgeText(zorvinUnreadCountProvider(c).value()), QStringLiteral("4"));
    }

    void visitMarksHideOneBadgeEachAndRepeatSilently()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        ZorvinBadgeNotifier &badge = signedInBadge(c);
        badge.increment();
        badge.increment();
        int changes = 0, tabChanges = 0;
        connect(&badge, &ProviderBase::changed, this, [&changes]() { ++changes; });
        connect(&showDiscoverTabBadgeProvider(c), &ProviderBase::changed, this, [&tabChanges]() { ++tabChanges; });

        badge.markDiscoverTabVisited();
        QCOMPARE(badge.value(), (ZorvinBadgeState{2, true, false}));
        QVERIFY(!showsTab(c));
        QVERIFY(showsItem(c));
        badge.markDiscoverTabVisited();
        QCOMPARE(changes, 1);
        QCOMPARE(tabChanges, 1);

        badge.markZorvinPageVisited();
        QCOMPARE(badge.value(), (ZorvinBadgeState{2, true, true}));
        QVERIFY(!showsItem(c));
        badge.markZorvinPageVisited();
        QCOMPARE(changes, 2);
        QCOMPARE(zorvinUnreadCountProvider(c).value(), 2); // the feed's pill still shows it

        badge.clear();
        QCOMPARE(badge.value(), ZorvinBadgeState{});
        QCOMPARE(zorvinUnreadCountProvider(c).value(), 0);
    }

    // ---- who is signed in

    void signOutEmptiesAtOnce()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        ZorvinBadgeNotifier &badge = signedInBadge(c);
        badge.setValue({5, true, false});
        currentUserProvider(c).setState(std::nullopt);
        QCOMPARE(badge.value(), ZorvinBadgeState{});
        QVERIFY(!showsItem(c));
        f->settle();
        QCOMPARE(f->rest.service.requestCount(kCountPath), 1);
    }

    void anotherUserFetchesAndALateAnswerForThePreviousIsDropped()
    {
        ManualClock clock;
        ProviderContainer &c = f->makeSignedOutContainer();
        int asked = 0;
        f->rest.service.on("GET", kCountPath, [&asked](const FakeRequest &) {
            // The first user's answer is held back until the second user's has come.
            return ++asked == 1 ? FakeResponse::envelope(200, 9).withDelay(1000) : FakeResponse::envelope(200, 2);
        });
        SessionFixture::signIn(c, kMe);
        ZorvinBadgeNotifier &badge = zorvinBadgeProvider(c);
        TURN_COMPARE(f->rest.service.requestCount(kCountPath), 1);

        SessionFixture::signIn(c, kOther);
        TURN_COMPARE(badge.value(), (ZorvinBadgeState{2, false, false}));
        QCOMPARE(f->rest.service.requestCount(kCountPath), 2);

        bool due = false;
        connect(&f->rest.service, &FakeService::answerDue, this,
                [&due](const FakeRequest &r) { due = due || r.path == kCountPath; });
        clock.advance(std::chrono::milliseconds(1000));
        TURN_VERIFY(due);
        f->settle();
        QCOMPARE(badge.value(), (ZorvinBadgeState{2, false, false}));
    }

    void sameUserIdFetchesNothing()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        ZorvinBadgeNotifier &badge = signedInBadge(c, 4);
        QCOMPARE(badge.value(), (ZorvinBadgeState{4, false, false}));
        QCOMPARE(f->rest.service.requestCount(kCountPath), 1);
        badge.markDiscoverTabVisited();
        currentUserProvider(c).setState(rows::user(kMe, QStringLiteral("新昵称")));
        f->settle();
        QCOMPARE(f->rest.service.requestCount(kCountPath), 1);
        QCOMPARE(badge.value(), (ZorvinBadgeState{4, true, false}));
    }

    void answerAfterTheHolderIsGoneIsIgnored()
    {
        ManualClock clock;
        ProviderContainer &c = f->makeSignedOutContainer();
        f->rest.service.on("GET", kCountPath,
                           [](const FakeRequest &) { return FakeResponse::envelope(200, 3).withDelay(500); });
        SessionFixture::signIn(c, kMe);
        (void)zorvinBadgeProvider(c);
        TURN_COMPARE(f->rest.service.requestCount(kCountPath), 1);
        f->container.reset();
        clock.advance(std::chrono::milliseconds(500));
        f->settle();
    }

    // ---- the server's count

    void serverCountReplacesTheState_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("visited"); // both flags after the refresh, from both set
        QTest::newRow("number") << FakeResponse::envelope(200, 5) << 5 << false;
        QTest::newRow("fraction") << FakeResponse::envelope(200, 5.9) << 5 << false;
        QTest::newRow("object with a number") << FakeResponse::envelope(200, QJsonObject{{"data", 5}}) << 5 << false;
        QTest::newRow("object with text") << FakeResponse::envelope(200, QJsonObject{{"data", "7"}}) << 7 << false;
        QTest::newRow("120") << FakeResponse::envelope(200, 120) << 120 << false;
        QTest::newRow("0 empties") << FakeResponse::envelope(200, 0) << 0 << false;
        QTest::newRow("negative empties") << FakeResponse::envelope(200, -2) << 0 << false;
        QTest::newRow("object with junk") << FakeResponse::envelope(200, QJsonObject{{"data", "x"}}) << 0 << false;
        QTest::newRow("object without data") << FakeResponse::envelope(200, QJsonObject{{"count", 5}}) << 0 << false;
        QTest::newRow("junk text") << FakeResponse::envelope(200, QStringLiteral("junk")) << 0 << false;
        QTest::newRow("list") << FakeResponse::envelope(200, QJsonArray{5}) << 0 << false;
        QTest::newRow("server error keeps it") << FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("busy")) << 3 << true;
        QTest::newRow("HTTP failure keeps it") << FakeResponse::empty(503) << 3 << true;
        QTest::newRow("dropped link keeps it") << FakeResponse::drop() << 3 << true;
    }
    void serverCountReplacesTheState()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(int, count);
        QFETCH(bool, visited);
        ProviderContainer &c = f->makeSignedOutContainer();
        ZorvinBadgeNotifier &badge = signedInBadge(c);
        badge.setValue({3, true, true});
        f->rest.service.on("GET", kCountPath, [answer](const FakeRequest &) { return answer; });
        await(badge.refresh());
        QCOMPARE(badge.value().count, count);
        QCOMPARE(badge.value().hasVisitedTab, visited);
        QCOMPARE(badge.value().hasVisitedPage, visited);
        QCOMPARE(showsTab(c), count >= 1 && !visited);
        QCOMPARE(showsItem(c), count >= 1 && !visited);
    }

    void badgeText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("-1") << -1 << QString();
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("1") << 1 << QStringLiteral("1");
        QTest::newRow("99") << 99 << QStringLiteral("99");
        QTest::newRow("100") << 100 << QStringLiteral("99+");
        QTest::newRow("120") << 120 << QStringLiteral("99+");
    }
    void badgeText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(zorvinBadgeText(count), text);
    }
};

QTEST_MAIN(TestZorvinBadge)
#include "test_zorvin_badge.moc"
