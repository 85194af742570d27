// A group chat in the real client on a virtual X display against the fake
// service process: the scene's group's row (Team's) opens its chat in the
// desktop pane, the more button opens the end drawer on the group's
// settings, the group is renamed
// there (the chat's title and the conversation row follow), pinned (its row
// goes to the top of the list) and quit (its row goes and the pane empties).
// Once in each theme; every step is photographed.
#include "demo/demo_world.h"
#include "e2e_screen.h"
#include "e2e_support.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// The avatars the fake service serves: the newest conversation's friend's (Alice's), and the group's.
const QRgb kAlice = demo::world().colour(demo::scene().chat);
const QRgb kTeam = demo::world().colour(demo::scene().group);
const QByteArray kTeamId = QByteArray::number(demo::scene().group.targetId);
constexpr int kTitleBar = 56;
// The sign-in card is 480 by 560 in the middle of the window; its theme switch sits near its top left.
const QPoint kThemeSwitch(30, 30);
// The list column: the rail, then the conversations.
constexpr int kListRight = 64 + 1 + 320;
// Where the group settings page puts its controls in the drawer, from the
// centre of the group card's avatar, and once scrolled, from the drawer's top.
constexpr int kNameTileBelowCard = 266;
constexpr int kSwitchFromRight = 62;
constexpr int kPinSwitchY = 475;
constexpr int kQuitButtonY = 650;
// The confirmation dialog's confirm button, from the window's centre.
const QPoint kConfirmButton(76, 64);

std::optional<QPoint> aliceRow(const QImage &shot, const QRect &list)
{
    const std::optional<QPoint> at = e2e::findColour(shot.copy(list), kAlice);
    return at ? std::optional<QPoint>(*at + list.topLeft()) : std::nullopt;
}

std::optional<QPoint> colourIn(const QImage &shot, const QRect &area, QRgb colour, int minPixels = 400)
{
    const std::optional<QPoint> at = e2e::findColour(shot.copy(area), colour, minPixels);
    return at ? std::optional<QPoint>(*at + area.topLeft()) : std::nullopt;
}

// The end drawer's panel, as the chat screen sizes it.
QRect drawerOf(const QRect &window)
{
    const int width = std::clamp(int(std::lround(window.width() * 0.3)), 300, 480);
    return QRect(window.right() + 1 - width, window.top(), width, window.height());
}

// Rolls the wheel over a point, downwards, some notches.
void wheelDown(QPoint at, int notches)
{
    e2e::xdotool(e2e::moveWords(at) + QStringList{QStringLiteral("click"), QStringLiteral("--repeat"),
                                                  QString::number(notches), QStringLiteral("--delay"),
                                                  QStringLiteral("60"), QStringLiteral("5")});
}

} // namespace

