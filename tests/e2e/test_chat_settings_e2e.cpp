// A private chat's settings in the real client on a virtual X display against
// the fake service process: the end drawer of the scene's other friend's chat
// (Bob's) shows them, pinning him lifts his row above the newest one's
// (Alice's), a new friend group is created and he is moved into it, and
// Alice's history is cleared from her chat's drawer. Every
// step is photographed.
#include "demo/demo_world.h"
#include "e2e_screen.h"
#include "e2e_support.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The avatars the fake service serves, on the list and beside each one's messages.
const QRgb kAlice = demo::world().colour(demo::scene().chat);
const QRgb kBob = demo::world().colour(demo::scene().other);
const QByteArray kAliceChat = demo::scene().chat.sessionId.toUtf8();
const QByteArray kBobChat = demo::scene().other.sessionId.toUtf8();
constexpr int kTitleBar = 56;
// Where the settings page's rows sit below the drawer's top, and the switches from its right edge.
constexpr int kPinRow = 174;
constexpr int kGroupRow = 331;
constexpr int kClearRow = 460;
constexpr int kSwitchFromRight = 40;

std::optional<QPoint> rowOf(const QImage &shot, QRgb avatar)
{
    return e2e::findColour(shot, avatar);
}

} // namespace

class TestChatSettingsE2e final : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    e2e::Service _service;
    QProcess _client;

    QRect window() const
    {
        const std::optional<e2e::Window> w = e2e::findWindow();
        return w ? w->geometry : QRect();
    }

    void openMore()
    {
        const QRect g = window();
        e2e::click(QPoint(g.right() - 30, g.top() + kTitleBar / 2));
        QTest::qWait(800);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(e2e::prepareHome(_home));
        QVERIFY(_service.start({QStringLiteral("chat")}));
        QVERIFY(e2e::startClient(_client, _home, QStringLiteral("xcb"), QStringLiteral("e2e-chat-settings"),
                                 _service.ports));
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SIGNED_IN"), 40000);
    }

    void cleanupTestCase()
    {
        e2e::stop(_client);
        _service.stop();
    }

    void pinLiftsTheRow()
    {
        std::optional<QPoint> bob;
        std::optional<QPoint> alice;
        QTRY_VERIFY_WITH_TIMEOUT(([&]() {
                                     const QImage shot = e2e::grabScreen();
                                     bob = rowOf(shot, kBob);
                                     alice = rowOf(shot, kAlice);
                                     return bob && alice;
                                 }()),
                                 20000);
        QVERIFY(bob->y() > alice->y());
        QVERIFY2(window().width() >= 720, "the desktop layout needs a wide window");
        e2e::click(*bob);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("HISTORY " + kBobChat), 10000);
        openMore();
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_chat_settings_drawer")));
        const QRect g = window();
        e2e::click(QPoint(g.right() - kSwitchFromRight, g.top() + kPinRow));
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SESSION_TOP " + kBobChat + " true"), 10000);
        // The list behind the drawer follows the store: Bob's row now stands above Alice's.
        QTRY_VERIFY_WITH_TIMEOUT(([&]() {
                                     const QImage shot = e2e::grabScreen();
                                     bob = rowOf(shot, kBob);
                                     alice = rowOf(shot, kAlice);
                                     return bob && alice && bob->y() < alice->y();
                                 }()),
                                 10000);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_chat_settings_pinned")));
    }

    void moveToANewGroup()
    {
        const QRect g = window();
        e2e::click(QPoint(g.right() - 120, g.top() + kGroupRow));
        QTest::qWait(800);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_friend_group_select")));
        // The name field, then its "创建" button beside it.
        e2e::click(QPoint(g.right() - 220, g.top() + 132));
        e2e::typeText(QStringLiteral("Hiking"));
        e2e::click(QPoint(g.right() - 72, g.top() + 132));
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("GROUP_CREATED Hiking"), 10000);
        QTest::qWait(600);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_friend_group_created")));
        // The new group's row, under the default row.
        e2e::click(QPoint(g.right() - 200, g.top() + 284));
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("GROUP_MOVE 77 " + QByteArray::number(demo::scene().other.targetId)),
                                 10000);
        QTest::qWait(600);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_friend_group_moved")));
    }

    void clearAlicesHistory()
    {
        const QRect g = window();
        // A tap on the scrim closes the drawer; then Alice's chat and its drawer.
        e2e::click(QPoint(g.left() + g.width() / 2, g.top() + g.height() / 2));
        QTest::qWait(600);
        std::optional<QPoint> alice;
        QTRY_VERIFY_WITH_TIMEOUT((alice = rowOf(e2e::grabScreen(), kAlice)).has_value(), 10000);
        e2e::click(*alice);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("HISTORY " + kAliceChat), 10000);
        // The chat between the list and where the drawer comes.
        const QRect chat(QPoint(alice->x() + 300, g.top()), QPoint(g.right() - 320, g.bottom()));
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), chat, kAlice) > 400, 10000);
        openMore();
        e2e::click(QPoint(g.right() - 120, g.top() + kClearRow));
        QTest::qWait(600);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_chat_settings_clear_dialog")));
        // "确定清空", the dialog's right button, below and right of the window's centre.
        e2e::click(QPoint(g.left() + g.width() / 2 + 76, g.top() + g.height() / 2 + 63));
        QTest::qWait(800);
        // With the drawer closed by a tap on its scrim, the chat shows what the store holds: nothing
        // of Alice's any more, not even after the history the closing loads again.
        e2e::click(QPoint(chat.left() + 40, g.top() + g.height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.all().count("HISTORY " + kAliceChat) >= 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), chat, kAlice) < 50, 10000);
        QTest::qWait(600);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_chat_settings_cleared")));
    }
};

QTEST_MAIN(TestChatSettingsE2e)
#include "test_chat_settings_e2e.moc"
