#pragma once

#include "features/message/models/network_diagnosis_rules.h"
#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CyberRadarHUDPainter;
class NetworkDiagnosisService;
class PageRegistry;
class QFrame;
class QLabel;
class QPushButton;

// Runs the network diagnosis when it opens and on request, animating while the probes run,
// then shows the verdict. "一键重连" forces the real-time link open again before the run.
class NetworkDiagnosisPage final : public QWidget {
    Q_OBJECT
public:
    // Awaited before a reconnecting run; started, not finished, when it returns.
    using Reconnect = std::function<QCoro::Task<>()>;

    static constexpr int kSnackMs = 2000;

    // The program's: the shared service and the shared WebSocket manager.
    explicit NetworkDiagnosisPage(PageNavigation navigation = {}, QWidget *parent = nullptr);
    NetworkDiagnosisPage(const NetworkDiagnosisService &service, Reconnect reconnect, PageNavigation navigation = {},
                         QWidget *parent = nullptr);
    ~NetworkDiagnosisPage() override;

    [[nodiscard]] bool isDiagnosing() const { return _diagnosing; }
    [[nodiscard]] bool isReconnecting() const { return _reconnecting; }
    [[nodiscard]] double progress() const { return _progress; }
    [[nodiscard]] const QString &stageText() const { return _stageText; }
    [[nodiscard]] const std::optional<DiagnosisResult> &result() const { return _result; }
    // The centre of the disk while a run is in progress: the whole percentage.
    [[nodiscard]] QString percentText() const;

    [[nodiscard]] QPushButton *retryButton() const { return _retry; }
    [[nodiscard]] QPushButton *reconnectButton() const { return _reconnect; }
    [[nodiscard]] CyberRadarHUDPainter *radar() const { return _radar; }
    [[nodiscard]] QFrame *resultCard() const { return _card; }
    [[nodiscard]] QString headlineText() const;
    [[nodiscard]] QString pillText() const;
    [[nodiscard]] QString adviceText() const;

    // "重新检测": a new run unless one is in progress.
    void startDiagnosis();
    // "一键重连".
    void reconnectAndRetry();

signals:
    void progressChanged();
    void diagnosisFinished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _build(PageNavigation navigation);
    QCoro::Task<> _startDiagnosis();
    QCoro::Task<> _reconnectAndRetry();
    void _onProgress(double fraction, const QString &stage);
    void _refresh();

    const NetworkDiagnosisService &_service;
    Reconnect _reconnectLink;

    bool _diagnosing = false;
    bool _reconnecting = false;
    double _progress = 0.0;
    QString _stageText;
    std::optional<DiagnosisResult> _result;

    CyberRadarHUDPainter *_radar = nullptr;
    QWidget *_scanning = nullptr;
    QLabel *_stage = nullptr;
    QFrame *_card = nullptr;
    QLabel *_headline = nullptr;
    QLabel *_pill = nullptr;
    QLabel *_advice = nullptr;
    QPushButton *_retry = nullptr;
    QPushButton *_reconnect = nullptr;
};

void registerNetworkDiagnosisRoute(PageRegistry &registry);