class TestGroupE2e final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void groupSettingsInTheDrawer_data()
    {
        QTest::addColumn<bool>("switchTheme");
        QTest::newRow("first theme") << false;
        QTest::newRow("switched theme") << true;
    }
    void groupSettingsInTheDrawer()
    {
        QFETCH(bool, switchTheme);
        QTemporaryDir home;
        QVERIFY(e2e::prepareHome(home));
        e2e::Service service;
        QVERIFY(service.start({QStringLiteral("chat")}));
        QProcess client;
        QVERIFY(e2e::startClient(client, home, QStringLiteral("xcb"),
                                 switchTheme ? QStringLiteral("e2e-group-switched") : QStringLiteral("e2e-group"),
                                 service.ports));
        const auto cleanup = qScopeGuard([&] { e2e::stop(client); });
        QTRY_VERIFY_WITH_TIMEOUT(service.out.has("QR_STATUS WAITING"), 30000);
        const std::optional<e2e::Window> signIn = e2e::findWindow();
        QVERIFY(signIn);
        if (switchTheme) {
            e2e::click(signIn->geometry.center() - QPoint(240, 280) + QPoint(1, 1) + kThemeSwitch);
            QTest::qWait(500);
        }
        QTRY_VERIFY_WITH_TIMEOUT(service.out.has("SIGNED_IN"), 40000);

        const std::optional<e2e::Window> window = e2e::findWindow();
        QVERIFY(window);
        const QRect g = window->geometry;
        QVERIFY2(g.width() >= 900, "the desktop layout needs a wide window");
        const QRect list(g.left(), g.top(), kListRight, g.height());
        std::optional<QPoint> team;
        QTRY_VERIFY_WITH_TIMEOUT(([&]() {
                                     const QImage shot = e2e::grabScreen();
                                     team = colourIn(shot, list, kTeam);
                                     return team && aliceRow(shot, list);
                                 }()),
                                 20000);
        // Read off the list's empty space below its rows.
        const QPoint background(list.right() - 100, g.bottom() - 100);
        const QString theme = e2e::themeAt(e2e::grabScreen(), background);
        const QString name = QStringLiteral("e2e_group_") + theme;
        // The group's row is below Alice's: it is the oldest conversation.
        QVERIFY(team->y() > aliceRow(e2e::grabScreen(), list)->y());
        e2e::click(*team);
        const QRect pane(g.left() + kListRight + 1, g.top(), g.width() - kListRight - 1, g.height());
        QTRY_VERIFY_WITH_TIMEOUT(
            service.out.has("HISTORY group_" + kTeamId) || !service.out.startingWith("SYNC").isEmpty(), 10000);
        QTest::qWait(1200);
        const QRect titleBar(pane.left(), pane.top(), pane.width() - 120, kTitleBar);
        const QImage titleBefore = e2e::grabScreen().copy(titleBar);
        const QRect teamRow(list.left() + 64 + 80, team->y() - 20, list.width() - 64 - 80 - 60, 24);
        const QImage rowBefore = e2e::grabScreen().copy(teamRow);
        QVERIFY(e2e::saveScreen(name + QStringLiteral("_chat")));

        // The more button: the title bar's last control, at its right end.
        e2e::click(QPoint(g.right() - 30, g.top() + kTitleBar / 2));
        const QRect drawer = drawerOf(g);
        // The group's card at the top of its settings shows the group's avatar.
        std::optional<QPoint> card;
        QTRY_VERIFY_WITH_TIMEOUT((card = colourIn(e2e::grabScreen(), drawer, kTeam, 300)).has_value(), 10000);
        QTest::qWait(800);
        QVERIFY(e2e::saveScreen(name + QStringLiteral("_drawer")));

        // Renamed through the name tile's dialog: the field holds the old name.
        e2e::click(QPoint(drawer.center().x(), card->y() + kNameTileBelowCard));
        QTest::qWait(800);
        QVERIFY(e2e::saveScreen(name + QStringLiteral("_rename_dialog")));
        e2e::keys({QStringLiteral("ctrl+a")});
        e2e::typeText(QStringLiteral("Hikers"));
        QVERIFY(e2e::saveScreen(name + QStringLiteral("_renaming")));
        e2e::keys({QStringLiteral("Return")});
        QTRY_VERIFY2_WITH_TIMEOUT(service.out.has("GROUP_RENAMED Hikers"), service.out.all().constData(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::grabScreen().copy(teamRow) != rowBefore, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::grabScreen().copy(titleBar) != titleBefore, 10000);
        QTest::qWait(600);
        QVERIFY(e2e::saveScreen(name + QStringLiteral("_renamed")));

        // Pinned by its switch, further down the page.
        wheelDown(drawer.center(), 5);
        QTest::qWait(600);
        QVERIFY(e2e::saveScreen(name + QStringLiteral("_scrolled")));
        e2e::click(QPoint(drawer.right() - kSwitchFromRight, drawer.top() + kPinSwitchY));
        QTRY_VERIFY2_WITH_TIMEOUT(service.out.has("SESSION_TOP group_" + kTeamId + " true"),
                                  service.out.all().constData(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(([&]() {
                                     const QImage shot = e2e::grabScreen();
                                     const std::optional<QPoint> t = colourIn(shot, list, kTeam);
                                     const std::optional<QPoint> a = aliceRow(shot, list);
                                     return t && a && t->y() < a->y();
                                 }()),
                                 10000);
        QTest::qWait(600);
        QVERIFY(e2e::saveScreen(name + QStringLiteral("_pinned")));

        // Quit from the button at the page's end, confirmed.
        wheelDown(drawer.center(), 15);
        QTest::qWait(600);
        QVERIFY(e2e::saveScreen(name + QStringLiteral("_page_end")));
        e2e::click(QPoint(drawer.center().x(), drawer.top() + kQuitButtonY));
        QTest::qWait(800);
        QVERIFY(e2e::saveScreen(name + QStringLiteral("_quit_dialog")));
        e2e::click(g.center() + kConfirmButton);
        QTRY_VERIFY2_WITH_TIMEOUT(service.out.has("GROUP_QUIT " + kTeamId), service.out.all().constData(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!colourIn(e2e::grabScreen(), list, kTeam, 100), 10000);
        // The pane no longer holds the group's chat, nor its drawer.
        QTRY_VERIFY_WITH_TIMEOUT(!colourIn(e2e::grabScreen(), drawer, kTeam, 100), 10000);
        QTest::qWait(600);
        QVERIFY(e2e::saveScreen(name + QStringLiteral("_quit")));
        QVERIFY(aliceRow(e2e::grabScreen(), list));
    }
};

QTEST_MAIN(TestGroupE2e)
#include "test_group_e2e.moc"
