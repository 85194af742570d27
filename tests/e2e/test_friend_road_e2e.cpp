// Two running clients on one virtual display, one demo service, two accounts:
// the main account finds the second one on the add-friend page and asks to be
// friends; the second account's contacts badge rises from the pushed event, it
// approves on its new-friends page, and both contact lists then show each
// other, and the asking side's sent tab has it too. Every step is photographed
// from the display, in both themes.
#include "demo/demo_world.h"
#include "e2e_two_clients.h"

#include <QApplication>
#include <QTest>

#include <memory>
#include <optional>

namespace {

using e2e::Client;
using e2e::detailPane;

QImage crop(const QImage &shot, const QRect &area)
{
    return shot.copy(area);
}

// The contacts column's first entry row under its search box, from the window's top left.
const QPoint kNewFriendsEntry(152, 136);
// The new-friends page's second tab, in the detail pane, from the window's top left.
const QPoint kSentTab(798, 57);
// From a request row's avatar centre to its approve button; from a search row's avatar to its add button.
const QPoint kAvatarToApprove(337, 0);

// The add-friend dialog: 560 by 680 in the middle of the window.
QRect addFriendDialog(const e2e::Window &w)
{
    return QRect(w.geometry.center() - QPoint(280, 340), QSize(560, 680));
}

// One demo service and its two clients.
struct Road {
    e2e::Service service;
    Client main;
    Client second;
    QString theme;
};

} // namespace

class TestFriendRoadE2e final : public QObject {
    Q_OBJECT

    static void save(const Road &road, const QString &step)
    {
        QVERIFY2(e2e::saveScreen(QStringLiteral("friend_road_") + road.theme + QLatin1Char('_') + step), qPrintable(step));
    }

    static void signIn(Road &road, bool switchTheme)
    {
        const QString suffix = switchTheme ? QStringLiteral("-switched") : QString();
        e2e::signInBoth(road.service, road.main, QStringLiteral("e2e-friend-main") + suffix, road.second,
                        QStringLiteral("e2e-friend-second") + suffix, switchTheme);
        if (QTest::currentTestFailed())
            return;
        const std::optional<e2e::Window> window = road.main.window();
        QVERIFY(window);
        // The main account's list, drawn with its first conversation's avatar.
        const QRgb first = demo::world().colour(demo::world().listOrder().first());
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(e2e::findColour(shot = e2e::grabScreen(), first).has_value(), 20000);
        road.theme = e2e::themeAt(shot, detailPane(*window).center());
    }

    // Found by the second account's phone number on the add-friend dialog, then asked from its card.
    static void ask(Road &road, QImage &secondBadge)
    {
        const std::optional<e2e::Window> secondWindow = road.second.window();
        QVERIFY(secondWindow);
        e2e::click(e2e::railItem(*secondWindow, 1).center());
        QTest::qWait(1500);
        secondBadge = crop(e2e::grabScreen(), e2e::railItem(*secondWindow, 1));

        const std::optional<e2e::Window> window = road.main.window();
        QVERIFY(window);
        e2e::click(e2e::railItem(*window, 1).center());
        QTest::qWait(1500);
        save(road, QStringLiteral("contacts"));
        // The header's add button at the column's right end, then the menu's first entry.
        e2e::click(QPoint(e2e::listColumn(*window).right() - 28, window->geometry.top() + 27));
        QTest::qWait(800);
        e2e::click(QPoint(e2e::listColumn(*window).right() - 28 - 128 + 70, window->geometry.top() + 27 + 12 + 30));
        QTest::qWait(1000);
        // The search field 85 below the dialog's top, its search button at its right end.
        const QRect dialog = addFriendDialog(*window);
        e2e::click(QPoint(dialog.center().x() - 40, dialog.top() + 85));
        e2e::typeText(QLatin1String(demo::kSecondAccount));
        QTest::qWait(300);
        e2e::click(QPoint(dialog.center().x() + 157, dialog.top() + 85));
        QTRY_VERIFY2_WITH_TIMEOUT(road.service.out.has("SEARCHED 1 hits"), road.service.out.all().constData(), 10000);
        std::optional<QPoint> hit;
        const QRgb secondColour = demo::world().second.colour;
        QTRY_VERIFY_WITH_TIMEOUT((hit = e2e::findColour(crop(e2e::grabScreen(), dialog), secondColour, 200)).has_value(),
                                 10000);
        QTest::qWait(500);
        save(road, QStringLiteral("search_result"));
        e2e::click(dialog.topLeft() + QPoint(dialog.width() / 2 + 138, hit->y()));
        QTest::qWait(1000);
        save(road, QStringLiteral("details"));
        // The card's send button, under the message field.
        e2e::click(QPoint(dialog.center().x(), dialog.top() + 524));
        const QByteArray asked = "FRIEND_REQUEST " + QByteArray::number(demo::world().self.id) + ' '
                                 + QByteArray::number(demo::world().second.id);
        QTRY_VERIFY2_WITH_TIMEOUT(road.service.out.has(asked), road.service.out.all().constData(), 10000);
    }

