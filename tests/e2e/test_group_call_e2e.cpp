// Three running clients on one virtual display against the demo service, each signed in as one
// of its accounts, their media the engine's test pictures over 127.0.0.1: the service rings all
// three into a group video call hosted by a friend no client plays. Each window's call card
// waits with accept beside hang-up over the own picture; as they accept one by one, every card
// grows a tile with a member's picture, up to three; one client shrinks its call to the floating
// card and brings it back; one hangs up, and the other two drop its tile. The windows overlap on
// the display, so each is raised before it is looked at. Every step is photographed, in both themes.
#include "demo/demo_world.h"
#include "e2e_call_pictures.h"
#include "e2e_two_clients.h"

#include <QApplication>
#include <QTest>

#include <array>
#include <functional>
#include <optional>

namespace {

using e2e::Client;

// Where the windows stand: 1000 by 700 each, so each one's call card leaves the card left of it partly in view.
const std::array<QPoint, 3> kPlaces = {QPoint(0, 0), QPoint(140, 50), QPoint(280, 100)};

// Where the group call screen's tiles stand in the desktop card, by how many there are: 12 from the sides,
// 60 below the top, 140 above the bottom and 12 apart, 0.8 as wide as high, two columns from two tiles on.
const QList<QList<QRect>> kTiles = {
    {},
    {QRect(14, 60, 352, 440)},
    {QRect(12, 60, 172, 215), QRect(196, 60, 172, 215)},
    {QRect(13, 60, 171, 214), QRect(196, 60, 171, 214), QRect(13, 286, 171, 214)},
    {QRect(13, 60, 171, 214), QRect(196, 60, 171, 214), QRect(13, 286, 171, 214), QRect(196, 286, 171, 214)},
};

// The controls' row, 30 above the card's bottom and spread evenly: while waiting, hang-up and accept
// side by side in the middle; once joined, hang-up alone there. Minimise at the top bar's left.
const QRect kWaitingHangup(112, 537, 68, 68);
const QRect kAccept(200, 537, 68, 68);
const QRect kHangup(156, 537, 68, 68);
const QPoint kMinimise(34, 28);
constexpr QRgb kHangupRed = 0xff3b30;
constexpr QRgb kAcceptGreen = 0x34c759;

QRect inCard(const QRect &card, const QRect &area)
{
    return area.translated(card.topLeft());
}

// The test picture's bars fill the upper two thirds of a tile; its label and microphone sit at its foot.
QRect picturePart(const QRect &tile)
{
    return tile.adjusted(16, 16, -16, -tile.height() / 2);
}

// Each of the tiles shows the bars, and the place of one more holds none.
bool showsTiles(const QImage &shot, const QRect &card, int count)
{
    for (const QRect &tile : kTiles.at(count))
        if (e2e::barPixels(shot, picturePart(inCard(card, tile))) < 1000)
            return false;
    return count == 1 || e2e::barPixels(shot, picturePart(inCard(card, kTiles.at(count + 1).at(count)))) < 50;
}

bool waitsForAccept(const QImage &shot, const QRect &card)
{
    return e2e::countColour(shot, card, e2e::kCallGround) > 20000
           && e2e::countColour(shot, inCard(card, kWaitingHangup), kHangupRed) > 1500
           && e2e::countColour(shot, inCard(card, kAccept), kAcceptGreen) > 1500 && showsTiles(shot, card, 1);
}

bool joined(const QImage &shot, const QRect &card)
{
    return e2e::countColour(shot, inCard(card, kAccept), kAcceptGreen) < 50
           && e2e::countColour(shot, inCard(card, kHangup), kHangupRed) > 1500;
}

int linesOf(e2e::LineReader &out, const QByteArray &line)
{
    return int(out.all().split('\n').count(line));
}

void raise(const e2e::Window &w)
{
    e2e::xdotool({QStringLiteral("windowraise"), w.id});
    QTest::qWait(400);
}

struct Member {
    Client client;
    QString name;
    e2e::Window window;
    QRect card;
};

struct Road {
    e2e::Service service;
    std::array<Member, 3> members;
    QString theme;

