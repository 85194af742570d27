#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

class OverlayEntry;
class QPushButton;

namespace signin {
class GradientButton;
}

// Offers, right after a sign-in, to put this device on the account's trusted list.
class DeviceTrustDialog final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;

    // True when the device was trusted, false when declined; false as well
    // when there is no window to show it in.
    static QCoro::Task<bool> show(QWidget *context, QString deviceBrand, QString deviceCode);
    // Opens it and returns its entry at once; show() awaits it.
    static OverlayEntry *open(QWidget *context, QString deviceBrand, QString deviceCode);

    DeviceTrustDialog(QString deviceBrand, QString deviceCode, QWidget *parent = nullptr);

    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] QPushButton *declineButton() const { return _decline; }
    [[nodiscard]] QPushButton *trustButton() const;

    void _handleTrust();

private:
    QCoro::Task<> _doTrust();
    void _redraw();
    void _close(bool result);

    const QString _deviceBrand;
    const QString _deviceCode;
    bool _busy = false;
    QPushButton *_decline = nullptr;
    signin::GradientButton *_trust = nullptr;
};
