// What the meeting page's host decides without its page: user agents, action words, origins,
// the join URLs it loads, and the overlay manager's table.
#include "features/call/models/meeting_host_rules.h"
#include "features/call/providers/meeting_pip_manager.h"
#include "features/call/services/call_engine.h"
#include "features/call/services/meeting_helper_peer_service.h"
#include "shared/services/multi_window_launcher.h"
#include "support/fake_webrtc_engine.h"
#include "support/wait_for.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

using namespace meeting_host;

// Runs the meeting host's plain rules over data tables, then the process launcher against a
// recorder program, then the overlay manager with a bare QWidget as host. Each slot ending in
// _data fills the rows its namesake is run over. MeetingPipManager is a singleton that outlives
// each test, so init installs a fresh counting factory, and cleanup closes the overlay and puts
// the card position back before the window goes. Tests that depend on the manager's state rely on
// that order.
class TestMeetingHostRules final : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    // Hosts the factory has built since init. It tells a refused or ignored showMeeting from one
    // that made a widget.
    int hostsMade = 0;

private slots:
    void userAgents_data()
    {
        // The first column is what the engine reports, the second what the page's host must use. A
        // plain agent gets the app's mark appended, an agent holding the mark anywhere stays as it
        // is so the mark is never doubled, and a text of nothing but spaces counts as unknown.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("used");
        QTest::newRow("plain") << "Mozilla/5.0 X" << "Mozilla/5.0 X OrvaneChat/1.0";
        QTest::newRow("marked already") << "Mozilla/5.0 OrvaneChat/1.0 X" << "Mozilla/5.0 OrvaneChat/1.0 X";
        QTest::newRow("unknown") << "" << QString::fromLatin1(kFallbackUserAgent);
        QTest::newRow("blank") << "  " << QString::fromLatin1(kFallbackUserAgent);
    }
    void userAgents()
    {
        QFETCH(QString, engine);
        QFETCH(QString, used);
        QCOMPARE(userAgentFrom(engine), used);
    }

    void actionWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("byType");
        QTest::addColumn<int>("byScheme");
        // The columns hold plain ints, so the enum values are cast here and once more in
        // actionWords before comparing.
        const int none = int(Action::None), min = int(Action::Minimize), end = int(Action::End);
        QTest::newRow("minimise") << "MINIMIZE_MEETING" << min << min;
        QTest::newRow("ended") << "MEETING_ENDED" << end << end;
        QTest::newRow("left") << "LEFT" << end << end;
        QTest::newRow("kicked") << "KICKED" << end << end;
        QTest::newRow("lower case") << "left" << none << none;
        // A message type has to equal the word, while a scheme URL only has to contain it: KICKED
        // as a query value gives None by type and End by scheme.
        QTest::newRow("inside a URL") << "orvanemeeting://a?x=KICKED" << none << end;
        // LEFT stands first in this text and Minimize is still the result, so the choice follows a
        // fixed precedence and not the position of the words.
        QTest::newRow("both, minimise wins") << "orvanemeeting://LEFT/MINIMIZE_MEETING" << none << min;
        QTest::newRow("empty") << "" << none << none;
    }
    void actionWords()
    {
        QFETCH(QString, text);
        QFETCH(int, byType);
        QFETCH(int, byScheme);
        QCOMPARE(int(actionOfType(text)), byType);
        QCOMPARE(int(actionOfSchemeUrl(text)), byScheme);
    }

    void bridgeArguments()
    {
        // An empty argument list is told apart by present alone; the other fields only matter once
        // it is true.
        QVERIFY(!firstArgument({}).present);
        const Argument text = firstArgument({QStringLiteral("LEFT")});
        QVERIFY(text.present && !text.isObject);
        const Argument object = firstArgument({QVariantMap{{QStringLiteral("sdp"), QStringLiteral("v=0")}}});
        QVERIFY(object.present && object.isObject);
        const SdpRequest untyped = sdpRequestOf(object.object);
        QCOMPARE(untyped.sdp, QStringLiteral("v=0"));
        // A request without a type is taken as an offer; the next check shows that a given type is
        // kept.
        QCOMPARE(untyped.type, QStringLiteral("offer"));
        QCOMPARE(sdpRequestOf({{QStringLiteral("type"), QStringLiteral("answer")}}).type, QStringLiteral("answer"));
        QCOMPARE(sdpRequestOf({}).sdp, QString());
    }

    void origins_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("path and query apart") << "http://127.0.0.1:80/m?t=1" << "http://127.0.0.1/other" << true;
        // Host names compare without regard to case, and 443 is the port https has when none is
        // written.
        QTest::newRow("https default port") << "https://Meet.Example/x" << "https://meet.example:443/" << true;
        QTest::newRow("another port") << "http://127.0.0.1:8080/" << "http://127.0.0.1:8081/" << false;
        QTest::newRow("another scheme") << "http://meet.example/" << "https://meet.example/" << false;
        QTest::newRow("another host") << "http://meet.example/" << "http://evil.example/" << false;
    }
    void origins()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        // Only the agreement of the two origins is checked, which leaves their text form free. The
        // check after it rules out a match that comes merely from both being empty.
        QCOMPARE(originOf(QUrl(a)) == originOf(QUrl(b)), same);
        QVERIFY(!originOf(QUrl(a)).isEmpty());
    }

    void windowArguments_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("room");
        QTest::newRow("plain") << "https://meet.example/r/1?token=a&b=c" << "8848";
        QTest::newRow("no room") << "https://meet.example/r" << "";
        // Quotes, backslashes and braces need care inside JSON, so these values must survive being
        // written and parsed again.
        QTest::newRow("quotes and backslashes") << "https://m.example/\"x\"\\y" << "1\"}";
        QTest::newRow("chinese") << "https://m.example/会议" << "会议号";
    }
    void windowArguments()
    {
        QFETCH(QString, url);
        QFETCH(QString, room);
        const QString text = windowArgumentsText(url, room);
        QVERIFY(text.startsWith(QStringLiteral("{\"url\":")));
        // The order of the keys is part of the contract. QJsonObject keeps its keys sorted, so
        // serialising one would put roomId before url and fail here.
        QVERIFY(text.indexOf(QStringLiteral("\"roomId\":")) > text.indexOf(QStringLiteral("\"url\":")));
        const QJsonObject back = QJsonDocument::fromJson(text.toUtf8()).object();
        QCOMPARE(back.size(), 2);
        QCOMPARE(back.value(QStringLiteral("url")).toString(), url);
        QCOMPARE(back.value(QStringLiteral("roomId")).toString(), room);
    }

    // The real launcher starts its program directly, the text one argument whatever it holds.
    void theLauncherStartsTheProgramWithoutAShell()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("args"));
        // A child process inherits the environment it is started with, so the output path has to
        // be set before createWindow.
        qputenv("ARG_RECORDER_OUT", out.toUtf8());
        // The text holds what a shell would act on: an ampersand, a command substitution, a
        // semicolon, quotes and spaces.
        const QString text = windowArgumentsText(QStringLiteral("https://m.example/r?a=1&b=$(touch x); echo 'y'"),
                                                 QStringLiteral("1 2"));
        ProcessWindowLauncher launcher(QStringLiteral(ARG_RECORDER));
        QVERIFY(launcher.createWindow(text));
        // The program runs on its own, so its file is awaited. A new QFileInfo is made each round
        // because a kept one would answer from its cache.
        QVERIFY(testing::turnUntil([&] { return QFileInfo(out).size() > 0; }));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The recorder writes one argument per line. Text split at its spaces would show up as
        // more lines than these two.
        QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("multi_window\n") + text + QLatin1Char('\n'));
        QVERIFY(!ProcessWindowLauncher(dir.filePath(QStringLiteral("missing"))).createWindow(text));
        qunsetenv("ARG_RECORDER_OUT");
    }

    void joinUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("https") << "https://meet.example/r/1?token=x" << true;
        QTest::newRow("http") << "http://127.0.0.1:9000/r" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("action scheme") << "orvanemeeting://LEFT" << false;
        QTest::newRow("empty") << "" << false;
        // The scheme is accepted but no host follows it, so having http in front is not enough.
        QTest::newRow("no host") << "http:///x" << false;
    }
    void joinUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, loaded);
        QCOMPARE(isLoadableJoinUrl(QUrl(url)), loaded);
    }

    // The overlay manager, with a bare widget for the host.
    void init()
    {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        hostsMade = 0;
        // The host becomes a child of the window it is given, so the window's destruction would
        // take along any host still there.
        MeetingPipManager::instance().setHostFactory([this](QWidget *over, const QString &) {
            ++hostsMade;
            return new QWidget(over);
        });
    }
    void cleanup()
    {
        // Closing keeps the last card position, so the position is set back separately. The short
        // wait turns the event loop, since a closed overlay is deleted later and not inside close.
        MeetingPipManager::instance().close();
        MeetingPipManager::instance().updatePosition(MeetingPipManager::kStartPosition.x(), MeetingPipManager::kStartPosition.y());
        QTest::qWait(1);
        window.reset();
    }

    void closeWithoutAMeetingOnlyStopsTheShare()
    {
        // The engine lives on this stack frame, so it is uninstalled at the end of the test,
        // before it is destroyed.
        testing::FakeWebRtcEngine engine;
        CallEngine::installInstance(&engine);
        MeetingHelperPeerService &share = MeetingHelperPeerService::instance();
        const QString offer = QStringLiteral("v=0\r\no=- 7 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                                             "a=mid:0\r\na=recvonly\r\na=rtpmap:96 VP8/90000\r\n");
        (void)testing::waitFor(share.handleLocalSdpExchange(offer, QStringLiteral("offer")));
        QVERIFY(share.holdsStream());
        MeetingPipManager &manager = MeetingPipManager::instance();
        QSignalSpy changed(&manager, &MeetingPipManager::changed);
        manager.close();
        // The share stops asynchronously, so the release of its stream is awaited. No changed
        // signal may come of it, as the overlay's state never altered.
        QVERIFY(testing::turnUntil([&] { return !share.holdsStream(); }));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!manager.hasOverlay());
        QCOMPARE(manager.position(), MeetingPipManager::kStartPosition);
        CallEngine::installInstance(nullptr);
    }

    void theManagersTable()
    {
        MeetingPipManager &manager = MeetingPipManager::instance();
        // Without a meeting: maximise does nothing, a move is kept for the next card.
        manager.maximize(window.get());
        QVERIFY(!manager.isMinimized());
        // The position is stored as given, 300 included. Showing a meeting then keeps x at 40 and
        // replaces y with kCardTopOffset.
        manager.updatePosition(40, 300);
        QCOMPARE(manager.position(), QPointF(40, 300));
        QVERIFY(!manager.hasOverlay());

        manager.showMeeting(window.get(), QStringLiteral("https://meet.example/1"), QStringLiteral("1"));
        QVERIFY(manager.hasOverlay());
        QCOMPARE(manager.overlay()->parentWidget(), window.get());
        QCOMPARE(manager.position(), QPointF(40, MeetingPipManager::kCardTopOffset));
        // A second meeting keeps the first.
        manager.showMeeting(window.get(), QStringLiteral("https://meet.example/2"), QStringLiteral("2"));
        // The factory was not called again, and the room is still the first one.
        QCOMPARE(hostsMade, 1);
        QCOMPARE(manager.roomId(), std::optional<QString>(QStringLiteral("1")));
        // Full size already: maximise does nothing.
        manager.maximize(window.get());
        QVERIFY(!manager.isMinimized());
        manager.minimize(window.get());
        QVERIFY(manager.isMinimized());
        // Minimising twice leaves the card minimised: it sets the state and does not toggle it.
        manager.minimize(window.get());
        QVERIFY(manager.isMinimized());

        // QPointer turns null when the widget is destroyed. The manager forgets the overlay at
        // once in close, while the widget itself goes in a later turn of the event loop.
        QPointer<QWidget> overlay = manager.overlay();
        manager.close();
        QVERIFY(!manager.hasOverlay());
        QVERIFY(!manager.isMinimized());
        QVERIFY(!manager.joinUrl());
        QVERIFY(testing::turnUntil([&] { return overlay.isNull(); }));
        QCOMPARE(manager.position(), QPointF(40, MeetingPipManager::kCardTopOffset));
    }

    void noWindowNoMeeting()
    {
        MeetingPipManager &manager = MeetingPipManager::instance();
        // Without a window there is nothing to lay the host over, so the factory is not even
        // asked.
        manager.showMeeting(nullptr, QStringLiteral("https://meet.example/1"), QStringLiteral("1"));
        QVERIFY(!manager.hasOverlay());
        QCOMPARE(hostsMade, 0);
    }
};

// The class has Q_OBJECT and is declared in a .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestMeetingHostRules)
#include "test_meeting_host_rules.moc"
