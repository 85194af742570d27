#pragma once

#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;

// Where the signed-in user approves or declines a sign-in on another client.
class QrLoginConfirmPage final : public QWidget {
    Q_OBJECT
public:
    QrLoginConfirmPage(QString qrCode, std::optional<QString> error, PageNavigation navigation,
                       QWidget *parent = nullptr);

    [[nodiscard]] bool isFailureMode() const { return _error.has_value(); }
    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] QPushButton *firstButton() const { return _first; }
    [[nodiscard]] QPushButton *secondButton() const { return _second; }

    QCoro::Task<> handleConfirm();
    QCoro::Task<> handleCancel();

signals:
    void finishedCall();

private:
    QString _qrCode;
    std::optional<QString> _error;
    PageNavigation _nav;
    bool _busy = false;
    QPushButton *_first = nullptr;
    QPushButton *_second = nullptr;
};