    static void approve(Road &road, const QImage &badgeBefore)
    {
        const std::optional<e2e::Window> window = road.second.window();
        QVERIFY(window);
        QVERIFY2(QTest::qWaitFor([&]() { return crop(e2e::grabScreen(), e2e::railItem(*window, 1)) != badgeBefore; },
                                 10000),
                 "the second account's badge did not change with the request");
        QTest::qWait(500);
        save(road, QStringLiteral("badge"));
        e2e::click(window->geometry.topLeft() + kNewFriendsEntry);
        // The main account's row in the pane.
        const demo::World &w = demo::world();
        std::optional<QPoint> row;
        QTRY_VERIFY_WITH_TIMEOUT(
            (row = e2e::findColour(crop(e2e::grabScreen(), detailPane(*window)), w.self.colour, 200)).has_value(), 10000);
        QTest::qWait(500);
        save(road, QStringLiteral("received_tab"));
        e2e::click(detailPane(*window).topLeft() + *row + kAvatarToApprove);
        const QByteArray approved =
            "FRIEND_APPROVED " + QByteArray::number(w.self.id) + ' ' + QByteArray::number(w.second.id);
        QTRY_VERIFY2_WITH_TIMEOUT(road.service.out.has(approved), road.service.out.all().constData(), 10000);
    }

    // Each list, under "我的好友", shows the other account after the sync the approval started.
    static void showEachOther(Road &road)
    {
        const demo::World &w = demo::world();
        const std::optional<e2e::Window> mainWindow = road.main.window();
        const std::optional<e2e::Window> secondWindow = road.second.window();
        QVERIFY(mainWindow && secondWindow);
        // The dialog's back chevron closes it.
        e2e::click(addFriendDialog(*mainWindow).topLeft() + QPoint(25, 28));
        QVERIFY2(QTest::qWaitFor([&]() {
                     const QImage shot = e2e::grabScreen();
                     return e2e::findColour(crop(shot, e2e::listColumn(*mainWindow)), w.second.colour, 400)
                            && e2e::findColour(crop(shot, e2e::listColumn(*secondWindow)), w.self.colour, 400);
                 }, 20000),
                 "a contact list does not show the other account");
        QTest::qWait(800);
        save(road, QStringLiteral("friends"));

        // The asking side's sent tab lists the request to the second account.
        e2e::click(mainWindow->geometry.topLeft() + kNewFriendsEntry);
        QTest::qWait(1000);
        e2e::click(mainWindow->geometry.topLeft() + kSentTab);
        QTRY_VERIFY_WITH_TIMEOUT(
            e2e::findColour(crop(e2e::grabScreen(), detailPane(*mainWindow)), w.second.colour, 200).has_value(), 10000);
        QTest::qWait(500);
        save(road, QStringLiteral("sent_tab"));
    }

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void friendRoad_data()
    {
        QTest::addColumn<bool>("switchTheme");
        QTest::newRow("first theme") << false;
        QTest::newRow("switched theme") << true;
    }

    void friendRoad()
    {
        QFETCH(bool, switchTheme);
        Road road;
        QVERIFY(road.service.start({QStringLiteral("demo")}));
        signIn(road, switchTheme);
        if (QTest::currentTestFailed())
            return;
        QImage badge;
        ask(road, badge);
        if (QTest::currentTestFailed())
            return;
        approve(road, badge);
        if (QTest::currentTestFailed())
            return;
        showEachOther(road);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!road.service.out.has("UNSERVED"), road.service.out.all().constData());
    }
};

QTEST_MAIN(TestFriendRoadE2e)
#include "test_friend_road_e2e.moc"
