// The meeting window on the real web engine, its pages served by the fake service on loopback:
// the window, the user agents, the bridge and the action scheme, whose calls and rights reach
// the meeting's origin only, and the layers over the page.
#include "app/meeting_window.h"
#include "features/call/models/meeting_host_rules.h"
#include "features/call/providers/meeting_pip_manager.h"
#include "features/call/services/call_engine.h"
#include "features/call/services/meeting_helper_peer_service.h"
#include "features/call/widgets/meeting_host_module.h"
#include "features/call/widgets/meeting_overlay_widget.h"
#include "shared/services/web_engine_setup.h"
#include "support/fake_service.h"
#include "support/fake_webrtc_engine.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTest>
#include <QWebEnginePage>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The page's side of the bridge: run(key, handler, ...args) keeps each reply in results[key].
const char *const kMeetingPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>meeting</title></head>
<body style="background:#223"><div id="root">meeting</div>
<script>
window.results = {};
function run(key, name) {
  var args = Array.prototype.slice.call(arguments, 2);
  results[key] = 'pending';
  window.orvaneBridge.callHandler.apply(null, [name].concat(args)).then(
    function (r) { results[key] = JSON.stringify(r); },
    function (e) { results[key] = 'error:' + e; });
}
function ask(key, constraints) {
  results[key] = 'pending';
  navigator.mediaDevices.getUserMedia(constraints).then(
    function (s) { s.getTracks().forEach(function (t) { t.stop(); }); results[key] = 'granted'; },
    function (e) { results[key] = e.name; });
}
function locate(key) {
  results[key] = 'pending';
  navigator.geolocation.getCurrentPosition(function () { results[key] = 'granted'; },
                                           function (e) { results[key] = 'denied:' + e.code; });
}
</script>%1</body></html>)";

// The other origin's page, as a frame of the meeting or on its own: what it can reach is sent home.
const char *const kOtherPage = R"(<!doctype html>
<html><body>other<script>
function report(what) { fetch('/report?' + what, { mode: 'no-cors' }); }
report('bridge=' + typeof window.orvaneBridge + '&transport=' + typeof (window.qt && window.qt.webChannelTransport));
navigator.mediaDevices.getUserMedia({ video: true }).then(
  function () { report('camera=granted'); }, function (e) { report('camera=' + e.name); });
</script></body></html>)";

// The page text holds a single %1, just after its script, and extra takes its place: the iframe of
// /framed, the marker paragraph of /second, or nothing. Another percent sign followed by a digit
// in kMeetingPage would be taken for a place marker too.
QByteArray meetingPage(const QString &extra = {})
{
    return QString::fromUtf8(kMeetingPage).arg(extra).toUtf8();
}

// Both keys are present even when a value is empty, so an empty room id reaches the window as an
// empty string and not as a missing key.
QJsonObject windowArguments(const QString &url, const QString &roomId)
{
    return {{QStringLiteral("url"), url}, {QStringLiteral("roomId"), roomId}};
}

// A port nothing listens on: its loads fail at once.
int refusedPort()
{
    // Listening without a port lets the system pick a free one, and the probe closes it again as
    // it goes out of scope.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Makes the engine's asynchronous script call look synchronous: the event loop turns until the
// callback has run. page must not be null. After 10 seconds without an answer the result is an
// invalid QVariant, which reads as an empty string or false.
QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    (void)testing::turnUntil([&] { return done; }, 10s);
    return result;
}

} // namespace

