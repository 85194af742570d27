// Two running clients on one virtual display against the demo service, their media the engine's
// test pictures and tone over 127.0.0.1: the main account starts a video call from the chat's
// call menu, the second account's window rings and it accepts, each card then shows the
// other's picture; the caller shrinks the call to its floating card, drags it and brings it
// back, and hangs up from the card; both calls close. Every step is photographed.
#include "core/network/crypto_util.h"
#include "demo/demo_world.h"
#include "e2e_call_pictures.h"
#include "e2e_two_clients.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

namespace {

using e2e::barPixels;
using e2e::Client;
using e2e::kCallGround;

constexpr int kTitleBar = 56;
// The ringing callee's buttons: hang-up left of the middle, accept right of it, 40 above the card's bottom.
QPoint acceptOf(const QRect &card)
{
    return card.topLeft() + QPoint(262, 564);
}
QPoint minimiseOf(const QRect &card)
{
    return card.topLeft() + QPoint(34, 28);
}

// Pixels near a colour: the translucent control discs over the call's ground are one grey.
int nearPixels(const QImage &shot, const QRect &area, QRgb colour)
{
    const QColor want(colour);
    int n = 0;
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c(shot.pixel(x, y));
            if (std::abs(c.red() - want.red()) < 8 && std::abs(c.green() - want.green()) < 8
                && std::abs(c.blue() - want.blue()) < 8)
                ++n;
        }
    }
    return n;
}

// The connected call's controls row above hang-up: its discs, white at a quarter over the ground.
constexpr QRgb kControlDisc = 0x555556;
QRect controlsOf(const QRect &card)
{
    return QRect(card.left(), card.top() + 410, card.width(), 75);
}

// The display is narrower than two windows: the one worked on comes to the front, the callee's
// overlapping the caller's right part.
constexpr QPoint kCalleeFront(280, 0);

void raise(const e2e::Window &w)
{
    e2e::xdotool({QStringLiteral("windowraise"), w.id});
    QTest::qWait(400);
}

struct Road {
    e2e::Service service;
    Client caller;
    Client callee;
};

} // namespace

class TestCallE2e final : public QObject {
    Q_OBJECT

    static void save(const QString &step) { QVERIFY2(e2e::saveScreen(QStringLiteral("call_") + step), qPrintable(step)); }

