#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class OverlayEntry;
class QLabel;
class QPushButton;
class QToolButton;

namespace signin {
class GradientButton;
}

// On a device already signed in: approves or rejects a sign-in elsewhere
// that waits in the risk check.
class OldDeviceConfirmDialog final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;

    // True when confirmed, false when rejected (or closed after a refused answer).
    // A second call for a risk session whose dialog is open brings that one forward
    // and completes with its answer.
    static QCoro::Task<bool> show(QWidget *context, QString riskSessionId, std::optional<QString> deviceBrand,
                                  std::optional<QString> loginIp, std::optional<QString> requestTime);
    static OverlayEntry *open(QWidget *context, const QString &riskSessionId,
                              const std::optional<QString> &deviceBrand, const std::optional<QString> &loginIp,
                              const std::optional<QString> &requestTime);

    OldDeviceConfirmDialog(QString riskSessionId, std::optional<QString> deviceBrand,
                           std::optional<QString> loginIp, std::optional<QString> requestTime,
                           QWidget *parent = nullptr);

    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] QString riskSessionId() const { return _riskSessionId; }
    // The information lines, in order.
    [[nodiscard]] QStringList infoLines() const { return _infoLines; }
    [[nodiscard]] QPushButton *rejectButton() const { return _reject; }
    [[nodiscard]] QPushButton *confirmButton() const;
    // Offered once the service refused an answer, so the dialog can always be left.
    [[nodiscard]] QToolButton *closeButton() const { return _closeButton; }

    void _handleAction(bool approve);

private:
    QCoro::Task<> _doAction(bool approve);
    void _redraw();
    void _close(bool result);

    const QString _riskSessionId;
    QStringList _infoLines;
    bool _busy = false;
    bool _refused = false;
    QPushButton *_reject = nullptr;
    signin::GradientButton *_confirm = nullptr;
    QToolButton *_closeButton = nullptr;
};

// Fills the seams of the account dialogs: the session core's two device dialogs
// and the image captcha in front of every SMS code. Called once at start-up.
void installAccountDialogs();
