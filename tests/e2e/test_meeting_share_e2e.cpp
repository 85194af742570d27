// The meeting window as the user meets it: the program started with "multi_window" on a join
// URL of the fake service, the meeting page shares the screen through the host's bridge and
// decodes its pictures, then ends the meeting, and the program ends with the share stopped.
#include "support/fake_service.h"
#include "support/wait_for.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace std::chrono_literals;

class TestMeetingShareE2e final : public QObject {
    Q_OBJECT

    static QStringList reports(const FakeService &service)
    {
        QStringList out;
        for (const FakeRequest &r : service.requestsTo(QStringLiteral("/report")))
            out << QString::fromUtf8(r.rawPath.mid(r.rawPath.indexOf('?') + 1));
        return out;
    }
    static int framesSeen(const QStringList &lines)
    {
        int most = 0;
        for (const QString &l : lines)
            if (l.startsWith(QLatin1String("frames=")))
                most = std::max(most, l.mid(7).toInt());
        return most;
    }

private slots:
    void theScreenIsSharedAndTheMeetingEnds()
    {
        QFile page(QStringLiteral(MEETING_PAGE));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        FakeService service;
        service.on("GET", QStringLiteral("/meeting"), [html](const FakeRequest &) {
            return FakeResponse::text(html, "text/html; charset=utf-8");
        });
        service.on("GET", QStringLiteral("/report"), [](const FakeRequest &) { return FakeResponse::empty(204); });

        const QJsonObject arguments{{QStringLiteral("url"), service.httpUrl().toString() + QStringLiteral("/meeting?token=secret&home=")
                                                              + QString::fromLatin1(QUrl::toPercentEncoding(service.wsUrl().toString()))},
                                    {QStringLiteral("roomId"), QStringLiteral("e2e")}};
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The share is the engine's test picture; the page's side finds its peer on loopback.
        env.insert(QStringLiteral("ORVANE_WEBRTC_TEST_MEDIA"), QStringLiteral("1"));
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                   QStringLiteral("--use-fake-device-for-media-stream --allow-loopback-in-peer-connection"));
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(QStringLiteral(E2E_CLIENT),
                     {QStringLiteral("multi_window"), QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))});
        QVERIFY(client.waitForStarted());

        const bool shown = testing::turnUntil([&] { return framesSeen(reports(service)) >= 10; }, 90s);
        if (!shown)
            client.kill();
        QVERIFY2(shown, qPrintable(reports(service).join(QLatin1Char(' '))));
        QVERIFY(reports(service).contains(QStringLiteral("channel=open")));

        // The page ended the meeting: the share is let go (the page hears its channel close)
        // and the program ends of itself.
        const bool ended = testing::turnUntil([&] { return client.state() == QProcess::NotRunning; }, 30s);
        if (!ended)
            client.kill();
        QVERIFY(ended);
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        const QStringList heard = service.receivedFrames();
        QVERIFY2(heard.contains(QStringLiteral("channel=closing")) || heard.contains(QStringLiteral("channel=closed")),
                 qPrintable(service.receivedFrames().join(QLatin1Char(' '))));
    }
};

QTEST_GUILESS_MAIN(TestMeetingShareE2e)
#include "test_meeting_share_e2e.moc"
