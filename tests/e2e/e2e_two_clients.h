// Clients of the demo service on one virtual display, each in a home of its
// own: two side by side, the second account signing in on the account form and
// the main one by its self-confirming code, or one alone by that code. Included
// by tests that define E2E_CLIENT.
#pragma once

#include "demo/demo_world.h"
#include "e2e_screen.h"
#include "e2e_support.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace e2e {

// The desktop rail is 64 wide, then the list column of 320 and its divider.
constexpr int kRail = 64;
constexpr int kColumn = 320;
// The second client's window stands right of the first one's.
constexpr int kSecondLeft = 1030;

// The rail's items, 64 high and 4 apart below a 12 margin: the conversations first, the contacts second.
inline QRect railItem(const Window &w, int index)
{
    return QRect(w.geometry.left(), w.geometry.top() + 12 + 68 * index, kRail, 64);
}

inline QRect listColumn(const Window &w)
{
    return QRect(w.geometry.left() + kRail + 1, w.geometry.top(), kColumn, w.geometry.height());
}

inline QRect detailPane(const Window &w)
{
    const QRect g = w.geometry;
    const int left = g.left() + kRail + 1 + kColumn + 1;
    return QRect(left, g.top(), g.right() - left + 1, g.height());
}

// The column of a page in the desktop pane: pages there are at most 420 wide, centred.
inline QRect paneColumn(const Window &w, int width = 420)
{
    const QRect pane = detailPane(w);
    return QRect(pane.center().x() - width / 2, pane.top(), width, pane.height());
}

// Where a colour covers an area of the screen, in screen coordinates.
inline std::optional<QPoint> colourIn(const QImage &shot, const QRect &area, QRgb colour, int minPixels = 400)
{
    const std::optional<QPoint> at = findColour(shot.copy(area), colour, minPixels);
    return at ? std::optional<QPoint>(*at + area.topLeft()) : std::nullopt;
}

// A friend's private conversation, the first such row of the demo's list.
inline demo::Conversation friendChat()
{
    for (const demo::Conversation &c : demo::world().listOrder())
        if (c.sessionType == 1 && demo::world().person(c.targetId))
            return c;
    return demo::world().listOrder().first();
}

// Where the sign-in card's controls sit, from the card's top left corner.
namespace signin {
inline const QPoint kThemeSwitch(30, 30);
inline const QPoint kModeSwitch(460, 18);
inline const QPoint kAccountField(240, 246);
inline const QPoint kPasswordField(240, 310);
inline const QPoint kSignInButton(240, 386);
inline const QPoint kAgreementTick(118, 522);

inline QPoint cardPoint(const Window &w, QPoint offset)
{
    return w.geometry.center() - QPoint(240, 280) + QPoint(1, 1) + offset;
}
} // namespace signin

