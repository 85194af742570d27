// Two running clients on one virtual display against the demo service, its
// second account a friend of the main one: the main account, owner of the
// team group, invites the second one from the members page's sheet through
// the selection page; the second account finds the invitation on its group
// applications page and accepts it, and the group's conversation appears in
// its list; the owner's member list then shows the newcomer, who is muted and
// removed through the selection page, the owner's list following each time,
// and the removed member's list losing the group.
// Every step is photographed from the display, in both themes.
#include "demo/demo_world.h"
#include "e2e_two_clients.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using e2e::detailPane;
using e2e::listColumn;
using e2e::railItem;
constexpr int kTitleBar = 56;

// The end drawer's panel, as the chat screen sizes it.
QRect drawerOf(const QRect &window)
{
    const int width = std::clamp(int(std::lround(window.width() * 0.3)), 300, 480);
    return QRect(window.right() + 1 - width, window.top(), width, window.height());
}

// The group settings page in the drawer: "查看全部群成员" below the centre of the group card's avatar.
constexpr int kAllMembersBelowCard = 342;
// The sub-pages' header in the drawer: the back chevron at its left, the members page's "more" at its right.
const QPoint kBackFromDrawerLeft(28, 26);
const QPoint kMoreFromDrawerRight(-29, 26);
// The members sheet along the window's bottom: its entries, 52 apart, the first one this far above the bottom.
enum class SheetEntry { invite, remove, mute, unmute };
constexpr int kFirstSheetEntryAboveBottom = 210;
constexpr int kSheetEntryPitch = 52;
// The selection page: a row is ticked by a tap on its name, right of the avatar; its confirm button at the bottom.
constexpr int kSelectRowX = 180;
constexpr int kConfirmAboveBottom = 38;
// The contacts column's group applications entry, and the applications page's invitations tab, from the window's
// top left; from an invitation row's avatar centre to its "同意".
const QPoint kGroupApplicationsEntry(152, 192);
const QPoint kInvitationsTab(827, 72);
const QPoint kAvatarToAccept(321, 0);

QPoint sheetEntry(const e2e::Window &w, SheetEntry entry)
{
    return QPoint(w.geometry.left() + 200,
                  w.geometry.bottom() + 1 - kFirstSheetEntryAboveBottom + kSheetEntryPitch * int(entry));
}

std::optional<QPoint> colourIn(const QImage &shot, const QRect &area, QRgb colour, int minPixels = 400)
{
    const std::optional<QPoint> at = e2e::findColour(shot.copy(area), colour, minPixels);
    return at ? std::optional<QPoint>(*at + area.topLeft()) : std::nullopt;
}

using e2e::Client;

// One demo service, its second account the main one's friend, and the two clients.
struct Road {
    e2e::Service service;
    Client owner;
    Client second;
    QString theme;

    [[nodiscard]] QByteArray milestone(const char *name, bool withOwner = false) const
    {
        const demo::World &w = demo::world();
        QByteArray line = QByteArray(name) + ' ' + QByteArray::number(w.groups.first().id);
        if (withOwner)
            line += ' ' + QByteArray::number(w.self.id);
        return line + ' ' + QByteArray::number(w.second.id);
    }
};

} // namespace

class TestGroupInviteE2e final : public QObject {
    Q_OBJECT

    static void save(const Road &road, const QString &step)
    {
        QVERIFY2(e2e::saveScreen(QStringLiteral("group_invite_") + road.theme + QLatin1Char('_') + step),
                 qPrintable(step));
    }

    static void signIn(Road &road, bool switchTheme)
    {
        const QString suffix = switchTheme ? QStringLiteral("-switched") : QString();
        e2e::signInBoth(road.service, road.owner, QStringLiteral("e2e-invite-owner") + suffix, road.second,
                        QStringLiteral("e2e-invite-second") + suffix, switchTheme);
        if (QTest::currentTestFailed())
            return;
        const std::optional<e2e::Window> window = road.owner.window();
        QVERIFY(window);
        const QRgb team = demo::world().groups.first().colour;
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(colourIn(shot = e2e::grabScreen(), listColumn(*window), team).has_value(), 20000);
        road.theme = e2e::themeAt(shot, detailPane(*window).center());
    }

