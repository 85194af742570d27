// The client's whole road, the real binary on a virtual X display against the
// fake service process: sign in by code, the first bootstrap brings the demo
// world's three conversations of the scene, a pushed message lifts its conversation to the top with one
// unread, one conversation is pinned through its context menu, and a restart
// opens straight onto the same list from the local store while the service
// answers nothing. Each conversation's avatar is one colour, which is how the
// test finds its row on the screen; every step is photographed at the
// desktop width and narrowed.
#include "demo/demo_world.h"
#include "e2e_screen.h"
#include "e2e_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The avatar colours the fake service serves: the newest conversation's, the
// one its pushes come in, and the oldest, a group's.
const QRgb kAlice = demo::world().colour(demo::scene().chat);
const QRgb kBob = demo::world().colour(demo::scene().other);
const QRgb kTeam = demo::world().colour(demo::scene().group);
constexpr QRgb kBadgeRed = 0xff3b30;
constexpr QRgb kPinnedDark = 0x1e1f2c;

struct Rows {
    std::optional<QPoint> alice, bob, team;

    [[nodiscard]] bool complete() const { return alice && bob && team; }
    // Top to bottom, by avatar.
    [[nodiscard]] QList<QRgb> order() const
    {
        QList<QPair<int, QRgb>> ys;
        if (alice)
            ys.append({alice->y(), kAlice});
        if (bob)
            ys.append({bob->y(), kBob});
        if (team)
            ys.append({team->y(), kTeam});
        std::sort(ys.begin(), ys.end());
        QList<QRgb> out;
        for (const auto &y : ys)
            out << y.second;
        return out;
    }
};

Rows findRows(const QImage &shot)
{
    return {e2e::findColour(shot, kAlice), e2e::findColour(shot, kBob), e2e::findColour(shot, kTeam)};
}

// The row right of an avatar: where its texts, time and badge are drawn.
QRect rowBand(QPoint avatar)
{
    return {avatar.x() + 30, avatar.y() - 30, 300, 60};
}

bool hasUnreadBadge(const QImage &shot, QPoint avatar)
{
    return e2e::countColour(shot, rowBand(avatar), kBadgeRed) > 20;
}

// Above the avatar, inside its row.
bool isPinned(const QImage &shot, QPoint avatar)
{
    return (shot.pixel(avatar.x(), avatar.y() - 33) & 0xFFFFFF) == kPinnedDark;
}

} // namespace

