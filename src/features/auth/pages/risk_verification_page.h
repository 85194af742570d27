#pragma once

#include "core/common/clock.h"
#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class ProviderContainer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace signin {
class GradientButton;
}

// The second step of a sign-in the service found suspicious: an SMS code to
// the account's phone or approval from a trusted device, then the same sign-in
// again with the risk session. The password it is handed stays in memory.
class RiskVerificationPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSmsSeconds = 60;
    static constexpr int kMaxWidth = 440;

    struct OldDevice {
        QString deviceBrand;
        QString lastLoginIp;
        QString lastLoginTime;
    };

    // args are the route's: "riskData", "userName", "password", "deviceCode", "deviceBrand".
    RiskVerificationPage(ProviderContainer &ref, const QVariantMap &args, PageNavigation navigation,
                         QWidget *parent = nullptr);
    ~RiskVerificationPage() override;

    [[nodiscard]] QString riskSessionId() const { return _riskSessionId; }
    [[nodiscard]] QStringList verifyMethods() const { return _verifyMethods; }
    [[nodiscard]] const std::optional<QList<OldDevice>> &oldDevices() const { return _oldDevices; }
    [[nodiscard]] int method() const { return _method; }
    [[nodiscard]] bool methodSwitchShown() const;
    [[nodiscard]] bool counting() const { return _counting; }
    [[nodiscard]] int secondsLeft() const { return _secondsLeft; }
    [[nodiscard]] bool waiting() const { return _waiting; }
    [[nodiscard]] bool submitting() const { return _submitting; }
    [[nodiscard]] QString statusMessage() const { return _statusMessage; }
    [[nodiscard]] bool trustThisDevice() const { return _trust; }
    [[nodiscard]] bool polling() const { return bool(_pollTimer); }

    [[nodiscard]] QLineEdit *codeField() const { return _code; }
    [[nodiscard]] QToolButton *smsButton() const { return _smsButton; }
    [[nodiscard]] QPushButton *submitButton() const;
    [[nodiscard]] QPushButton *requestButton() const;
    // The label the waiting box shows (empty while it is hidden).
    [[nodiscard]] QString waitingBoxText() const;
    // Each device row's two lines as shown ("" for a missing second line).
    [[nodiscard]] QList<QStringList> deviceRowTexts() const;

    // "最近活跃: " and the IP and the day of the last sign-in; empty when both are empty.
    [[nodiscard]] static QString activityLine(const QString &ip, const QString &time);

    void selectMethod(int method);
    void setTrustThisDevice(bool trust);
    void _sendRiskSmsCode();
    void _submitSmsVerification();
    void _startOldDeviceVerify();
    void _stopOldDevicePolling();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _doSendSms();
    QCoro::Task<> _doSubmitSms(QString code);
    QCoro::Task<> _doStartOldDevice();
    QCoro::Task<> _pollOnce(quint64 generation);
    QCoro::Task<> _reLoginWithOldDevice();
    // The second sign-in's end, shared by both methods: true when a session started.
    QCoro::Task<bool> _finishSignIn(std::optional<QJsonObject> result, QString successText);
    void _onSmsTick();
    void _onPollTick();
    void _redraw();
    QWidget *_buildSmsContent();
    QWidget *_buildOldDeviceContent();
    QWidget *_buildTrustCheckbox();

    ProviderContainer &_ref;
    PageNavigation _nav;
    QString _userName;
    QString _password;
    QString _deviceCode;
    QString _deviceBrand;

    QString _riskSessionId;
    QStringList _verifyMethods;
    std::optional<QList<OldDevice>> _oldDevices;
    std::optional<QString> _maskedPhone;

    int _method = 0;
    bool _counting = false;
    int _secondsLeft = kSmsSeconds;
    std::unique_ptr<ClockTimer> _smsTimer;
    bool _waiting = false;
    QString _statusMessage;
    std::unique_ptr<ClockTimer> _pollTimer;
    // Bumped whenever polling stops or restarts, so a late status answer is dropped.
    quint64 _pollGeneration = 0;
    bool _signInStarted = false;
    bool _submitting = false;
    bool _trust = true;

    QWidget *_switch = nullptr;
    QPushButton *_smsSegment = nullptr;
    QPushButton *_oldSegment = nullptr;
    QWidget *_smsContent = nullptr;
    QWidget *_oldContent = nullptr;
    QLineEdit *_code = nullptr;
    QToolButton *_smsButton = nullptr;
    signin::GradientButton *_submit = nullptr;
    signin::GradientButton *_request = nullptr;
    QWidget *_waitingBox = nullptr;
    QLabel *_waitingLabel = nullptr;
    QList<QCheckBox *> _trustBoxes;
    QList<QStringList> _deviceRows;
};