    // The owner opens the team's chat, its settings in the drawer and the members page there, then invites the
    // second account from the sheet's selection page.
    static void invite(Road &road)
    {
        const demo::World &w = demo::world();
        const std::optional<e2e::Window> window = road.owner.window();
        QVERIFY(window);
        const QRect g = window->geometry;
        const QRect drawer = drawerOf(g);
        const std::optional<QPoint> teamRow = colourIn(e2e::grabScreen(), listColumn(*window), w.groups.first().colour);
        QVERIFY(teamRow);
        e2e::click(*teamRow);
        QTest::qWait(1500);
        e2e::click(QPoint(g.right() - 30, g.top() + kTitleBar / 2));
        std::optional<QPoint> card;
        QTRY_VERIFY_WITH_TIMEOUT((card = colourIn(e2e::grabScreen(), drawer, w.groups.first().colour, 300)).has_value(),
                                 10000);
        QTest::qWait(800);
        save(road, QStringLiteral("settings"));
        e2e::click(QPoint(drawer.center().x(), card->y() + kAllMembersBelowCard));
        // The members page: the team's first member who is not the owner, and not the second account yet.
        const QRgb member = w.person(w.groups.first().members.at(1))->colour;
        QTRY_VERIFY_WITH_TIMEOUT(colourIn(e2e::grabScreen(), drawer, member).has_value(), 10000);
        QVERIFY(!colourIn(e2e::grabScreen(), drawer, w.second.colour));
        QTest::qWait(600);
        save(road, QStringLiteral("members"));
        e2e::click(drawer.topRight() + kMoreFromDrawerRight);
        QTest::qWait(1000);
        save(road, QStringLiteral("sheet"));
        e2e::click(sheetEntry(*window, SheetEntry::invite));
        // The invitation page lists the friends, the second account among them.
        std::optional<QPoint> friendRow;
        QTRY_VERIFY_WITH_TIMEOUT((friendRow = colourIn(e2e::grabScreen(), drawer, w.second.colour)).has_value(), 10000);
        e2e::click(QPoint(drawer.left() + kSelectRowX, friendRow->y()));
        QTest::qWait(600);
        save(road, QStringLiteral("invite_ticked"));
        e2e::click(QPoint(drawer.center().x(), g.bottom() + 1 - kConfirmAboveBottom));
        QTRY_VERIFY2_WITH_TIMEOUT(road.service.out.has(road.milestone("GROUP_INVITED", true)),
                                  road.service.out.all().constData(), 10000);
        // Back on the members page, which the invitation has not changed yet.
        QTRY_VERIFY_WITH_TIMEOUT(!colourIn(e2e::grabScreen(), drawer, w.second.colour), 10000);
        QTest::qWait(600);
        save(road, QStringLiteral("invited"));
    }

    // The second account finds the invitation on its group applications page and accepts it; the group's
    // conversation then stands in its list.
    static void accept(Road &road)
    {
        const demo::World &w = demo::world();
        const std::optional<e2e::Window> window = road.second.window();
        QVERIFY(window);
        e2e::click(railItem(*window, 1).center());
        QTest::qWait(1500);
        save(road, QStringLiteral("second_contacts"));
        e2e::click(window->geometry.topLeft() + kGroupApplicationsEntry);
        QTest::qWait(1500);
        e2e::click(window->geometry.topLeft() + kInvitationsTab);
        std::optional<QPoint> row;
        QTRY_VERIFY_WITH_TIMEOUT(
            (row = colourIn(e2e::grabScreen(), detailPane(*window), w.groups.first().colour, 300)).has_value(), 10000);
        QTest::qWait(500);
        save(road, QStringLiteral("second_invitation"));
        e2e::click(*row + kAvatarToAccept);
        QTRY_VERIFY2_WITH_TIMEOUT(road.service.out.has(road.milestone("GROUP_INVITE_ACCEPTED")),
                                  road.service.out.all().constData(), 10000);
        QTest::qWait(1000);
        save(road, QStringLiteral("second_accepted"));
        e2e::click(railItem(*window, 0).center());
        QTRY_VERIFY_WITH_TIMEOUT(colourIn(e2e::grabScreen(), listColumn(*window), w.groups.first().colour).has_value(),
                                 10000);
        QTest::qWait(800);
        save(road, QStringLiteral("second_conversations"));
    }

