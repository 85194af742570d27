#pragma once

#include "features/message/models/network_diagnosis_rules.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

// Looks a host name up, giving up after the time-out; an empty list or a throw fails the probe.
using HostResolver = std::function<QCoro::Task<QList<QHostAddress>>(QString host, std::chrono::milliseconds timeout)>;
// A fraction of the run (0..1) and the stage's text.
using DiagnosisProgress = std::function<void(double fraction, const QString &stage)>;

struct NetworkDiagnosisTimings {
    std::chrono::milliseconds dnsTimeout{3000};
    // Both the transfer's stall time-out and the limit of the whole request.
    std::chrono::milliseconds httpTimeout{4000};
    std::chrono::milliseconds pause{400};
};

struct HttpProbeResult {
    bool ok = false;
    int latency = 0;
};

// The three probes of the network diagnosis: name resolution of the API host, a timed
// request to the API base URL, the real-time link's signed-in flag. Times are the Clock's.
class NetworkDiagnosisService final {
public:
    struct Dependencies {
        std::function<QString()> apiUrl;
        HostResolver resolve;
        std::function<bool()> isSocketConnected;
        NetworkDiagnosisTimings timings;
    };

    // The program's: AppEnv's API URL, the system resolver, the shared WebSocket manager.
    NetworkDiagnosisService();
    explicit NetworkDiagnosisService(Dependencies dependencies);

    [[nodiscard]] static NetworkDiagnosisService &instance();

    // Never throws. Progress goes to `report` only while `context` lives, so a run that
    // outlives its screen finishes unseen. The service may go before the run ends.
    [[nodiscard]] QCoro::Task<DiagnosisResult> runDiagnosis(QObject *context, DiagnosisProgress report) const;

    [[nodiscard]] static QCoro::Task<bool> probeDns(HostResolver resolve, QString host, std::chrono::milliseconds timeout);
    // A fresh client of its own, without the API client's interceptors or headers.
    [[nodiscard]] static QCoro::Task<HttpProbeResult> probeHttp(QUrl url, std::chrono::milliseconds timeout);
    [[nodiscard]] static QCoro::Task<QList<QHostAddress>> systemResolve(QString host, std::chrono::milliseconds timeout);

private:
    static QCoro::Task<DiagnosisResult> _run(Dependencies dependencies, QPointer<QObject> context,
                                             DiagnosisProgress report);

    Dependencies _dependencies;
};
