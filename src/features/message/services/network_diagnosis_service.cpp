/*
 * Runs three probes one after another, name lookup, HTTP request and real-time link, and turns
 * their results into one verdict. A failed probe does not end the run: its result stays false and
 * the next stage starts. The probes are static coroutines that work only on their arguments, while
 * the service object holds just the injected functions and timings. Waits and latency go through
 * the Clock, so whatever drives that clock also drives the run.
 */
#include "features/message/services/network_diagnosis_service.h"

#include "core/common/app_env.h"
#include "core/common/clock.h"
#include "core/common/signal_wait.h"
#include "core/network/http_client_factory.h"
#include "core/network/web_socket_manager.h"

#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace {

// One lookup; destroying it before the answer abandons the lookup.
class HostLookup final : public QObject {
    Q_OBJECT
public:
    explicit HostLookup(const QString &host)
    {
        // The lookup is bound to this object, so no answer is delivered once it has been
        // destroyed.
        _id = QHostInfo::lookupHost(host, this, [this](const QHostInfo &info) {
            _done = true;
            // A failed lookup also counts as done, with an empty list, so the waiter wakes at once
            // instead of sitting out the time-out.
            _addresses = info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{};
            emit finished();
        });
    }
    ~HostLookup() override
    {
        if (!_done)
            QHostInfo::abortHostLookup(_id);
    }

    [[nodiscard]] bool isDone() const { return _done; }
    [[nodiscard]] const QList<QHostAddress> &addresses() const { return _addresses; }

signals:
    void finished();

private:
    int _id = -1;
    bool _done = false;
    QList<QHostAddress> _addresses;
};

// The context is checked at each call because it may vanish during any wait between two stages.
void report(const QPointer<QObject> &context, const DiagnosisProgress &progress, double fraction, const QString &stage)
{
    if (context && progress)
        progress(fraction, stage);
}

} // namespace

// The link state is wrapped in a function so that it is read when its stage comes, not when the
// service is built.
NetworkDiagnosisService::NetworkDiagnosisService()
    : NetworkDiagnosisService(Dependencies{&AppEnv::apiUrl, &NetworkDiagnosisService::systemResolve,
                                           []() { return WebSocketManager::instance().isConnected(); },
                                           NetworkDiagnosisTimings{}})
{
}

NetworkDiagnosisService::NetworkDiagnosisService(Dependencies dependencies)
    : _dependencies(std::move(dependencies))
{
}

NetworkDiagnosisService &NetworkDiagnosisService::instance()
{
    static NetworkDiagnosisService service;
    return service;
}

QCoro::Task<DiagnosisResult> NetworkDiagnosisService::runDiagnosis(QObject *context, DiagnosisProgress report) const
{
    // The run keeps its own copy, so it never reads the service after the first wait.
    return _run(_dependencies, QPointer<QObject>(context), std::move(report));
}

QCoro::Task<DiagnosisResult> NetworkDiagnosisService::_run(Dependencies deps, QPointer<QObject> context,
                                                           DiagnosisProgress progress)
{
    DiagnosisProbes probes;

    report(context, progress, 0.15, QStringLiteral("正在检测本地网络与域名解析..."));
    const QString apiUrl = deps.apiUrl ? deps.apiUrl() : QString();
    // An address text without a scheme parses to an empty host, which probeDns() fails without a
    // lookup.
    const QString host = QUrl(apiUrl).host();
    probes.dnsOk = co_await probeDns(deps.resolve, host, deps.timings.dnsTimeout);

    co_await Clock::current().sleep(deps.timings.pause);
    report(context, progress, 0.5, QStringLiteral("正在测试 HTTP API 响应延迟..."));
    const HttpProbeResult http = co_await probeHttp(QUrl(apiUrl), deps.timings.httpTimeout);
    probes.httpOk = http.ok;
    probes.latency = http.latency;

    co_await Clock::current().sleep(deps.timings.pause);
    report(context, progress, 0.85, QStringLiteral("正在校验 Sokit 长连接保活通道..."));
    // A missing function counts as not connected.
    probes.socketOk = deps.isSocketConnected && deps.isSocketConnected();

    report(context, progress, 1.0, QStringLiteral("诊断完成"));
    co_return diagnosisVerdict(probes);
}

QCoro::Task<bool> NetworkDiagnosisService::probeDns(HostResolver resolve, QString host,
                                                    std::chrono::milliseconds timeout)
{
    if (host.isEmpty() || !resolve)
        co_return false;
    QList<QHostAddress> addresses;
    // The call stands inside the try as well, since a resolver may throw before it has returned
    // its task.
    try {
        auto lookup = resolve(host, timeout);
        addresses = co_await std::move(lookup);
    } catch (...) {
        co_return false;
    }
    // Only the first address is judged; a null one fails the probe even if others follow.
    co_return !addresses.isEmpty() && !addresses.first().isNull();
}

QCoro::Task<HttpProbeResult> NetworkDiagnosisService::probeHttp(QUrl url, std::chrono::milliseconds timeout)
{
    const std::chrono::milliseconds started = Clock::current().elapsed();
    HttpProbeResult result;
    // Other schemes end here with ok still false, and no client is created.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        result.latency = int((Clock::current().elapsed() - started).count());
        co_return result;
    }

    // The client owns the reply, so leaving the function frees both.
    std::unique_ptr<QNetworkAccessManager> client(HttpClientFactory::create(nullptr));
    QNetworkRequest request(url);
    // No progress for this long fails the transfer (connecting included); the abort below caps the whole.
    request.setTransferTimeout(int(timeout.count()));
    QNetworkReply *reply = client->get(request);
    // Only the status matters; the body is never kept.
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply]() { reply->readAll(); });
    // Aborting makes the reply emit finished, which ends the wait below. Declared after the
    // client, the timer is destroyed before the reply it points to.
    const std::unique_ptr<ClockTimer> limit = Clock::current().singleShot(timeout, [reply]() { reply->abort(); });

    // A reply that has already finished will not signal again, so waiting for it would never end.
    if (!reply->isFinished())
        co_await waitForSignal(reply, &QNetworkReply::finished);
    result.latency = int((Clock::current().elapsed() - started).count());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Any answer below 500 shows that the service is reachable: 401 and 404 pass, 503 fails.
    // Without a status, as after an abort before the headers, the attribute is invalid and the
    // probe fails.
    result.ok = status.isValid() && status.toInt() > 0 && status.toInt() < 500;
    co_return result;
}

QCoro::Task<QList<QHostAddress>> NetworkDiagnosisService::systemResolve(QString host, std::chrono::milliseconds timeout)
{
    auto lookup = std::make_unique<HostLookup>(host);
    // A numeric address is answered before anything waits for it.
    if (!lookup->isDone())
        co_await waitForSignal(lookup.get(), &HostLookup::finished, timeout);
    // After a time-out the list is empty, and destroying the lookup on return aborts it.
    co_return lookup->isDone() ? lookup->addresses() : QList<QHostAddress>{};
}

#include "network_diagnosis_service.moc"
