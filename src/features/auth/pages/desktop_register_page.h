#pragma once

#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

class ProviderContainer;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class SmsCodeController;

namespace signin {
class EyeButton;
}

// The registration card of desktop windows; built anew each time the route
// reaches desktop width, so its values and countdown are its own.
class DesktopRegisterPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 480;
    static constexpr int kCardHeight = 620;

    DesktopRegisterPage(ProviderContainer &ref, PageNavigation navigation, QWidget *parent = nullptr);
    ~DesktopRegisterPage() override;

    [[nodiscard]] SmsCodeController &smsController() const { return *_sms; }
    [[nodiscard]] QLineEdit *phoneField() const { return _phone; }
    [[nodiscard]] QLineEdit *codeField() const { return _code; }
    [[nodiscard]] QLineEdit *passwordField() const { return _password; }
    [[nodiscard]] QLineEdit *inviteField() const { return _invite; }
    [[nodiscard]] QToolButton *codeButton() const { return _codeButton; }
    [[nodiscard]] QPushButton *registerButton() const { return _registerButton; }
    [[nodiscard]] bool passwordHidden() const { return _passwordHidden; }

    void togglePasswordHidden();
    void setAgreementTicked(bool ticked);
    void _handleRegister();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _doRegister(QString phone, QString code, QString password, QString invite);
    void _redraw();

    ProviderContainer &_ref;
    PageNavigation _nav;
    SmsCodeController *_sms;
    QWidget *_card = nullptr;
    QLineEdit *_phone = nullptr;
    QLineEdit *_code = nullptr;
    QLineEdit *_password = nullptr;
    QLineEdit *_invite = nullptr;
    QToolButton *_codeButton = nullptr;
    signin::EyeButton *_eye = nullptr;
    QCheckBox *_agreementBox = nullptr;
    QPushButton *_registerButton = nullptr;
    bool _passwordHidden = true;
    bool _agreed = false;
    bool _busy = false;
};
