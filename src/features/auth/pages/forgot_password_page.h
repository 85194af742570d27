#pragma once

#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QToolButton;
class SmsCodeController;

namespace signin {
class EyeButton;
}

// Sets a new password for the account of a phone once the SMS code proves it.
class ForgotPasswordPage final : public QWidget {
    Q_OBJECT
public:
    // mode is the route's "mode": with "add" the page returns to the add-account sign-in.
    explicit ForgotPasswordPage(PageNavigation navigation, std::optional<QString> mode = std::nullopt,
                                QWidget *parent = nullptr);
    ~ForgotPasswordPage() override;

    [[nodiscard]] SmsCodeController &smsController() const { return *_sms; }
    [[nodiscard]] QLineEdit *phoneField() const { return _phone; }
    [[nodiscard]] QLineEdit *codeField() const { return _code; }
    [[nodiscard]] QLineEdit *passwordField() const { return _password; }
    [[nodiscard]] QLineEdit *confirmField() const { return _confirm; }
    [[nodiscard]] QToolButton *codeButton() const { return _codeButton; }
    [[nodiscard]] QPushButton *submitButton() const { return _submit; }
    [[nodiscard]] bool busy() const { return _busy; }

    void toggleNewPasswordHidden();
    void toggleConfirmHidden();
    void _handleResetPassword();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _doReset(QString phone, QString code, QString password);
    void _redraw();

    PageNavigation _nav;
    std::optional<QString> _mode;
    SmsCodeController *_sms;
    QLineEdit *_phone = nullptr;
    QLineEdit *_code = nullptr;
    QLineEdit *_password = nullptr;
    QLineEdit *_confirm = nullptr;
    QToolButton *_codeButton = nullptr;
    signin::EyeButton *_eye = nullptr;
    signin::EyeButton *_confirmEye = nullptr;
    QToolButton *_back = nullptr;
    QPushButton *_submit = nullptr;
    bool _passwordHidden = true;
    bool _confirmHidden = true;
    bool _busy = false;
};
