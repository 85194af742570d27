// Pages that close themselves and pages left behind by an account, in the real
// client on a virtual X display against the demo service: "发消息" on a group's
// info page in the contacts pane opens the group's chat; then, with a friend's
// chat open in the desktop pane, the account signs out and the second account
// signs in on the same window. It finds no chat of the first account open, and
// what it types there sends nothing. Every step is photographed.
#include "demo/demo_world.h"
#include "e2e_screen.h"
#include "e2e_support.h"
#include "e2e_two_clients.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The composer's send button, at the pane's bottom right corner, and the group info page's
// wide "发消息" button, the pane's last control.
constexpr QRgb kSendButton = 0x4c84ff;
constexpr int kInfoButtonFromBottom = 43;
// The contacts tab's "群聊" tab header and its first row (the group the user created; the
// list draws the default group picture), from the list column's top left.
const QPoint kGroupsTab(210, 300);
const QPoint kOwnGroupRow(115, 415);

const demo::Group &ownGroup()
{
    for (const demo::Group &g : demo::world().groups)
        if (g.ownerId == demo::world().self.id)
            return g;
    return demo::world().groups.first();
}

// The pane's bottom right corner, where the composer's send button stands.
QRect sendCorner(const e2e::Window &w)
{
    const QRect pane = e2e::detailPane(w);
    return QRect(pane.right() - 90, pane.bottom() - 50, 90, 50);
}

} // namespace

class TestAccountChangeE2e final : public QObject {
    Q_OBJECT

    e2e::Service _service;
    e2e::Client _client;
    e2e::Window _window;

    [[nodiscard]] bool running() const { return _client.running(); }
    [[nodiscard]] QByteArray lines() { return _service.out.all(); }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(_service.start({QStringLiteral("demo")}));
        const QString settings = e2e::demoSettings(_service);
        QVERIFY(!settings.isEmpty());
        QVERIFY(_client.start(QStringLiteral("e2e-account-change"), _service, settings));
        QVERIFY(_client.placeAtLeft());
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("SIGNED_IN_BY qr"), lines().constData(), 40000);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SIGNED_IN"), 30000);
        _window = *_client.window();
        QVERIFY2(_window.geometry.width() >= 900, "the desktop layout needs a wide window");
        const QRgb first = demo::world().colour(demo::world().listOrder().first());
        QTRY_VERIFY_WITH_TIMEOUT(e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), first).has_value(), 20000);
    }

    void cleanupTestCase() { _service.stop(); }

    // Kesto友, its groups tab, the group the user owns, then "发消息" on its info page.
    void groupInfoOpensTheGroupsChat()
    {
        e2e::click(e2e::railItem(_window, 1).center());
        QTest::qWait(800);
        e2e::click(e2e::listColumn(_window).topLeft() + kGroupsTab);
        QTest::qWait(800);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_account_change_groups")));
        e2e::click(e2e::listColumn(_window).topLeft() + kOwnGroupRow);
        const QRect pane = e2e::detailPane(_window);
        // The info page shows the group's avatar large.
        QTRY_VERIFY_WITH_TIMEOUT(e2e::colourIn(e2e::grabScreen(), pane, ownGroup().colour, 2000).has_value(), 10000);
        QTest::qWait(600);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_account_change_group_info")));

        e2e::click(QPoint(pane.center().x(), pane.bottom() - kInfoButtonFromBottom));
        // The conversations tab with the group's chat in its pane: the composer's send button shows.
        QTRY_VERIFY_WITH_TIMEOUT(!running() || e2e::countColour(e2e::grabScreen(), sendCorner(_window), kSendButton) > 300,
                                 10000);
        QVERIFY2(running(), "the client died on \"发消息\"");
        QTest::qWait(1000);
        QVERIFY(running());
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_account_change_group_chat")));
    }

    void nextAccountFindsNoChatOfTheLast()
    {
        QVERIFY2(running(), "the client is gone");
        const demo::Conversation chat = e2e::friendChat();
        const QRgb peer = demo::world().colour(chat);
        std::optional<QPoint> row;
        QTRY_VERIFY_WITH_TIMEOUT((row = e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), peer)).has_value(), 10000);
        e2e::click(*row);
        // The friend's side of the history, in the pane.
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), e2e::detailPane(_window), peer) > 400, 10000);
        QTest::qWait(600);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_account_change_first_chat")));

        // Signed out from the rail's foot; the second account on the account form, before
        // the sign-in code confirms itself as the first one.
        const qsizetype codes = lines().count("QR_GENERATED");
        e2e::click(QPoint(_window.geometry.left() + 32, _window.geometry.top() + _window.geometry.height() - 40));
        QTRY_VERIFY_WITH_TIMEOUT(lines().count("QR_GENERATED") > codes, 10000);
        QTest::qWait(600);
        e2e::signInAsSecondOnTheForm(_window);
        const QByteArray second = QByteArray::number(demo::world().second.id);
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("SIGNED_IN " + second), lines().constData(), 30000);
        QTest::qWait(1500);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_account_change_second_account")));

        // No chat stands in the pane: neither the friend's history nor a composer.
        const QImage shot = e2e::grabScreen();
        QCOMPARE(e2e::countColour(shot, e2e::detailPane(_window), peer), 0);
        QCOMPARE(e2e::countColour(shot, sendCorner(_window), kSendButton), 0);
        // Typed where the composer was, a text goes nowhere.
        const qsizetype sends = lines().count("SENT ") + lines().count("SEND_REFUSED ");
        const QRect pane = e2e::detailPane(_window);
        e2e::click(QPoint(pane.center().x(), pane.bottom() - 130));
        e2e::typeText(QStringLiteral("hello"));
        e2e::keys({QStringLiteral("Return")});
        QTest::qWait(2000);
        QCOMPARE(lines().count("SENT ") + lines().count("SEND_REFUSED "), sends);
        QVERIFY(running());
    }
};

QTEST_MAIN(TestAccountChangeE2e)
#include "test_account_change_e2e.moc"