// init() builds fresh services, a fresh engine and their routes before each test and each data
// row, and cleanup() takes them down, so request counts start at zero. The tests drive the window
// from two sides: through its host widget, and through scripts run in the loaded page, whose
// replies are polled from results.
class TestMeetingWindow final : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> meeting;
    // Listens on a port of its own on the same loopback host. The differing port alone makes its
    // pages another origin.
    std::unique_ptr<FakeService> other;
    // Owned here and lent to CallEngine as a plain pointer, so it has to be uninstalled there
    // before it is destroyed.
    std::unique_ptr<testing::FakeWebRtcEngine> engine;
    std::unique_ptr<MeetingWindow> window;

    QString meetingUrl(const QString &path = QStringLiteral("/meeting")) const
    {
        // path is appended as it stands, so it has to begin with a slash.
        return meeting->httpUrl().toString() + path;
    }
    // Null without a window, or when the window's host is of another class. page() builds on this
    // and is null as well while the host has no view, as after a load error.
    MeetingOverlayWidget *host() const { return window ? qobject_cast<MeetingOverlayWidget *>(window->host()) : nullptr; }
    QWebEnginePage *page() const { return host() && host()->view() ? host()->view()->page() : nullptr; }

    // The window on url, shown, its page loaded (or its error shown).
    bool open(const QString &url, const QString &roomId = QStringLiteral("8848"))
    {
        // Replacing the pointer destroys the window of an earlier open(). A true result says the
        // load has settled, not that it succeeded, so tests that need the page itself look at
        // hasError() or at what the page answers.
        window = MeetingWindowApp::create(windowArguments(url, roomId));
        window->show();
        return testing::turnUntil([&] { return host() && (host()->hasError() || host()->progress() >= 1.0); }, 20s);
    }
    // Runs function(key, args...) on the page and waits for what it leaves in results[key].
    QString result(const QString &function, const QString &args)
    {
        // A new key for each call, k1, k2 and so on, keeps a late reply to one call from being
        // read as the reply to the next.
        static int serial = 0;
        const QString key = QStringLiteral("k%1").arg(++serial);
        // With function run and args "'meetingAction', {}" the script becomes run('k1',
        // 'meetingAction', {}). The three values go in through one arg() call, which substitutes
        // in a single pass, so a percent sign inside args is left alone.
        evaluate(page(), QStringLiteral("%1('%2'%3)").arg(function, key, args.isEmpty() ? QString() : QStringLiteral(", ") + args));
        QString reply;
        (void)testing::turnUntil(
            [&] {
                // The page can vanish while the reply is awaited, for instance when the host drops
                // its view. "gone" then ends the wait, as does any text other than "pending".
                reply = page() ? evaluate(page(), QStringLiteral("results['%1']").arg(key)).toString() : QStringLiteral("gone");
                return reply != QLatin1String("pending");
            },
            10s);
        // Still "pending" if the page gave no answer in 10 seconds, so a comparison fails with
        // that word in its message.
        return reply;
    }
    // The reply the page got from handler, as JSON text.
    QString call(const QString &handler, const QString &args = {})
    {
        // The handler's name is quoted here, while args is JavaScript source and brings its own
        // quotes: 'LEFT' is a string and {type: 'LEFT'} an object. The reply has been through
        // JSON.stringify, so a null comes back as the text null, and a rejected call as text
        // starting with error:.
        return result(QStringLiteral("run"), QLatin1Char('\'') + handler + QLatin1Char('\'') + (args.isEmpty() ? QString() : QStringLiteral(", ") + args));
    }
    // What the page's ask() or locate() came to.
    QString ask(const QString &function, const QString &args = {}) { return result(function, args); }
    // Reports come as query strings: /report?camera=granted yields camera=granted. The page sends
    // them with separate fetches, so tests look for an entry and not for a position.
    QStringList reports(const FakeService &service) const
    {
        QStringList out;
        for (const FakeRequest &r : service.requestsTo(QStringLiteral("/report")))
            out << QString::fromUtf8(r.rawPath.mid(r.rawPath.indexOf('?') + 1));
        return out;
    }
    // Does nothing unless ORVANE_SCREENSHOT_DIR names a directory, which is created if needed. No
    // check depends on the picture; the short wait gives the window time to paint.
    void screenshot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
        if (dir.isEmpty() || !window)
            return;
        QDir().mkpath(dir);
        QTest::qWait(300);
        window->screen()->grabWindow(window->winId()).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