// A started client of the demo service signed in by its self-confirming code: its window waits at the
// display's left edge and, with switchTheme, the sign-in card switches the theme first. Its window
// once signed in goes to out.
inline void signInAtLeft(QProcess &client, Service &service, bool switchTheme, Window &out)
{
    std::optional<Window> window;
    QTRY_VERIFY_WITH_TIMEOUT((window = findWindowOf(client.processId())).has_value(), 30000);
    move(*window, {0, 0});
    const auto left = [&client] {
        const std::optional<Window> w = findWindowOf(client.processId());
        return w ? w->geometry.left() : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(left(), 0, 5000);
    QVERIFY((window = findWindowOf(client.processId())).has_value());
    if (switchTheme) {
        QTRY_VERIFY_WITH_TIMEOUT(service.out.has("QR_WAITING"), 30000);
        click(signin::cardPoint(*window, signin::kThemeSwitch));
        QTest::qWait(500);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(service.out.has("SIGNED_IN"), service.out.all().constData(), 40000);
    QTRY_VERIFY_WITH_TIMEOUT((window = findWindowOf(client.processId())).has_value(), 10000);
    out = *window;
}

// One client in a home of its own, on the shared demo service.
struct Client {
    QTemporaryDir home;
    QProcess process;

    [[nodiscard]] bool start(const QString &instance, const Service &service, const QString &settings,
                             QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels)
    {
        if (!prepareHome(home))
            return false;
        process.setProcessEnvironment(demoClientEnvironment(home, instance, service.ports, settings));
        process.setProcessChannelMode(channels);
        process.start(QStringLiteral(E2E_CLIENT), {});
        return process.waitForStarted();
    }

    [[nodiscard]] std::optional<Window> window() const { return findWindowOf(process.processId()); }
    [[nodiscard]] bool running() const { return process.state() == QProcess::Running; }

    // Its window moved to the display's left edge, once it stands there; nothing when it never did.
    [[nodiscard]] std::optional<Window> placeAtLeft()
    {
        std::optional<Window> w;
        if (!QTest::qWaitFor([&] { return (w = window()).has_value(); }, 30000))
            return std::nullopt;
        move(*w, {0, 0});
        const bool moved = QTest::qWaitFor([&] {
            w = window();
            return w && w->geometry.left() == 0;
        }, 5000);
        return moved ? w : std::nullopt;
    }

    ~Client() { stop(process); }
};

// A road's start: the demo service, one client of the instance (with "-switched" when the sign-in
// card switches the theme first) and its sign-in at the display's left; its window goes to out.
inline void startSignedIn(Service &service, Client &client, const QString &instance, bool switchTheme, Window &out)
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(service.start({QStringLiteral("demo")}));
    const QString settings = demoSettings(service);
    QVERIFY(!settings.isEmpty());
    QVERIFY(client.start(switchTheme ? instance + QStringLiteral("-switched") : instance, service, settings));
    signInAtLeft(client.process, service, switchTheme, out);
}

// The second account first, on the account form before its code confirms itself, its window moved to the right;
// then the main one by its code at the display's left. With switchTheme both sign-in cards switch the theme.
// On a sign-in card showing its code: the account form, filled with the second account, sent.
inline void signInAsSecondOnTheForm(const Window &window)
{
    using namespace signin;
    click(cardPoint(window, kModeSwitch));
    QTest::qWait(600);
    click(cardPoint(window, kAccountField));
    typeText(QLatin1String(demo::kSecondAccount));
    click(cardPoint(window, kPasswordField));
    typeText(QLatin1String(demo::kSecondPassword));
    click(cardPoint(window, kAgreementTick));
    click(cardPoint(window, kSignInButton));
}

inline void signInBoth(Service &service, Client &main, const QString &mainInstance, Client &second,
                       const QString &secondInstance, bool switchTheme)
{
    using namespace signin;
    const QString settings = demoSettings(service);
    QVERIFY(!settings.isEmpty());
    QVERIFY(second.start(secondInstance, service, settings));
    std::optional<Window> window;
    QTRY_VERIFY_WITH_TIMEOUT((window = second.window()).has_value(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(service.out.has("QR_WAITING"), 30000);
    if (switchTheme) {
        click(cardPoint(*window, kThemeSwitch));
        QTest::qWait(500);
    }
    signInAsSecondOnTheForm(*window);
    const QByteArray secondId = QByteArray::number(demo::world().second.id);
    QTRY_VERIFY2_WITH_TIMEOUT(service.out.has("SIGNED_IN " + secondId), service.out.all().constData(), 30000);
    QVERIFY2(!service.out.has("SIGNED_IN_BY qr"), service.out.all().constData());
    move(*window, {kSecondLeft, 0});
    QTRY_COMPARE_WITH_TIMEOUT(second.window()->geometry.left(), kSecondLeft, 5000);

    QVERIFY(main.start(mainInstance, service, settings));
    QTRY_VERIFY_WITH_TIMEOUT((window = main.window()).has_value(), 30000);
    move(*window, {0, 0});
    QTRY_COMPARE_WITH_TIMEOUT((window = main.window())->geometry.left(), 0, 5000);
    if (switchTheme) {
        QTest::qWait(1500);
        click(cardPoint(*window, kThemeSwitch));
    }
    QTRY_VERIFY_WITH_TIMEOUT(service.out.has("SIGNED_IN_BY qr"), 40000);
    QTRY_VERIFY_WITH_TIMEOUT(service.out.has("SIGNED_IN"), 30000);
}

// Signed in as startSignedIn leaves it, once the conversation list shows its first row; theme
// is "light" or "dark", read from the pane's ground.
inline void startAtTheList(Service &service, Client &client, const QString &instance, bool switchTheme, Window &out,
                           QString &theme)
{
    startSignedIn(service, client, instance, switchTheme, out);
    if (QTest::currentTestFailed())
        return;
    const QRgb first = demo::world().colour(demo::world().listOrder().first());
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(colourIn(shot = grabScreen(), listColumn(out), first).has_value(), 20000);
    theme = themeAt(shot, detailPane(out).center());
}

} // namespace e2e