    Member &main() { return members[0]; }
    Member &second() { return members[1]; }
    Member &third() { return members[2]; }
};

} // namespace

class TestGroupCallE2e final : public QObject {
    Q_OBJECT

    // Raised, the member's window comes to show what the check wants within the time; photographed
    // either way, so a failure leaves its picture.
    static void expect(Road &road, Member &m, const std::function<bool(const QImage &, const QRect &)> &check,
                       const QString &step, int timeoutMs = 30000)
    {
        raise(m.window);
        const bool shown = QTest::qWaitFor([&] { return check(e2e::grabScreen(), m.card); }, timeoutMs);
        if (shown)
            QTest::qWait(600);
        const QString name = QStringLiteral("group_call_road_") + step + QLatin1Char('_') + m.name + QLatin1Char('_')
                             + road.theme;
        QVERIFY2(e2e::saveScreen(name), qPrintable(name));
        QVERIFY2(shown, qPrintable(name));
    }

    // On the account form, as the second account signs in, before its code confirms itself for another account.
    static void signInThird(Road &road, const QString &instance, bool switchTheme)
    {
        using namespace e2e::signin;
        Client &third = road.third().client;
        const int waitsBefore = linesOf(road.service.out, "QR_WAITING");
        QVERIFY(third.start(instance, road.service, e2e::demoSettings(road.service)));
        std::optional<e2e::Window> window;
        QTRY_VERIFY_WITH_TIMEOUT((window = third.window()).has_value(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(linesOf(road.service.out, "QR_WAITING") > waitsBefore, 30000);
        raise(*window);
        if (switchTheme) {
            e2e::click(cardPoint(*window, kThemeSwitch));
            QTest::qWait(500);
        }
        e2e::click(cardPoint(*window, kModeSwitch));
        QTest::qWait(600);
        e2e::click(cardPoint(*window, kAccountField));
        e2e::typeText(QLatin1String(demo::kThirdAccount));
        e2e::click(cardPoint(*window, kPasswordField));
        e2e::typeText(QLatin1String(demo::kThirdPassword));
        e2e::click(cardPoint(*window, kAgreementTick));
        e2e::click(cardPoint(*window, kSignInButton));
        const demo::World &w = demo::world();
        QTRY_VERIFY2_WITH_TIMEOUT(road.service.out.has("SIGNED_IN " + QByteArray::number(w.third.id)),
                                  road.service.out.all().constData(), 30000);
        for (qint64 id : {w.second.id, w.third.id})
            QVERIFY2(!road.service.out.has("SIGNED_IN_BY qr " + QByteArray::number(id)),
                     road.service.out.all().constData());
    }

    // All three signed in, their windows in their places, the theme read off the main one's list.
    static void signInAll(Road &road, bool switchTheme)
    {
        QVERIFY(road.service.start({QStringLiteral("demo")}));
        const QString suffix = switchTheme ? QStringLiteral("-switched") : QString();
        road.main().name = QStringLiteral("main");
        road.second().name = QStringLiteral("second");
        road.third().name = QStringLiteral("third");
        e2e::signInBoth(road.service, road.main().client, QStringLiteral("e2e-group-call-main") + suffix,
                        road.second().client, QStringLiteral("e2e-group-call-second") + suffix, switchTheme);
        if (QTest::currentTestFailed())
            return;
        signInThird(road, QStringLiteral("e2e-group-call-third") + suffix, switchTheme);
        if (QTest::currentTestFailed())
            return;
        for (std::size_t i = 0; i < road.members.size(); ++i) {
            Member &m = road.members[i];
            std::optional<e2e::Window> w = m.client.window();
            QVERIFY(w);
            e2e::move(*w, kPlaces[i]);
            QTRY_VERIFY_WITH_TIMEOUT((w = m.client.window()) && w->geometry.topLeft() == kPlaces[i], 5000);
            m.window = *w;
            m.card = e2e::callCardOf(*w);
        }
        raise(road.main().window);
        const QImage list = e2e::grabScreen();
        road.theme = e2e::themeAt(list, e2e::detailPane(road.main().window).center());
    }

    static void themes()
    {
        QTest::addColumn<bool>("switchTheme");
        QTest::newRow("first theme") << false;
        QTest::newRow("switched theme") << true;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // The clients capture the engine's test pictures and tone, and gather on 127.0.0.1.
        qputenv("ORVANE_WEBRTC_TEST_MEDIA", "1");
    }

    void groupVideoCall_data() { themes(); }
    void groupVideoCall()
    {
        QFETCH(bool, switchTheme);
        Road road;
        signInAll(road, switchTheme);
        if (QTest::currentTestFailed())
            return;
        const auto tiles = [](int count) {
            return [count](const QImage &shot, const QRect &card) { return showsTiles(shot, card, count); };
        };

        // The service rings all three: each card waits over its own picture, accept beside hang-up.
        const demo::GroupCall call = demo::world().groupCall();
        QVERIFY(road.service.process.write("GROUP_CALL\n") > 0);
        QTRY_VERIFY_WITH_TIMEOUT(road.service.out.has("GROUP_CALL_STARTED " + QByteArray::number(call.groupId) + ' '
                                                      + QByteArray::number(call.hostId)),
                                 10000);
        for (Member &m : road.members) {
            expect(road, m, waitsForAccept, QStringLiteral("waiting"));
            if (QTest::currentTestFailed())
                return;
        }

        // They accept in turn: the first is alone with its own tile, then each newcomer and those
        // before it see one another.
        const auto accept = [&road](Member &m) {
            raise(m.window);
            e2e::click(inCard(m.card, kAccept).center());
        };
        accept(road.main());
        expect(road, road.main(), [](const QImage &shot, const QRect &card) {
            return joined(shot, card) && showsTiles(shot, card, 1);
        }, QStringLiteral("joined"));
        if (QTest::currentTestFailed())
            return;
        accept(road.second());
        for (Member *m : {&road.second(), &road.main()}) {
            expect(road, *m, tiles(2), QStringLiteral("two_tiles"));
            if (QTest::currentTestFailed())
                return;
        }
        accept(road.third());
        for (Member *m : {&road.third(), &road.second(), &road.main()}) {
            expect(road, *m, tiles(3), QStringLiteral("three_tiles"));
            if (QTest::currentTestFailed())
                return;
        }

        // The main one shrinks its call to the floating card at its window's right, and brings it back.
        Member &main = road.main();
        e2e::click(main.card.topLeft() + kMinimise);
        const QRect g = main.window.geometry;
        const QRect floating(g.right() - 136 + 1, g.top() + 80, 120, 160);
        expect(road, main, [&floating](const QImage &shot, const QRect &card) {
            return e2e::barPixels(shot, floating) > 500
                   && e2e::barPixels(shot, picturePart(inCard(card, kTiles.at(3).at(2)))) < 50;
        }, QStringLiteral("floating"));
        if (QTest::currentTestFailed())
            return;
        e2e::click(floating.center());
        expect(road, main, [&floating](const QImage &shot, const QRect &card) {
            return showsTiles(shot, card, 3) && e2e::barPixels(shot, floating) < 50;
        }, QStringLiteral("restored"));
        if (QTest::currentTestFailed())
            return;

        // The third one hangs up: its card goes, and the two others drop its tile.
        raise(road.third().window);
        e2e::click(inCard(road.third().card, kHangup).center());
        expect(road, road.third(), [](const QImage &shot, const QRect &card) {
            return e2e::countColour(shot, card, e2e::kCallGround) < 2000 && e2e::barPixels(shot, card) < 50;
        }, QStringLiteral("hung_up"));
        if (QTest::currentTestFailed())
            return;
        for (Member *m : {&road.second(), &road.main()}) {
            expect(road, *m, tiles(2), QStringLiteral("two_left"));
            if (QTest::currentTestFailed())
                return;
        }
        for (Member &m : road.members)
            QVERIFY2(m.client.running(), qPrintable(m.name));
    }
};

QTEST_MAIN(TestGroupCallE2e)
#include "test_group_call_e2e.moc"
