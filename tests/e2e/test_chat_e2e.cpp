// A conversation opened in the real client on a virtual X display against the
// fake service process: signed in by code, the scene's chat row opens the
// friend's chat in the desktop pane, its history comes from the service and
// its unread messages are reported read once; the end drawer opens over the chat and a
// tap on its scrim closes it; narrowed, the same row pushes the chat as a page
// of its own. Every step is photographed.
#include "demo/demo_world.h"
#include "e2e_screen.h"
#include "e2e_support.h"
#include "support/test_key.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The avatars the fake service serves: the chat's friend's, on the list and
// beside her messages, and the group's.
const QRgb kAlice = demo::world().colour(demo::scene().chat);
const QRgb kTeam = demo::world().colour(demo::scene().group);
const QByteArray kChat = demo::scene().chat.sessionId.toUtf8();
constexpr int kTitleBar = 56;
// From the centre of a row's avatar to the end of the conversation list column.
constexpr int kAvatarToPane = 290;

int lightnessAt(const QImage &shot, QPoint at)
{
    return QColor(shot.pixel(at)).lightness();
}

std::optional<QPoint> aliceRow(const QImage &shot)
{
    return e2e::findColour(shot, kAlice);
}

} // namespace

class TestChatE2e final : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    e2e::Service _service;
    QProcess _client;
    // Where the desktop pane begins on the screen.
    int _paneLeft = 0;

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(e2e::prepareHome(_home));
        QVERIFY(_service.start({QStringLiteral("chat")}));
        // The client encrypts its sends with the key the service decrypts them with.
        testkey::install();
        QVERIFY(e2e::startClient(_client, _home, QStringLiteral("xcb"), QStringLiteral("e2e-chat"), _service.ports));
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SIGNED_IN"), 40000);
    }

    void cleanupTestCase()
    {
        e2e::stop(_client);
        _service.stop();
    }

    void desktopPaneOpensTheChat()
    {
        std::optional<QPoint> row;
        std::optional<QPoint> team;
        QTRY_VERIFY_WITH_TIMEOUT(([&]() {
                                     const QImage shot = e2e::grabScreen();
                                     row = aliceRow(shot);
                                     team = e2e::findColour(shot, kTeam);
                                     return row && team;
                                 }()),
                                 20000);
        const std::optional<e2e::Window> window = e2e::findWindow();
        QVERIFY(window);
        QVERIFY2(window->geometry.width() >= 720, "the desktop layout needs a wide window");
        _paneLeft = team->x() + kAvatarToPane;
        e2e::click(*row);

        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("HISTORY " + kChat), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SESSION_READ " + kChat), 10000);
        // Alice's side of the history, drawn in the pane right of the list.
        const QRect pane(_paneLeft, window->geometry.top(), window->geometry.right() - _paneLeft,
                         window->geometry.height());
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), pane, kAlice) > 400, 10000);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_chat_desktop")));
        // The stream keeps emitting while the chat settles; nothing more is unread.
        QTest::qWait(1500);
        QCOMPARE(_service.out.all().count("SESSION_READ " + kChat), 1);
    }

    // The message menu on an X server without a compositor, as a right click on Alice's
    // message opens it: its rows are drawn, not a black box.
    void messageMenuPaintsWithoutACompositor()
    {
        const std::optional<e2e::Window> window = e2e::findWindow();
        QVERIFY(window);
        const QRect pane(_paneLeft, window->geometry.top() + kTitleBar, window->geometry.right() - _paneLeft,
                         window->geometry.height() - 2 * kTitleBar);
        // Right of the top left of Alice's first avatar: her first message.
        const QImage inPane = e2e::grabScreen().copy(pane);
        std::optional<QPoint> corner;
        for (int y = 0; y < inPane.height() && !corner; ++y)
            for (int x = 0; x < inPane.width() && !corner; ++x)
                if ((inPane.pixel(x, y) & 0xFFFFFF) == (kAlice & 0xFFFFFF))
                    corner = QPoint(x, y);
        QVERIFY(corner);
        const QPoint bubble = pane.topLeft() + *corner + QPoint(80, 20);
        const QRect under(bubble, QSize(140, 120));
        const auto blackIn = [&under](const QImage &shot) { return e2e::countColour(shot, under, qRgb(0, 0, 0)); };
        const int before = blackIn(e2e::grabScreen());
        e2e::click(bubble, 3);
        QTest::qWait(900);
        QImage shot = e2e::grabScreen();
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_chat_message_menu")));
        const int black = blackIn(shot);
        e2e::keys({QStringLiteral("Escape")});
        QTest::qWait(400);
        QVERIFY2(black < before + under.width() * under.height() / 4,
                 qPrintable(QStringLiteral("%1 black pixels under the menu, %2 before").arg(black).arg(before)));
    }

    // A long Latin text wraps at its words; once the chat opens again its bubble is bound anew and
    // must draw every line, not only the last one in a bubble of all their height.
    void wrappedLatinTextKeepsEveryLineWhenTheChatOpensAgain()
    {
        const std::optional<e2e::Window> window = e2e::findWindow();
        QVERIFY(window);
        const QRect g = window->geometry;
        const QRect pane(_paneLeft, g.top(), g.right() - _paneLeft, g.height());
        const QString latin = QStringLiteral("This is a long plain message that wraps at word boundaries over several "
                                             "lines of its bubble and keeps on going to the very END");
        e2e::click({pane.left() + pane.width() / 2, pane.bottom() - 60});
        e2e::pasteText(latin);
        // The client reads the clipboard from this process, which answers while it waits here.
        QTest::qWait(500);
        e2e::keys({QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(!_service.out.startingWith("ECHOED ").isEmpty(), 10000);
        QTest::qWait(1500);
        std::optional<QPoint> team;
        QTRY_VERIFY_WITH_TIMEOUT((team = e2e::findColour(e2e::grabScreen(), kTeam)).has_value(), 5000);
        e2e::click(*team);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), pane, kAlice) < 100, 10000);
        std::optional<QPoint> alice;
        QTRY_VERIFY_WITH_TIMEOUT((alice = aliceRow(e2e::grabScreen())).has_value(), 5000);
        e2e::click(*alice);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), pane, kAlice) > 400, 10000);
        QTest::qWait(800);
        QImage shot;
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_chat_latin_reopened"), &shot));
        // The own bubbles are the only rows of many strong blue pixels; the lowest is this text's.
        const QRect messages = pane.adjusted(0, kTitleBar + 10, 0, -200);
        const auto bubbleRow = [&shot, &messages](int y) {
            int blue = 0;
            for (int x = messages.left(); x <= messages.right(); ++x) {
                const QColor c(shot.pixel(x, y));
                blue += c.blue() > c.red() + 80 && c.saturation() > 120 ? 1 : 0;
            }
            return blue > 150;
        };
        int bottom = messages.bottom();
        while (bottom > messages.top() && !bubbleRow(bottom))
            --bottom;
        int top = bottom;
        while (top > messages.top() && bubbleRow(top - 1))
            --top;
        QVERIFY2(bottom - top > 40, qPrintable(QStringLiteral("own bubble %1..%2").arg(top).arg(bottom)));
        // Bands of white text inside it: one a line.
        int bands = 0;
        bool inBand = false;
        for (int y = top; y <= bottom; ++y) {
            int white = 0;
            for (int x = messages.left(); x <= messages.right(); ++x)
                white += QColor(shot.pixel(x, y)).lightness() > 225 ? 1 : 0;
            const bool text = white > 3;
            bands += text && !inBand ? 1 : 0;
            inBand = text;
        }
        QVERIFY2(bands >= 3, qPrintable(QStringLiteral("%1 lines drawn in a bubble %2 px tall").arg(bands).arg(bottom - top)));
    }

    void drawerOpensAndCloses()
    {
        const std::optional<e2e::Window> window = e2e::findWindow();
        QVERIFY(window);
        const QRect g = window->geometry;
        // A point of the chat left of where the drawer comes, below the title bar.
        const QPoint inChat(_paneLeft + 100, g.top() + g.height() / 2);
        const int before = lightnessAt(e2e::grabScreen(), inChat);
        // The more button: the title bar's last control, at its right end.
        e2e::click(QPoint(g.right() - 30, g.top() + kTitleBar / 2));
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(((shot = e2e::grabScreen()), lightnessAt(shot, inChat) < before * 85 / 100), 5000);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_chat_drawer")));
        e2e::click(inChat);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(lightnessAt(e2e::grabScreen(), inChat) - before) <= 8, 5000);
    }

    void narrowWindowPushesTheChat()
    {
        const std::optional<e2e::Window> window = e2e::findWindow();
        QVERIFY(window);
        const qsizetype histories = _service.out.all().count("HISTORY " + kChat);
        e2e::resize(*window, {560, window->geometry.height()});
        QTRY_COMPARE_WITH_TIMEOUT(e2e::findWindow()->geometry.width(), 560, 5000);
        QTest::qWait(600);
        std::optional<QPoint> row;
        QTRY_VERIFY_WITH_TIMEOUT((row = aliceRow(e2e::grabScreen())).has_value(), 5000);
        e2e::click(*row);
        // The chat covers the list: the group's row is gone, Alice's side of the chat shows.
        QTRY_VERIFY_WITH_TIMEOUT(([]() {
                                     const QImage shot = e2e::grabScreen();
                                     return !e2e::findColour(shot, kTeam, 100) && e2e::findColour(shot, kAlice);
                                 }()),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.all().count("HISTORY " + kChat) > histories, 10000);
        // Once the page has slid in.
        QTest::qWait(800);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_chat_narrow")));
        QCOMPARE(_service.out.all().count("SESSION_READ " + kChat), 1);
    }
};

QTEST_MAIN(TestChatE2e)
#include "test_chat_e2e.moc"