    // Picks the second account on the selection page the sheet entry opens, and confirms; the milestone follows.
    static void pickSecond(Road &road, SheetEntry entry, const QByteArray &milestone, const QString &step)
    {
        const std::optional<e2e::Window> window = road.owner.window();
        QVERIFY(window);
        const QRect drawer = drawerOf(window->geometry);
        e2e::click(drawer.topRight() + kMoreFromDrawerRight);
        QTest::qWait(1000);
        e2e::click(sheetEntry(*window, entry));
        std::optional<QPoint> row;
        QTRY_VERIFY_WITH_TIMEOUT((row = colourIn(e2e::grabScreen(), drawer, demo::world().second.colour)).has_value(),
                                 10000);
        e2e::click(QPoint(drawer.left() + kSelectRowX, row->y()));
        QTest::qWait(600);
        save(road, step);
        e2e::click(QPoint(drawer.center().x(), window->geometry.bottom() + 1 - kConfirmAboveBottom));
        QTRY_VERIFY2_WITH_TIMEOUT(road.service.out.has(milestone), road.service.out.all().constData(), 10000);
        QTest::qWait(1000);
    }

    // The owner's member list shows the newcomer once opened again; muted, the newcomer is the only one the
    // unmute page offers; removed, it leaves the list.
    static void manage(Road &road)
    {
        const demo::World &w = demo::world();
        const std::optional<e2e::Window> window = road.owner.window();
        QVERIFY(window);
        const QRect drawer = drawerOf(window->geometry);
        e2e::click(drawer.topLeft() + kBackFromDrawerLeft);
        std::optional<QPoint> card;
        QTRY_VERIFY_WITH_TIMEOUT((card = colourIn(e2e::grabScreen(), drawer, w.groups.first().colour, 300)).has_value(),
                                 10000);
        QTest::qWait(1000);
        e2e::click(QPoint(drawer.center().x(), card->y() + kAllMembersBelowCard));
        QTRY_VERIFY_WITH_TIMEOUT(colourIn(e2e::grabScreen(), drawer, w.second.colour).has_value(), 10000);
        QTest::qWait(600);
        save(road, QStringLiteral("members_joined"));

        pickSecond(road, SheetEntry::mute, road.milestone("GROUP_MUTED") + " true", QStringLiteral("mute_ticked"));
        if (QTest::currentTestFailed())
            return;
        const QRgb member = w.person(w.groups.first().members.at(1))->colour;
        e2e::click(drawer.topRight() + kMoreFromDrawerRight);
        QTest::qWait(1000);
        e2e::click(sheetEntry(*window, SheetEntry::unmute));
        QTRY_VERIFY_WITH_TIMEOUT(colourIn(e2e::grabScreen(), drawer, w.second.colour).has_value(), 10000);
        QVERIFY(!colourIn(e2e::grabScreen(), drawer, member));
        QTest::qWait(500);
        save(road, QStringLiteral("unmute_page"));
        e2e::click(drawer.topLeft() + kBackFromDrawerLeft);
        QTRY_VERIFY_WITH_TIMEOUT(colourIn(e2e::grabScreen(), drawer, member).has_value(), 10000);
        QTest::qWait(600);

        pickSecond(road, SheetEntry::remove, road.milestone("GROUP_REMOVED"), QStringLiteral("remove_ticked"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(!colourIn(e2e::grabScreen(), drawer, w.second.colour), 10000);
        QVERIFY(colourIn(e2e::grabScreen(), drawer, member));
        // The removed member's client drops the group's conversation on the pushed change.
        const std::optional<e2e::Window> second = road.second.window();
        QVERIFY(second);
        QTRY_VERIFY_WITH_TIMEOUT(!colourIn(e2e::grabScreen(), listColumn(*second), w.groups.first().colour), 10000);
        QTest::qWait(600);
        save(road, QStringLiteral("removed"));
    }

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void groupInvitationRoad_data()
    {
        QTest::addColumn<bool>("switchTheme");
        QTest::newRow("first theme") << false;
        QTest::newRow("switched theme") << true;
    }

    void groupInvitationRoad()
    {
        QFETCH(bool, switchTheme);
        Road road;
        QVERIFY(road.service.start({QStringLiteral("demo"), QStringLiteral("friends")}));
        signIn(road, switchTheme);
        if (QTest::currentTestFailed())
            return;
        invite(road);
        if (QTest::currentTestFailed())
            return;
        accept(road);
        if (QTest::currentTestFailed())
            return;
        manage(road);
        if (QTest::currentTestFailed())
            return;
        // Every group call of the road was served.
        QVERIFY2(road.service.out.startingWith("UNSERVED GET /group").isEmpty()
                     && road.service.out.startingWith("UNSERVED POST /group").isEmpty()
                     && road.service.out.startingWith("UNSERVED PUT /group").isEmpty()
                     && road.service.out.startingWith("UNSERVED DELETE /group").isEmpty(),
                 road.service.out.all().constData());
    }
};

QTEST_MAIN(TestGroupInviteE2e)
#include "test_group_invite_e2e.moc"
