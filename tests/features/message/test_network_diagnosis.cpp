// The network diagnosis: the verdict of the three probes, the HTTP probe against loopback
// servers that answer late, fail, stall or refuse, a whole run's stages on a hand-moved
// clock, a run that outlives its screen, and the page's verdict card and reconnect.
#include "core/common/signal_wait.h"
#include "features/message/models/network_diagnosis_rules.h"
#include "features/message/pages/network_diagnosis_page.h"
#include "features/message/services/network_diagnosis_service.h"
#include "features/message/widgets/cyber_radar_hud_painter.h"
#include "shared/dialogs/snack_bar.h"
#include "support/fake_service.h"
#include "support/manual_clock.h"
#include "support/wait_for.h"

#include <QFrame>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// How the far end behaves: it replies after a set delay, takes the request and stays silent, or
// has no listener at all.
enum class Server { answers, stalls, refuses };

// One progress call as it came in; the order in a list of these is the order of the calls.
struct Report {
    double fraction;
    QString stage;
};

// The list is taken by value so that it lives in the coroutine's own frame and not in the
// caller's.
QCoro::Task<QList<QHostAddress>> answer(QList<QHostAddress> addresses)
{
    co_return addresses;
}

QCoro::Task<QList<QHostAddress>> failLookup()
{
    // The co_return below is not reached, but it makes this function a coroutine. The exception is
    // therefore kept in the task and comes out where the task is awaited, not at the call.
    throw std::runtime_error("no resolver");
    co_return {};
}

// Stores a task's result once it ends.
template<typename T>
QCoro::Task<> keep(QCoro::Task<T> task, std::optional<T> &into)
{
    // The reference is written when the task ends, so the optional has to outlive the coroutine,
    // even where the returned task object is dropped earlier.
    into = co_await std::move(task);
}

// Holds a reconnect open until the test lets it end.
class Gate final : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// Takes a QPointer, so a gate that is already gone makes the task end at once and no dead object
// is connected to.
QCoro::Task<> waitOn(QPointer<Gate> gate)
{
    if (gate)
        co_await waitForSignal(gate.data(), &Gate::opened);
}