    // What the second account says to the main one, sent as its client would.
    static void sayHello(Road &road)
    {
        const QString settingsFile = e2e::demoSettings(road.service);
        QSettings settings(settingsFile, QSettings::IniFormat);
        const AesKeyMaterial km{settings.value(QStringLiteral("crypto/aesKey")).toByteArray(),
                                settings.value(QStringLiteral("crypto/aesIv")).toByteArray()};
        const QJsonObject body{{QStringLiteral("recvId"), demo::world().self.id},
                               {QStringLiteral("type"), 0},
                               {QStringLiteral("content"), QStringLiteral("打个视频吧")}};
        const std::optional<QString> sealed =
            CryptoUtil::encryptWith(km, QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
        QVERIFY(sealed);
        QNetworkAccessManager net;
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(road.service.ports[1])
                                     + QStringLiteral("/message/send")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("accessToken", demo::kSecondAccessToken);
        std::unique_ptr<QNetworkReply> reply(net.post(request, sealed->toUtf8()));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(reply->isFinished() || finished.wait(5000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    }

private:
    struct Ringing {
        e2e::Window caller;
        e2e::Window callee;
        QRect callerCard;
        QRect calleeCard;
        QString theme;
    };

    // Both signed in, the second account's hello in the caller's list; the caller opens that chat, picks
    // the call in the title bar's menu, and both windows show their call cards.
    static void ring(Road &road, bool video, bool switchTheme, Ringing &out)
    {
        QVERIFY(road.service.start({QStringLiteral("demo"), QStringLiteral("friends")}));
        const QString suffix = (video ? QStringLiteral("-video") : QStringLiteral("-voice"))
            + (switchTheme ? QStringLiteral("-switched") : QString());
        e2e::signInBoth(road.service, road.caller, QStringLiteral("e2e-call-caller") + suffix, road.callee,
                        QStringLiteral("e2e-call-callee") + suffix, switchTheme);
        if (QTest::currentTestFailed())
            return;
        const demo::World &w = demo::world();
        sayHello(road);
        if (QTest::currentTestFailed())
            return;
        const std::optional<e2e::Window> callerWindow = road.caller.window();
        const std::optional<e2e::Window> calleeWindow = road.callee.window();
        QVERIFY(callerWindow && calleeWindow);
        out.caller = *callerWindow;
        std::optional<QPoint> row;
        QTRY_VERIFY_WITH_TIMEOUT(
            (row = e2e::colourIn(e2e::grabScreen(), e2e::listColumn(*callerWindow), w.second.colour)).has_value(), 20000);
        const QImage list = e2e::grabScreen();
        out.theme = e2e::themeAt(list, e2e::detailPane(*callerWindow).center());
        const QString mode = video ? QStringLiteral("video_") : QStringLiteral("voice_");
        e2e::click(*row + QPoint(80, 0));
        QTest::qWait(1500);
        const QRect g = callerWindow->geometry;
        e2e::click(QPoint(g.right() - 72, g.top() + kTitleBar / 2));
        QTest::qWait(600);
        save(mode + QStringLiteral("menu_") + out.theme);
        e2e::keys(video ? QStringList{QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}
                        : QStringList{QStringLiteral("Down"), QStringLiteral("Return")});

        out.callerCard = e2e::callCardOf(*callerWindow);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), out.callerCard, kCallGround) > 20000, 15000);
        QTest::qWait(800);
        save(mode + QStringLiteral("ringing_out_") + out.theme);
        e2e::move(*calleeWindow, kCalleeFront);
        std::optional<e2e::Window> callee;
        QTRY_VERIFY_WITH_TIMEOUT((callee = road.callee.window()) && callee->geometry.topLeft() == kCalleeFront, 5000);
        out.callee = *callee;
        raise(*callee);
        out.calleeCard = e2e::callCardOf(*callee);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), out.calleeCard, kCallGround) > 20000, 15000);
        QVERIFY(nearPixels(e2e::grabScreen(), controlsOf(out.calleeCard), kControlDisc) < 100);
        QTest::qWait(800);
        save(mode + QStringLiteral("ringing_in_") + out.theme);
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
        // Both clients capture the engine's test pictures and tone, and gather on 127.0.0.1.
        qputenv("ORVANE_WEBRTC_TEST_MEDIA", "1");
    }

    void videoCall_data() { themes(); }
    void videoCall()
    {
        QFETCH(bool, switchTheme);
        Road road;
        Ringing r;
        ring(road, true, switchTheme, r);
        if (QTest::currentTestFailed())
            return;
        const QRect g = r.caller.geometry;
        const QRect callerCard = r.callerCard;
        const QRect calleeCard = r.calleeCard;
        const std::optional<e2e::Window> callerWindow = r.caller;
        const std::optional<e2e::Window> callee = r.callee;
        const auto save = [&](const QString &step) { TestCallE2e::save(QStringLiteral("video_") + step + QLatin1Char('_') + r.theme); };

        // The callee accepts; each card then shows the other's bars.
        e2e::click(acceptOf(calleeCard));
        const QRect callerVideo(callerCard.left() + 20, callerCard.top() + 240, 200, 200);
        const QRect calleeVideo(calleeCard.left() + 20, calleeCard.top() + 240, 200, 200);
        const bool calleeSees = QTest::qWaitFor([&] { return barPixels(e2e::grabScreen(), calleeVideo) > 2000; }, 30000);
        QTest::qWait(1500);
        save(QStringLiteral("connected_callee"));
        QVERIFY(calleeSees);
        raise(*callerWindow);
        QTRY_VERIFY_WITH_TIMEOUT(barPixels(e2e::grabScreen(), callerVideo) > 2000, 30000);
        save(QStringLiteral("connected_caller"));

        // The caller shrinks it to the floating card at its window's right, drags it left and brings it back.
        e2e::click(minimiseOf(callerCard));
        const QRect floating(g.right() - 136 + 1, g.top() + 80, 120, 160);
        QTRY_VERIFY_WITH_TIMEOUT(barPixels(e2e::grabScreen(), floating) > 500, 10000);
        QVERIFY(barPixels(e2e::grabScreen(), callerVideo) < 200);
        save(QStringLiteral("floating"));
        const QPoint grip = floating.center();
        e2e::xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(grip.x()),
                      QString::number(grip.y()), QStringLiteral("mousedown"), QStringLiteral("1"),
                      QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(grip.x() - 100),
                      QString::number(grip.y() + 50), QStringLiteral("mousemove"), QStringLiteral("--sync"),
                      QString::number(grip.x() - 300), QString::number(grip.y() + 200), QStringLiteral("mouseup"),
                      QStringLiteral("1")});
        const QRect dragged = floating.translated(-300, 200);
        QTRY_VERIFY_WITH_TIMEOUT(barPixels(e2e::grabScreen(), dragged) > 500, 10000);
        save(QStringLiteral("dragged"));
        e2e::click(dragged.center());
        QTRY_VERIFY_WITH_TIMEOUT(barPixels(e2e::grabScreen(), callerVideo) > 2000, 10000);

        // Shrunk again, the caller hangs up on the card: both calls close.
        e2e::click(minimiseOf(callerCard));
        QTRY_VERIFY_WITH_TIMEOUT(barPixels(e2e::grabScreen(), dragged) > 500, 10000);
        e2e::click(QPoint(dragged.right() - 19, dragged.top() + 20));
        QTRY_VERIFY_WITH_TIMEOUT(barPixels(e2e::grabScreen(), dragged) < 50, 10000);
        save(QStringLiteral("ended_caller"));
        raise(*callee);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), calleeCard, kCallGround) < 2000
                                     && barPixels(e2e::grabScreen(), calleeVideo) < 50,
                                 10000);
        QTest::qWait(300);
        save(QStringLiteral("ended_callee"));
        QVERIFY(road.caller.running());
        QVERIFY(road.callee.running());
    }

    // As a voice call: the controls come once connected, the card is the voice one,
    // and its hang-up ends both.
    void voiceCall_data() { themes(); }
    void voiceCall()
    {
        QFETCH(bool, switchTheme);
        Road road;
        Ringing r;
        ring(road, false, switchTheme, r);
        if (QTest::currentTestFailed())
            return;
        const auto save = [&](const QString &step) { TestCallE2e::save(QStringLiteral("voice_") + step + QLatin1Char('_') + r.theme); };
        e2e::click(acceptOf(r.calleeCard));
        QTRY_VERIFY_WITH_TIMEOUT(nearPixels(e2e::grabScreen(), controlsOf(r.calleeCard), kControlDisc) > 1000, 30000);
        QTest::qWait(1500);
        save(QStringLiteral("connected_callee"));
        raise(r.caller);
        QTRY_VERIFY_WITH_TIMEOUT(nearPixels(e2e::grabScreen(), controlsOf(r.callerCard), kControlDisc) > 1000, 30000);
        save(QStringLiteral("connected_caller"));

        e2e::click(minimiseOf(r.callerCard));
        const QRect g = r.caller.geometry;
        const QRect floating(g.right() - 186 + 1, g.top() + 80, 170, 60);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), floating, kCallGround) > 3000
                                     && e2e::countColour(e2e::grabScreen(), r.callerCard, kCallGround) < 2000,
                                 10000);
        save(QStringLiteral("floating"));
        e2e::click(floating.topLeft() + QPoint(142, 30));
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), floating, kCallGround) < 200, 10000);
        save(QStringLiteral("ended_caller"));
        raise(r.callee);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), r.calleeCard, kCallGround) < 2000, 10000);
        QTest::qWait(300);
        save(QStringLiteral("ended_callee"));
        QVERIFY(road.caller.running());
        QVERIFY(road.callee.running());
    }
};

QTEST_MAIN(TestCallE2e)
#include "test_call_e2e.moc"