private slots:
    void initTestCase()
    {
        // Qt wants this attribute set before the application object exists, so it can only come
        // from the set-up in main().
        QVERIFY(qApp->testAttribute(Qt::AA_ShareOpenGLContexts));
    }

    // The engine is installed before a test can open a window, and the routes are in place before
    // the first request.
    void init()
    {
        meeting = std::make_unique<FakeService>();
        other = std::make_unique<FakeService>();
        engine = std::make_unique<testing::FakeWebRtcEngine>();
        CallEngine::installInstance(engine.get());
        // The allow list delegates the camera to the frame. Without it the engine itself would
        // refuse a frame of another origin, and the test would see NotAllowedError whatever the
        // host's policy decided.
        const QString frame = QStringLiteral("<iframe src=\"%1/inner\" allow=\"camera; microphone; display-capture\"></iframe>")
                                  .arg(other->httpUrl().toString());
        meeting->on("GET", QStringLiteral("/meeting"), [](const FakeRequest &) {
            return FakeResponse::text(meetingPage(), "text/html; charset=utf-8");
        });
        // frame is captured by value because the handler runs long after init() has returned.
        meeting->on("GET", QStringLiteral("/framed"), [frame](const FakeRequest &) {
            return FakeResponse::text(meetingPage(frame), "text/html; charset=utf-8");
        });
        meeting->on("GET", QStringLiteral("/second"), [](const FakeRequest &) {
            return FakeResponse::text(meetingPage(QStringLiteral("<p id=\"second\">second</p>")), "text/html; charset=utf-8");
        });
        // Through a redirect, the origin the meeting ends at is the one that holds its rights.
        meeting->on("GET", QStringLiteral("/redirect"), [this](const FakeRequest &) {
            // The target is built when the request arrives, so other has to be alive for as long
            // as the window can load pages.
            return FakeResponse::empty(302).withHeader("Location", (other->httpUrl().toString() + QStringLiteral("/meeting")).toUtf8());
        });
        for (FakeService *s : {meeting.get(), other.get()}) {
            s->on("GET", QStringLiteral("/report"), [](const FakeRequest &) { return FakeResponse::empty(204); });
            s->on("GET", QStringLiteral("/inner"), [](const FakeRequest &) {
                return FakeResponse::text(kOtherPage, "text/html; charset=utf-8");
            });
        }
        other->on("GET", QStringLiteral("/meeting"), [](const FakeRequest &) {
            return FakeResponse::text(meetingPage(), "text/html; charset=utf-8");
        });
        other->on("GET", QStringLiteral("/page"), [](const FakeRequest &) {
            return FakeResponse::text(meetingPage(), "text/html; charset=utf-8");
        });
    }

    void cleanup()
    {
        // The window goes first, while the services and the engine it may still use exist. The
        // wait then turns the event loop for work left over from closing, and the engine is
        // uninstalled before it is destroyed so that CallEngine keeps no dangling pointer.
        window.reset();
        MeetingPipManager::instance().close();
        QTest::qWait(50);
        CallEngine::installInstance(nullptr);
        engine.reset();
        other.reset();
        meeting.reset();
    }

    void theWindowIsTitledAndSizedFromItsArguments_data()
    {
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<QString>("title");
        QTest::newRow("room") << "8848" << "Orvane会议 - 会议号: 8848";
        // An empty room id keeps the label and its trailing space; the title is not shortened.
        QTest::newRow("no room") << "" << "Orvane会议 - 会议号: ";
    }
    void theWindowIsTitledAndSizedFromItsArguments()
    {
        QFETCH(QString, roomId);
        QFETCH(QString, title);
        QVERIFY(open(meetingUrl(), roomId));
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(window->size(), QSize(1200, 800));
        QCOMPARE(window->minimumSize(), QSize(800, 600));
        QVERIFY(host());
        // The host fills the window from corner to corner, without margins.
        QCOMPARE(host()->geometry(), window->rect());
        QCOMPARE(host()->backgroundColor(), QColor::fromRgba(meeting_host::kDarkBackground));
    }

    void theFirstLoadCarriesTheStartingAgentAndARetryTheEngines()
    {
        QVERIFY(open(meetingUrl()));
        QVERIFY(!host()->hasError());
        const QList<FakeRequest> first = meeting->requestsTo(QStringLiteral("/meeting"));
        // Exactly one request: the first load is not repeated to change the agent. It also makes
        // first.first() below valid.
        QCOMPARE(first.size(), 1);
        QCOMPARE(QString::fromUtf8(first.first().header("user-agent")), QString::fromLatin1(meeting_host::kStartingUserAgent));

        // The page goes somewhere that cannot answer; the panel's retry loads the meeting again.
        evaluate(page(), QStringLiteral("location.href = 'http://127.0.0.1:%1/gone'").arg(refusedPort()));
        QVERIFY(testing::turnUntil([&] { return host()->hasError(); }, 15s));
        host()->retryButton()->click();
        // A second request on the same path shows that the retry goes back to the meeting's
        // address and not to the one that failed.
        QVERIFY(testing::turnUntil([&] { return meeting->requestsTo(QStringLiteral("/meeting")).size() == 2; }, 15s));
        const QString later = QString::fromUtf8(meeting->requestsTo(QStringLiteral("/meeting")).last().header("user-agent"));
        QVERIFY(later != QString::fromLatin1(meeting_host::kStartingUserAgent));
        QVERIFY(later.endsWith(QStringLiteral(" OrvaneChat/1.0")));
        // A single occurrence shows that the suffix is not appended again to an agent that already
        // carries it.
        QCOMPARE(later.count(QStringLiteral("OrvaneChat/1.0")), 1);
    }

    // The bridge answers null to each of these calls, so the replies alone cannot tell a refused
    // action from an accepted one. The window's visibility does: the missing argument, the
    // lower-case word, the bare string and the empty object leave it open.
    void meetingActionEndsOnlyOnItsExactWords()
    {
        QVERIFY(open(meetingUrl()));
        QCOMPARE(call(QStringLiteral("meetingAction")), QStringLiteral("null"));
        QCOMPARE(call(QStringLiteral("meetingAction"), QStringLiteral("{type: 'left'}")), QStringLiteral("null"));
        QCOMPARE(call(QStringLiteral("meetingAction"), QStringLiteral("'LEFT'")), QStringLiteral("null"));
        QCOMPARE(call(QStringLiteral("meetingAction"), QStringLiteral("{}")), QStringLiteral("null"));
        QVERIFY(window->isVisible());
        // Sent without waiting for a reply, since the action closes the window and the page may be
        // gone before its answer could be read.
        evaluate(page(), QStringLiteral("run('end', 'meetingAction', {type: 'LEFT'})"));
        QVERIFY(testing::turnUntil([&] { return !window->isVisible(); }, 10s));
    }

    void theActionSchemeMinimisesBeforeItEnds()
    {
        QVERIFY(open(meetingUrl()));
        // The address carries both words. The window ends up minimised and still visible, so the
        // minimise word wins over LEFT although both are there.
        evaluate(page(), QStringLiteral("location.href = 'orvanemeeting://action?MINIMIZE_MEETING&LEFT'"));
        QVERIFY(testing::turnUntil([&] { return window->isMinimized(); }, 10s));
        QVERIFY(window->isVisible());
        QVERIFY(!host()->hasError());
        // The action address is taken as a command and not loaded: the page stays where it was,
        // without an error.
        QCOMPARE(page()->url(), QUrl(meetingUrl()));

        window->showNormal();
        // An ordinary address of the same origin still navigates. The marker element proves that
        // the new document has arrived, which the window's state alone would not show.
        evaluate(page(), QStringLiteral("location.href = '%1'").arg(meetingUrl(QStringLiteral("/second"))));
        QVERIFY(testing::turnUntil([&] { return evaluate(page(), QStringLiteral("!!document.getElementById('second')")).toBool(); }, 10s));
        QVERIFY(window->isVisible());

        // Here the word stands in the path and the address has another host, where the first one
        // used the query. Both forms are recognised.
        evaluate(page(), QStringLiteral("location.href = 'orvanemeeting://x/MEETING_ENDED'"));
        QVERIFY(testing::turnUntil([&] { return !window->isVisible(); }, 10s));
    }

    void theShareIsStoppedAtOnceAndAnOfferWithoutTypeIsAnOffer()
    {
        QVERIFY(open(meetingUrl()));
        // True although no share was started: stopping is answered the same way when there is
        // nothing to stop.
        QCOMPARE(call(QStringLiteral("stopLocalScreenShare")), QStringLiteral("true"));
        // Neither a missing argument nor a bare string counts as a description; it has to be an
        // object with an sdp.
        QCOMPARE(call(QStringLiteral("localSdpExchange")), QStringLiteral("null"));
        QCOMPARE(call(QStringLiteral("localSdpExchange"), QStringLiteral("'v=0'")), QStringLiteral("null"));

        // The doubled backslashes leave \r\n as escapes in the script, where JavaScript turns them
        // into line ends. Real line breaks inside the quoted string would be a syntax error in the
        // page.
        const QString offer = QStringLiteral(
            "v=0\\r\\no=- 7 1 IN IP4 127.0.0.1\\r\\ns=-\\r\\nt=0 0\\r\\nm=video 9 UDP/TLS/RTP/SAVPF 96\\r\\na=mid:0\\r\\n"
            "a=recvonly\\r\\na=rtpmap:96 VP8/90000\\r\\n");
        // A reply of null parses to an empty object, so a failed exchange shows up as an empty
        // type in the comparison below.
        const QJsonObject reply =
            QJsonDocument::fromJson(call(QStringLiteral("localSdpExchange"), QStringLiteral("{sdp: '%1'}").arg(offer)).toUtf8()).object();
        QCOMPARE(reply.value(QStringLiteral("type")).toString(), QStringLiteral("answer"));
        QVERIFY(!reply.value(QStringLiteral("sdp")).toString().isEmpty());
        // One connection after three exchanges: the two malformed calls left none behind.
        QCOMPARE(engine->connections().size(), std::size_t(1));
        QCOMPARE(engine->connections().front()->remoteDescription()->type, QStringLiteral("offer"));

        // Closing the window lets the share go first.
        window->close();
        QVERIFY(testing::turnUntil([&] { return !window->isVisible(); }, 10s));
        QVERIFY(!MeetingHelperPeerService::instance().holdsStream());
        // The fake engine lists no connection any more, so closing the window released the peer
        // connection as well as the stream.
        QVERIFY(engine->connections().empty());
    }

    void onlyTheMeetingsOriginGetsItsRights()
    {
        QVERIFY(open(meetingUrl(QStringLiteral("/framed"))));
        // The frame of another origin has no bridge and no camera.
        QVERIFY(testing::turnUntil([&] { return reports(*other).size() >= 2; }, 15s));
        const QStringList framed = reports(*other);
        QVERIFY2(framed.contains(QStringLiteral("bridge=undefined&transport=undefined")), qPrintable(framed.join(' ')));
        QVERIFY2(framed.contains(QStringLiteral("camera=NotAllowedError")), qPrintable(framed.join(' ')));
        // The meeting itself has its camera, never the location.
        QCOMPARE(ask(QStringLiteral("ask"), QStringLiteral("{video: true}")), QStringLiteral("granted"));
        // Code 1 is the standard's PERMISSION_DENIED, so the request was refused and did not
        // merely time out or find no position.
        QCOMPARE(ask(QStringLiteral("locate")), QStringLiteral("denied:1"));
        QCOMPARE(call(QStringLiteral("stopLocalScreenShare")), QStringLiteral("true"));

        // Gone to another origin, the page keeps a bridge that answers nothing, and no camera.
        evaluate(page(), QStringLiteral("location.href = '%1/page'").arg(other->httpUrl().toString()));
        // Both services share the loopback host, so the port is what tells the origins apart.
        QVERIFY(testing::turnUntil([&] { return page()->url().port() == other->httpUrl().port(); }, 10s));
        // The address can change before the new document's script has run. Waiting for run() to
        // exist keeps the calls below from reaching a page that has not defined it yet.
        QVERIFY(testing::turnUntil([&] { return evaluate(page(), QStringLiteral("typeof run")).toString() == QLatin1String("function"); }, 10s));
        // The same call gave true on the meeting's origin a moment ago. The null now comes from
        // the change of origin and not from the share's state.
        QCOMPARE(call(QStringLiteral("stopLocalScreenShare")), QStringLiteral("null"));
        QCOMPARE(call(QStringLiteral("meetingAction"), QStringLiteral("{type: 'LEFT'}")), QStringLiteral("null"));
        // LEFT has just been sent in the form that closes the window when the meeting sends it;
        // from this origin it has no effect.
        QVERIFY(window->isVisible());
        QCOMPARE(ask(QStringLiteral("ask"), QStringLiteral("{video: true}")), QStringLiteral("NotAllowedError"));
    }

    void theOriginIsWhereTheFirstLoadEnded()
    {
        QVERIFY(open(meetingUrl(QStringLiteral("/redirect"))));
        QCOMPARE(page()->url().port(), other->httpUrl().port());
        // The window was given the first service's address, but the page now sits on the second
        // one. The answer true shows that the rights belong to the origin after the redirect.
        QCOMPARE(call(QStringLiteral("stopLocalScreenShare")), QStringLiteral("true"));
    }

    void onlyAWebPageIsLoaded_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << "file:///etc/hostname";
        QTest::newRow("data") << "data:text/html,<p>x</p>";
        QTest::newRow("empty") << "";
    }
    void onlyAWebPageIsLoaded()
    {
        QFETCH(QString, url);
        // open() returns true here because the host reports an error, which counts as a settled
        // load.
        QVERIFY(open(url));
        QVERIFY(host()->hasError());
        QVERIFY(host()->isErrorPanelShown());
        // No view means that the address was turned down before the web engine was given anything
        // to load.
        QVERIFY(!host()->view());
    }

    // In the main window: the whole window at first, the manager's card once minimised.
    void theInAppHostFollowsTheManager()
    {
        QWidget main;
        main.resize(900, 700);
        main.show();
        MeetingPipManager &manager = MeetingPipManager::instance();
        // The host is built with meeting_host_module as a child of the widget it covers. The
        // factory has to be set before showMeeting(), which uses it to make the overlay.
        manager.setHostFactory([](QWidget *over, const QString &url) { return meeting_host_module::create(url, false, over); });
        manager.showMeeting(&main, meetingUrl(), QStringLiteral("1"));
        auto *inApp = qobject_cast<MeetingOverlayWidget *>(manager.overlay());
        QVERIFY(inApp);
        QCOMPARE(inApp->geometry(), main.rect());
        QVERIFY(testing::turnUntil([&] { return inApp->progress() >= 1.0; }, 20s));

        manager.minimize(&main);
        // The card is 120 by 180, set 20 from the left edge and kCardTopOffset from the top.
        QCOMPARE(inApp->geometry(), QRect(20, int(MeetingPipManager::kCardTopOffset), 120, 180));
        QVERIFY(!inApp->isBarShown());
        QVERIFY(!inApp->isCoverShown());
        // The page lays itself out for the card.
        QVERIFY(testing::turnUntil([&] {
            return evaluate(inApp->view()->page(), QStringLiteral("!!document.getElementById('pip-style-inject')")).toBool();
        }, 10s));
        // Moves the card and leaves its size alone, which is checked after the main window has
        // been resized as well.
        manager.updatePosition(300, 200);
        QCOMPARE(inApp->pos(), QPoint(300, 200));
        // While minimised the overlay no longer follows the main window's size: it grows to 1000
        // by 800 and the card stays as it is.
        main.resize(1000, 800);
        QCOMPARE(inApp->size(), QSize(120, 180));

        manager.maximize(&main);
        // Back to the main window's present size, 1000 by 800, and not to the 900 by 700 it had
        // when the meeting was first shown.
        QCOMPARE(inApp->geometry(), main.rect());
        QVERIFY(testing::turnUntil([&] {
            return !evaluate(inApp->view()->page(), QStringLiteral("!!document.getElementById('pip-style-inject')")).toBool();
        }, 10s));
        // A guarded pointer, because the overlay may be deleted only on a later turn of the event
        // loop and inApp would not show when that happens.
        QPointer<MeetingOverlayWidget> gone(inApp);
        manager.close();
        QVERIFY(testing::turnUntil([&] { return gone.isNull(); }));
    }

    void theLayersFollowTheLoad()
    {
        window = MeetingWindowApp::create(windowArguments(meetingUrl(), QString()));
        window->show();
        // Checked before the event loop turns, so nothing of the page has loaded yet and both
        // layers must be there from the start.
        QVERIFY(host()->isCoverShown());
        QVERIFY(host()->isBarShown());
        screenshot(QStringLiteral("meeting_cover"));
        QVERIFY(testing::turnUntil([&] { return host()->progress() >= 1.0; }, 20s));
        QVERIFY(!host()->isCoverShown());
        QVERIFY(!host()->isBarShown());
        screenshot(QStringLiteral("meeting_loaded"));

        // The page is done, so progress is fed in by hand. At 50 there is a bar without a cover,
        // at 29 both, at 100 neither; the cover depends on the current figure and comes back when
        // progress falls.
        host()->onLoadProgress(50);
        QVERIFY(host()->isBarShown());
        QVERIFY(!host()->isCoverShown());
        host()->onLoadProgress(29);
        QVERIFY(host()->isCoverShown());
        host()->onLoadProgress(100);
        QVERIFY(!host()->isBarShown());
        QVERIFY(!host()->isCoverShown());
    }

    void aLoadErrorShowsThePanelAndRetryStartsOver()
    {
        (void)open(QStringLiteral("http://127.0.0.1:%1/meeting").arg(refusedPort()));
        QVERIFY(testing::turnUntil([&] { return host()->hasError(); }, 15s));
        QVERIFY(host()->isErrorPanelShown());
        QVERIFY(!host()->errorText().isEmpty());
        // The failed view is dropped and not merely hidden, so page() is null while the panel is
        // shown.
        QVERIFY(!host()->view());
        QVERIFY(!host()->isBarShown());
        QVERIFY(!host()->isCoverShown());
        screenshot(QStringLiteral("meeting_error"));

        // The click takes effect at once: a new view exists and progress is back to 0.0 before the
        // event loop has turned, so the checks below need no wait.
        host()->retryButton()->click();
        QVERIFY(!host()->hasError());
        QVERIFY(host()->view());
        QCOMPARE(host()->progress(), 0.0);
        QVERIFY(host()->isBarShown());
        QVERIFY(host()->isCoverShown());
        QVERIFY(!host()->isErrorPanelShown());

        // Exit stops the share and, in the meeting's own window, closes it.
        QVERIFY(testing::turnUntil([&] { return host()->hasError(); }, 15s));
        host()->exitButton()->click();
        QVERIFY(testing::turnUntil([&] { return !window->isVisible(); }, 10s));
    }
};

// Written out because this set-up has to come before QApplication, which QTEST_MAIN would
// construct first.
int main(int argc, char *argv[])
{
    // As the meeting window's process starts: the scheme and the shared GL context first, a fake
    // camera for the page, and no prompt of the engine's own in the way of the host's policy.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream");
    prepareWebEngineProcess();
    shareGlWithWebEngine();
    MeetingWindowApp::prepareProcess();
    QApplication app(argc, argv);
    MeetingWindowApp::setUpApplication(app);
    // Declared after the application, so the test and whatever it still holds are destroyed first.
    TestMeetingWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_meeting_window.moc"
