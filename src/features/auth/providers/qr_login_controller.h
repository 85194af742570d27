#pragma once

#include "core/common/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class ProviderContainer;

// QR-code sign-in of the desktop card: a one-time code valid 300 s, a 1 s
// countdown, a 2 s status poll, and the exchange of a confirmed code for a
// session. The card owns it and draws from its state on `changed`.
class QrLoginController final : public QObject {
    Q_OBJECT
public:
    static constexpr int kCodeLifeSeconds = 300;
    static constexpr std::chrono::milliseconds kCountdownInterval{1000};
    static constexpr std::chrono::milliseconds kPollInterval{2000};

    static constexpr const char *kWaiting = "WAITING";
    static constexpr const char *kScanned = "SCANNED";
    static constexpr const char *kConfirmed = "CONFIRMED";
    static constexpr const char *kExpired = "EXPIRED";

    // The context is the card: sign-in hand-over and navigation happen only while it exists.
    QrLoginController(QWidget *context, ProviderContainer &ref);
    ~QrLoginController() override;

    [[nodiscard]] const std::optional<QString> &qrCode() const { return _qrCode; }
    [[nodiscard]] const std::optional<QString> &pollToken() const { return _pollToken; }
    // The decoded picture; empty when the service sent none.
    [[nodiscard]] const std::optional<QByteArray> &qrImage() const { return _qrImage; }
    [[nodiscard]] int secondsLeft() const { return _secondsLeft; }
    [[nodiscard]] const QString &status() const { return _status; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool timersRunning() const { return _countdownTimer || _pollTimer; }
    // The countdown text shows only then; otherwise the refresh link.
    [[nodiscard]] bool showsCountdown() const { return _status == QLatin1String(kWaiting) && !_loading; }

    // Asks for a new code: at start, on entering QR mode, the refresh link and a tap on the expired box.
    void _fetchQrCode();
    // The card left QR mode: timers stop and replies still on their way are dropped.
    void leaveQrMode();

signals:
    void changed();
    // handleLoginResult started the session; "登录成功！" is shown and "/" opened.
    void signedIn();

private:
    QCoro::Task<> _generate(quint64 epoch);
    void _startQrTimers();
    void _stopQrTimers();
    void _onCountdownTick();
    void _onPollTick();
    QCoro::Task<> _poll(quint64 generation, QString qrCode, QString pollToken);
    QCoro::Task<> _exchange(QString qrCode, QString pollToken, QString authCode);

    QPointer<QWidget> _context;
    ProviderContainer &_ref;

    std::optional<QString> _qrCode;
    std::optional<QString> _pollToken;
    std::optional<QByteArray> _qrImage;
    int _secondsLeft = 0;
    QString _status = QString::fromLatin1(kWaiting);
    bool _loading = false;
    std::unique_ptr<ClockTimer> _countdownTimer;
    std::unique_ptr<ClockTimer> _pollTimer;

    // Bumped whenever the timers stop or start: a status reply of an older
    // generation belongs to a replaced or stopped code and is dropped.
    quint64 _generation = 0;
    // The generation whose status request is still out; its ticks are skipped.
    std::optional<quint64> _pollInFlight;
    // Bumped on leaving QR mode, so a code still being generated is not shown then.
    quint64 _epoch = 0;
    // The code whose confirmation was already exchanged.
    std::optional<QString> _exchangedCode;
};