// A port on loopback where nothing listens.
quint16 refusedPort()
{
    // Port 0 lets the system choose a free port. The server is destroyed on return, which closes
    // the port, so a connection to it is refused instead of hanging.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

// Stands at global scope, as the macro requires, and lets QTest carry the enum as a column type.
Q_DECLARE_METATYPE(Server)
Q_DECLARE_METATYPE(DiagnosisStatus)

class TestNetworkDiagnosis final : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    // Built anew by init() for each test, so request counts and routes start empty.
    std::unique_ptr<FakeService> fake;
    // Calls to the resolver and the socket check in the order they happen. The HTTP probe leaves
    // no line here; tests see it through fake->requestCount().
    QStringList log;
    // Read at the moment a probe asks, so a test can change this or socketUp between two runs of
    // the same service.
    bool dnsOk = true;
    bool socketUp = true;
    // The service gets this through a callback, so it has to be set before a run starts, not
    // before makeService(). init() does not reset it: tests that run a diagnosis set it with
    // serve() or clear it.
    QString apiUrl;

    // The callbacks hold this fixture by pointer, so the fixture has to outlive every run started
    // from the service. The probes write to log and read the switches as they are at that moment.
    NetworkDiagnosisService makeService()
    {
        NetworkDiagnosisTimings timings;
        // Just the pauses between stages are changed; the time-outs keep their defaults, which the
        // tests see as 3000 ms for the resolver and 4000 ms for the HTTP probe.
        timings.pause = 0ms;
        return NetworkDiagnosisService({
            [this]() { return apiUrl; },
            [this](QString host, std::chrono::milliseconds timeout) {
                log << QStringLiteral("resolve %1 %2").arg(host).arg(timeout.count());
                // Both branches give the same task type, so a failed lookup reaches the service as
                // an exception on awaiting it.
                return dnsOk ? answer({QHostAddress::LocalHost}) : failLookup();
            },
            [this]() {
                log << QStringLiteral("socket");
                return socketUp;
            },
            timings,
        });
    }
    // Sets apiUrl and, unless the server refuses, the reply to it. In the refusing case no request
    // reaches the fake service, so tests must not wait for its request count to rise.
    void serve(Server server, int status, int delayMs)
    {
        if (server == Server::refuses) {
            apiUrl = QStringLiteral("http://127.0.0.1:%1/").arg(refusedPort());
            return;
        }
        apiUrl = fake->httpUrl().toString() + QStringLiteral("/");
        // The values are captured by copy because the handler runs when a request arrives, long
        // after this method has returned.
        fake->on("GET", QStringLiteral("/"), [server, status, delayMs](const FakeRequest &) {
            return server == Server::stalls ? FakeResponse::stall() : FakeResponse::empty(status).withDelay(delayMs);
        });
    }
    // Pumps the zero-length pauses through the hand-moved clock until done() holds.
    template<typename Done>
    bool pumpUntil(Done done)
    {
        // Moving the clock by 0 ms fires what is already due without adding time, so a latency of
        // 120 ms stays 120 however many turns this takes. The result is false if done() did not
        // come true, so callers wrap it in QVERIFY.
        return testing::turnUntil([&] {
            clock->advance(0ms);
            return done();
        });
    }

private slots:
    void init()
    {
        // The clock is made before the service and cleanup() takes them down in reverse, so the
        // service does not outlast the clock.
        clock = std::make_unique<ManualClock>();
        fake = std::make_unique<FakeService>();
        log.clear();
        dnsOk = true;
        socketUp = true;
    }
    void cleanup()
    {
        fake.reset();
        clock.reset();
    }

    // The rows describe this rule: good needs an HTTP answer within 450 ms and a live socket;
    // offline needs all three probes to fail; every other mix is weak.
    void verdict_data()
    {
        QTest::addColumn<bool>("dns");
        QTest::addColumn<bool>("http");
        QTest::addColumn<bool>("socket");
        QTest::addColumn<int>("latency");
        QTest::addColumn<DiagnosisStatus>("status");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("pill");
        const QString good = QStringLiteral("网络极速畅通");
        const QString weak = QStringLiteral("当前网络信号较弱");
        QTest::newRow("all up, 120 ms") << true << true << true << 120 << DiagnosisStatus::good << good << "120 ms";
        QTest::newRow("450 ms is still good") << true << true << true << 450 << DiagnosisStatus::good << good << "450 ms";
        QTest::newRow("451 ms is weak") << true << true << true << 451 << DiagnosisStatus::weak << weak << "451 ms";
        QTest::newRow("socket down") << true << true << false << 80 << DiagnosisStatus::weak << weak << "80 ms";
        QTest::newRow("5xx with socket up") << true << false << true << 30 << DiagnosisStatus::weak << weak << "30 ms";
        // A failed lookup does not lower the verdict here, since the HTTP answer already shows
        // that the server can be reached.
        QTest::newRow("no DNS, through a proxy") << false << true << true << 200 << DiagnosisStatus::good << good << "200 ms";
        QTest::newRow("DNS only") << true << false << false << 4000 << DiagnosisStatus::weak << weak << "4000 ms";
        QTest::newRow("socket only") << false << false << true << 4000 << DiagnosisStatus::weak << weak << "4000 ms";
        // When offline the pill shows a fixed text in place of the 4000 ms.
        QTest::newRow("nothing") << false << false << false << 4000 << DiagnosisStatus::offline
                                 << QStringLiteral("网络连接彻底断开") << QStringLiteral("超时 ∞");
    }
    void verdict()
    {
        QFETCH(bool, dns);
        QFETCH(bool, http);
        QFETCH(bool, socket);
        QFETCH(int, latency);
        QFETCH(DiagnosisStatus, status);
        QFETCH(QString, headline);
        QFETCH(QString, pill);
        // The three flags are neighbouring bools, so swapping two of them would still compile;
        // their order is dns, http, socket.
        const DiagnosisResult result = diagnosisVerdict({dns, http, socket, latency});
        QCOMPARE(result.status, status);
        QCOMPARE(result.latency, latency);
        const DiagnosisCardTexts texts = diagnosisCardTexts(result);
        QCOMPARE(texts.headline, headline);
        QCOMPARE(texts.pill, pill);
        // The advice depends on the status alone, so it is worked out here and needs no column.
        const QString advice = status == DiagnosisStatus::good  ? QStringLiteral("服务器与 Socket 通道连接优良")
                               : status == DiagnosisStatus::weak ? QStringLiteral("延迟较大，建议切换 Wi-Fi 或 5G 网络")
                                                                 : QStringLiteral("请检查系统网络、蜂窝移动数据或代理 VPN");
        QCOMPARE(texts.advice, advice);
    }

    // The latency is the clock's time from the request to its end, also when it failed.
    void httpProbe_data()
    {
        QTest::addColumn<Server>("server");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("advanceMs");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("latency");
        QTest::newRow("200 after 120 ms") << Server::answers << 200 << 120 << 120 << true << 120;
        QTest::newRow("404 is an answer") << Server::answers << 404 << 30 << 30 << true << 30;
        // The border runs between 499 and 500: a client error still proves that the server was
        // reached and replied, while a server error counts as a failed probe.
        QTest::newRow("499 is an answer") << Server::answers << 499 << 0 << 0 << true << 0;
        QTest::newRow("500 fails") << Server::answers << 500 << 0 << 0 << false << 0;
        QTest::newRow("503 after 50 ms") << Server::answers << 503 << 50 << 50 << false << 50;
        // The clock moves by the whole 4000 ms time-out given to probeHttp() below, and that same
        // time is reported as the latency.
        QTest::newRow("never answers") << Server::stalls << 0 << 0 << 4000 << false << 4000;
        // The clock is not moved in this case, so the failure reports 0 ms and not the time-out.
        QTest::newRow("refused") << Server::refuses << 0 << 0 << 0 << false << 0;
    }
    void httpProbe()
    {
        QFETCH(Server, server);
        QFETCH(int, status);
        QFETCH(int, delayMs);
        QFETCH(int, advanceMs);
        QFETCH(bool, ok);
        QFETCH(int, latency);
        serve(server, status, delayMs);
        std::optional<HttpProbeResult> result;
        auto probe = keep(NetworkDiagnosisService::probeHttp(QUrl(apiUrl), 4000ms), result);
        if (server != Server::refuses) {
            // The request has to be out before the clock moves: the latency counts from its start,
            // so time that passed earlier would be missing from the result.
            QVERIFY(testing::turnUntil([&] { return fake->requestCount() == 1; }));
            clock->advance(std::chrono::milliseconds(advanceMs));
        }
        QVERIFY(testing::turnUntil([&] { return result.has_value(); }));
        QCOMPARE(result->ok, ok);
        QCOMPARE(result->latency, latency);
        if (server != Server::refuses) {
            // A client of its own: none of the API client's headers.
            const FakeRequest request = fake->requests().first();
            QVERIFY(!request.hasHeader("authorization"));
            QVERIFY(!request.hasHeader("token"));
        }
    }

    void dnsProbe_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("ok");
        QTest::newRow("loopback address") << "127.0.0.1" << true;
        // Without a host the probe ends with false; it neither throws nor waits for the time-out.
        QTest::newRow("empty host") << "" << false;
    }
    void dnsProbe()
    {
        QFETCH(QString, host);
        QFETCH(bool, ok);
        std::optional<bool> result;
        // This goes through the real system resolver. The row with an address in digits needs no
        // name server, so the test works without a network.
        auto probe = keep(NetworkDiagnosisService::probeDns(&NetworkDiagnosisService::systemResolve, host, 3000ms), result);
        QVERIFY(testing::turnUntil([&] { return result.has_value(); }));
        QCOMPARE(*result, ok);
    }

    void dnsProbeFailures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("resolver throws") << 0;
        QTest::newRow("no address") << 1;
        // The valid second address does not help: the probe goes by the first one, and a null
        // address there means failure.
        QTest::newRow("null first address") << 2;
    }
    void dnsProbeFailures()
    {
        QFETCH(int, kind);
        // Kind 0 fails by exception, the others by what they return. probeDns() has to turn all of
        // them into false, as an exception getting out would leave result empty and the wait below
        // would fail.
        const HostResolver resolve = [kind](QString, std::chrono::milliseconds) {
            if (kind == 0)
                return failLookup();
            return answer(kind == 1 ? QList<QHostAddress>{} : QList<QHostAddress>{QHostAddress(), QHostAddress::LocalHost});
        };
        std::optional<bool> result;
        auto probe = keep(NetworkDiagnosisService::probeDns(resolve, QStringLiteral("api.example.com"), 3000ms), result);
        QVERIFY(testing::turnUntil([&] { return result.has_value(); }));
        // The star matters: result holds a value by now, and it is that value which must be false.
        QVERIFY(!*result);
    }

    // The stages in order with their texts, the host handed to the resolver with its
    // time-out, and the verdict of what the probes found.
    void run_data()
    {
        QTest::addColumn<bool>("dns");
        QTest::addColumn<Server>("server");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("advanceMs");
        QTest::addColumn<bool>("socket");
        QTest::addColumn<DiagnosisStatus>("verdict");
        QTest::addColumn<int>("latency");
        QTest::newRow("good") << true << Server::answers << 200 << 120 << 120 << true << DiagnosisStatus::good << 120;
        QTest::newRow("503, socket up") << true << Server::answers << 503 << 10 << 10 << true << DiagnosisStatus::weak << 10;
        // A failed lookup does not end the run: the HTTP stage still takes place, and its answer
        // in 200 ms makes the verdict good.
        QTest::newRow("no DNS, answer in 200 ms") << false << Server::answers << 200 << 200 << 200 << true
                                                  << DiagnosisStatus::good << 200;
        QTest::newRow("DNS only") << true << Server::stalls << 0 << 0 << 4000 << false << DiagnosisStatus::weak << 4000;
        // The refusal comes back with the clock standing still, so an offline verdict can carry a
        // latency of 0.
        QTest::newRow("nothing") << false << Server::refuses << 0 << 0 << 0 << false << DiagnosisStatus::offline << 0;
    }
    void run()
    {
        QFETCH(bool, dns);
        QFETCH(Server, server);
        QFETCH(int, status);
        QFETCH(int, delayMs);
        QFETCH(int, advanceMs);
        QFETCH(bool, socket);
        QFETCH(DiagnosisStatus, verdict);
        QFETCH(int, latency);
        dnsOk = dns;
        socketUp = socket;
        serve(server, status, delayMs);
        const NetworkDiagnosisService service = makeService();
        // Stands in for the page: progress is reported as long as this object lives.
        QObject screen;
        QList<Report> reports;
        std::optional<DiagnosisResult> result;
        auto run = keep(service.runDiagnosis(&screen, [&](double f, const QString &s) { reports << Report{f, s}; }), result);
        if (server != Server::refuses) {
            QVERIFY(pumpUntil([&] { return fake->requestCount() == 1; }));
            // While the request is open just the stages at 0.15 and 0.5 have been reported; the
            // socket stage waits for the HTTP probe to end.
            QCOMPARE(reports.size(), 2);
            // The one step that adds time. In the "good" row it moves 120 ms, the delayed reply
            // falls due, and the latency comes out as exactly 120.
            clock->advance(std::chrono::milliseconds(advanceMs));
        }
        QVERIFY(pumpUntil([&] { return result.has_value(); }));
        QCOMPARE(result->status, verdict);
        QCOMPARE(result->latency, latency);
        // The resolver gets the bare host, without scheme, port or path, and is asked once; the
        // socket check comes after it.
        QCOMPARE(log, (QStringList{QStringLiteral("resolve 127.0.0.1 3000"), QStringLiteral("socket")}));
        // Read together with stages: the entry at an index here belongs to the text at the same
        // index there.
        const QList<double> fractions{0.15, 0.5, 0.85, 1.0};
        const QStringList stages{QStringLiteral("正在检测本地网络与域名解析..."), QStringLiteral("正在测试 HTTP API 响应延迟..."),
                                 QStringLiteral("正在校验 Sokit 长连接保活通道..."), QStringLiteral("诊断完成")};
        QCOMPARE(reports.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(reports.at(i).fraction, fractions.at(i));
            QCOMPARE(reports.at(i).stage, stages.at(i));
        }
    }

    // An address without a host fails name resolution without asking the resolver.
    void runWithoutHost()
    {
        apiUrl.clear();
        const NetworkDiagnosisService service = makeService();
        QObject screen;
        std::optional<DiagnosisResult> result;
        // An empty callback is allowed: the run goes through its stages without reporting.
        auto run = keep(service.runDiagnosis(&screen, {}), result);
        QVERIFY(pumpUntil([&] { return result.has_value(); }));
        // Lookup and HTTP both fail on the empty address, but the socket is up, and one working
        // probe is enough for weak instead of offline.
        QCOMPARE(result->status, DiagnosisStatus::weak);
        QCOMPARE(log, QStringList{QStringLiteral("socket")});
    }

    // Once its screen is gone a run still ends, but reports nothing more.
    void runOutlivesItsScreen()
    {
        serve(Server::stalls, 0, 0);
        std::optional<DiagnosisResult> result;
        QList<Report> reports;
        // Held by pointer so that it can be destroyed while the run is still waiting for its
        // reply.
        auto screen = std::make_unique<QObject>();
        {
            // The service and the task go out of scope at the end of this block with the request
            // still open. The run must hold what it needs itself, because it goes on to the socket
            // stage afterwards.
            const NetworkDiagnosisService service = makeService();
            auto run = keep(service.runDiagnosis(screen.get(), [&](double f, const QString &s) { reports << Report{f, s}; }),
                            result);
            QVERIFY(pumpUntil([&] { return fake->requestCount() == 1; }));
        }
        QCOMPARE(reports.size(), 2);
        screen.reset();
        clock->advance(4000ms);
        QVERIFY(pumpUntil([&] { return result.has_value(); }));
        QCOMPARE(reports.size(), 2);
        QCOMPARE(log.last(), QStringLiteral("socket"));
        // Lookup and socket worked while the HTTP probe ran into its time-out, which makes weak;
        // the missing screen does not change the verdict.
        QCOMPARE(result->status, DiagnosisStatus::weak);
    }

    void pageShowsTheRunThenTheVerdict()
    {
        serve(Server::answers, 200, 0);
        const NetworkDiagnosisService service = makeService();
        QWidget window;
        window.resize(400, 760);
        // The window is the parent and deletes the page. The two empty arguments leave out
        // callbacks that this test does not need.
        auto *page = new NetworkDiagnosisPage(service, {}, {}, &window);
        page->resize(window.size());
        window.show();
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Showing the page has started a run by itself. It stays at the first stage because the
        // pause after it, though 0 ms long, ends only when the clock is moved.
        QVERIFY(page->isDiagnosing());
        QCOMPARE(page->percentText(), QStringLiteral("15%"));
        QCOMPARE(page->radar()->centreText(), QStringLiteral("15%"));
        QCOMPARE(page->stageText(), QStringLiteral("正在检测本地网络与域名解析..."));
        QVERIFY(!page->retryButton()->isEnabled());
        QVERIFY(!page->reconnectButton()->isEnabled());
        QVERIFY(page->radar()->isSweeping());
        QVERIFY(!page->resultCard()->isVisible());
        // One run at a time.
        page->startDiagnosis();
        page->reconnectAndRetry();
        // The single line is the lookup of the first run: neither call above started a second one
        // or a reconnect.
        QCOMPARE(log.size(), 1);

        QVERIFY(pumpUntil([&] { return !page->isDiagnosing(); }));
        // One lookup and one socket check make up a whole run, so the refused calls were not
        // queued for later either.
        QCOMPARE(log.size(), 2);
        QVERIFY(page->resultCard()->isVisible());
        QCOMPARE(page->headlineText(), QStringLiteral("网络极速畅通"));
        QCOMPARE(page->pillText(), QStringLiteral("0 ms"));
        QCOMPARE(page->adviceText(), QStringLiteral("服务器与 Socket 通道连接优良"));
        QCOMPARE(page->radar()->centreIcon(), QStringLiteral("shield"));
        QCOMPARE(page->radar()->accent(), QColor(0x00, 0xF5, 0xD4));
        QVERIFY(page->retryButton()->isEnabled());
        QVERIFY(!page->radar()->isSweeping());
        // Sweeping and animating are separate: the sweep ends with the run, while the radar keeps
        // moving around its result icon.
        QVERIFY(page->radar()->isAnimating());
        testing::settleEvents();
        // Writes a picture to the working directory for a look by eye; nothing is compared with
        // it.
        page->grab().save(QStringLiteral("network_diagnosis_good.png"));

        // A hidden page must not keep its animation running, and showing it again has to bring the
        // animation back.
        page->hide();
        QVERIFY(!page->radar()->isAnimating());
        page->show();
        QVERIFY(page->radar()->isAnimating());

        // "重新检测" starts over and now finds the socket down.
        socketUp = false;
        QTest::mouseClick(page->retryButton(), Qt::LeftButton);
        QVERIFY(page->isDiagnosing());
        QVERIFY(page->radar()->isSweeping());
        QVERIFY(pumpUntil([&] { return !page->isDiagnosing(); }));
        // Lookup and HTTP still succeed with 0 ms, so the lost socket alone brings the verdict
        // down to weak.
        QCOMPARE(page->headlineText(), QStringLiteral("当前网络信号较弱"));
        QCOMPARE(page->radar()->centreIcon(), QStringLiteral("signal_cellular_connected_no_internet_4_bar"));
        QCOMPARE(page->radar()->accent(), QColor(0xFF, 0xB7, 0x03));
    }

    // "一键重连": the snack bar, then the forced reconnect to its end, and only then the run.
    void reconnectComesBeforeTheRun()
    {
        serve(Server::answers, 200, 0);
        const NetworkDiagnosisService service = makeService();
        // Declared before the window, so it is destroyed after the page whose reconnect waits on
        // it.
        Gate gate;
        QWidget window;
        window.resize(400, 760);
        auto *page = new NetworkDiagnosisPage(
            service,
            [&]() {
                // Logged at the call itself, while the returned task stays open until the gate's
                // signal.
                log << QStringLiteral("connect");
                return waitOn(&gate);
            },
            {}, &window);
        page->resize(window.size());
        window.show();
        // The run that starts with the page has to finish first, as a reconnect during a run is
        // ignored. Clearing the log then leaves only what the click causes.
        QVERIFY(pumpUntil([&] { return !page->isDiagnosing(); }));
        log.clear();

        QTest::mouseClick(page->reconnectButton(), Qt::LeftButton);
        QCOMPARE(SnackBar::currentText(page), QStringLiteral("正在发起到服务器的 Socket 强制重连..."));
        QCOMPARE(log, QStringList{QStringLiteral("connect")});
        QVERIFY(page->isReconnecting());
        QVERIFY(!page->reconnectButton()->isEnabled());
        QVERIFY(!page->retryButton()->isEnabled());
        // Gives a run that starts too early the chance to show itself: the log must still hold
        // nothing but "connect".
        testing::settleEvents();
        QCOMPARE(log, QStringList{QStringLiteral("connect")});

        emit gate.opened();
        // Waits for the second line, so that reading index 1 below is within the list.
        QVERIFY(pumpUntil([&] { return log.size() >= 2; }));
        QCOMPARE(log.at(1), QStringLiteral("resolve 127.0.0.1 3000"));
        QVERIFY(pumpUntil([&] { return !page->isDiagnosing(); }));
        QCOMPARE(log.last(), QStringLiteral("socket"));
        QVERIFY(page->result().has_value());

        // Up to here the clock has moved by 0 ms at a time, so the snack bar has used up none of
        // its time and needs the full kSnackMs to go.
        clock->advance(std::chrono::milliseconds(NetworkDiagnosisPage::kSnackMs));
        QVERIFY(SnackBar::currentText(page).isEmpty());
    }

    // Leaving mid-run: the run ends in the background and nothing touches the page.
    void closingMidRunUpdatesNothing()
    {
        serve(Server::stalls, 0, 0);
        const NetworkDiagnosisService service = makeService();
        auto window = std::make_unique<QWidget>();
        auto *page = new NetworkDiagnosisPage(service, {}, {}, window.get());
        window->show();
        QVERIFY(pumpUntil([&] { return fake->requestCount() == 1; }));
        // Half way is the HTTP stage, so the page is about to be deleted in the middle of an open
        // probe.
        QCOMPARE(page->progress(), 0.5);
        // Deletes the page along with its window, which leaves page dangling; it must not be used
        // from here on.
        window.reset();
        clock->advance(4000ms);
        // The socket line can appear only after the HTTP stage has timed out, so it proves that
        // the run went on without the page. log already holds the lookup, so last() has something
        // to read.
        QVERIFY(pumpUntil([&] { return log.last() == QStringLiteral("socket"); }));
        // Lets late events run while the test is still active, so that an update to the deleted
        // page would surface here.
        testing::settleEvents();
    }
};

// The pages are widgets, so this needs the main function that creates a full application object.
QTEST_MAIN(TestNetworkDiagnosis)
#include "test_network_diagnosis.moc"