class TestRoadE2e final : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    e2e::Service _service;
    QProcess _client;

    bool startClient()
    {
        return e2e::startClient(_client, _home, QStringLiteral("xcb"), QStringLiteral("e2e-road"), _service.ports);
    }

    // A close request, as a session logout sends: the client releases the
    // link and the store, then ends normally and soon.
    void stopClient()
    {
        QElapsedTimer stopping;
        stopping.start();
        _client.terminate();
        QVERIFY2(_client.waitForFinished(5000), "the client did not end within 5 s of SIGTERM");
        qInfo("the client ended %lld ms after SIGTERM", stopping.elapsed());
        QCOMPARE(_client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(_client.exitCode(), 0);
    }

    // The screen once all three rows are drawn, or a null picture.
    static QImage waitForRows(int timeoutMs)
    {
        QImage shot;
        (void)QTest::qWaitFor([&shot]() {
            shot = e2e::grabScreen();
            return findRows(shot).complete();
        }, timeoutMs);
        return findRows(shot).complete() ? shot : QImage();
    }

    // Photographs the desktop width, then the same window narrowed below the
    // list's split, and checks the order both times.
    void photograph(const QString &name, const QList<QRgb> &order)
    {
        QVERIFY(e2e::saveScreen(name));
        const std::optional<e2e::Window> window = e2e::findWindow();
        QVERIFY(window);
        const QSize desktop = window->geometry.size();
        e2e::resize(*window, {560, desktop.height()});
        QTRY_COMPARE_WITH_TIMEOUT(e2e::findWindow()->geometry.width(), 560, 5000);
        QTest::qWait(600);
        const QImage narrow = waitForRows(5000);
        QVERIFY2(!narrow.isNull(), "the narrow list lost a row");
        QCOMPARE(findRows(narrow).order(), order);
        QVERIFY(e2e::saveScreen(name + QStringLiteral("_narrow")));
        e2e::resize(*window, desktop);
        QTRY_COMPARE_WITH_TIMEOUT(e2e::findWindow()->geometry.size(), desktop, 5000);
        QTest::qWait(600);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(e2e::prepareHome(_home));
        QVERIFY(_service.start({QStringLiteral("road")}));
    }

    void cleanupTestCase()
    {
        e2e::stop(_client);
        _service.stop();
    }

    void signInBootstrapsThreeConversations()
    {
        QVERIFY(startClient());
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("QR_EXCHANGED"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SYNC /home/bootstrap"), 20000);
        const QImage shot = waitForRows(20000);
        QVERIFY2(!shot.isNull(), _service.out.all().constData());
        const Rows rows = findRows(shot);
        QCOMPARE(rows.order(), (QList<QRgb>{kAlice, kBob, kTeam}));
        QVERIFY(!hasUnreadBadge(shot, *rows.bob));
        QVERIFY(!isPinned(shot, *rows.alice));
        photograph(QStringLiteral("e2e_road_bootstrapped"), {kAlice, kBob, kTeam});
    }

    void pushedMessageLiftsItsConversation()
    {
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SIGNED_IN"), 20000);
        _service.process.write("PUSH\n");
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("PUSHED"), 5000);
        QElapsedTimer shown;
        shown.start();
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(([&shot]() {
                                     shot = e2e::grabScreen();
                                     const Rows rows = findRows(shot);
                                     return rows.complete() && rows.order().first() == kBob
                                            && hasUnreadBadge(shot, *rows.bob);
                                 }()),
                                 5000);
        // Reported, not asserted: the screen is polled from another process.
        qInfo("the pushed conversation was on top with its badge after %lld ms", shown.elapsed());
        QCOMPARE(findRows(shot).order(), (QList<QRgb>{kBob, kAlice, kTeam}));
        photograph(QStringLiteral("e2e_road_pushed"), {kBob, kAlice, kTeam});
    }

    void contextMenuPinsAConversation()
    {
        const Rows before = findRows(e2e::grabScreen());
        QVERIFY(before.complete());
        e2e::click(*before.alice, 3);
        QTest::qWait(500);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_road_context_menu")));
        // The menu opens at the pointer; its first entry is "置顶对话".
        e2e::click(*before.alice + QPoint(40, 14));
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SESSION_TOP " + demo::scene().chat.sessionId.toUtf8() + " true"),
                                 5000);
        // Off the list: the row under the pointer is tinted.
        e2e::moveTo(*before.alice + QPoint(600, 0));
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(([&shot]() {
                                     shot = e2e::grabScreen();
                                     const Rows rows = findRows(shot);
                                     return rows.complete() && rows.order().first() == kAlice
                                            && isPinned(shot, *rows.alice);
                                 }()),
                                 5000);
        const Rows rows = findRows(shot);
        QCOMPARE(rows.order(), (QList<QRgb>{kAlice, kBob, kTeam}));
        QVERIFY(hasUnreadBadge(shot, *rows.bob));
        QVERIFY(!isPinned(shot, *rows.bob));
        photograph(QStringLiteral("e2e_road_pinned"), {kAlice, kBob, kTeam});
    }

    void restartOpensOnTheStoredList()
    {
        _service.process.write("HOLD\n");
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("HOLDING"), 5000);
        stopClient();
        const qsizetype signInsBefore = _service.out.all().count("SIGNED_IN");

        QVERIFY(startClient());
        const QImage shot = waitForRows(20000);
        QVERIFY2(!shot.isNull(), _service.out.all().constData());
        const Rows rows = findRows(shot);
        QCOMPARE(rows.order(), (QList<QRgb>{kAlice, kBob, kTeam}));
        QVERIFY(isPinned(shot, *rows.alice));
        QVERIFY(hasUnreadBadge(shot, *rows.bob));
        // Nothing was answered since the hold: the list came from the local store.
        QCOMPARE(_service.out.all().count("SIGNED_IN"), signInsBefore);
        photograph(QStringLiteral("e2e_road_restarted"), {kAlice, kBob, kTeam});
        QCOMPARE(_service.out.all().count("SIGNED_IN"), signInsBefore);
        stopClient();
    }
};

QTEST_MAIN(TestRoadE2e)
#include "test_road_e2e.moc"
