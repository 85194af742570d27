#pragma once

#include "features/auth/pages/desktop_login_page.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class ProviderContainer;
class SmsCodeController;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QStackedWidget;
class QToolButton;

// The page of "/login": its own narrow layout (password or SMS code), or the
// desktop card whenever the window is at least 720 wide. Its own fields live
// as long as the route; the card is made anew on every widening.
class LoginPage final : public QWidget {
    Q_OBJECT
public:
    LoginPage(ProviderContainer &ref, std::optional<QString> mode, PageNavigation navigation,
              QWidget *parent = nullptr);
    ~LoginPage() override;

    [[nodiscard]] bool isAddMode() const;
    [[nodiscard]] bool isSmsMode() const { return _smsMode; }
    // Null while the narrow layout shows.
    [[nodiscard]] DesktopLoginPage *desktopCard() const { return _desktop; }
    [[nodiscard]] SmsCodeController &smsCode() const { return *_sms; }
    [[nodiscard]] QLineEdit *accountField() const { return _account; }
    [[nodiscard]] QLineEdit *phoneField() const { return _phone; }
    [[nodiscard]] QLineEdit *passwordField() const { return _password; }
    [[nodiscard]] QLineEdit *codeField() const { return _code; }
    [[nodiscard]] QString smsButtonText() const;
    [[nodiscard]] bool passwordHidden() const { return _passwordHidden; }

    void setSmsMode(bool sms);
    void togglePasswordHidden();
    void toggleAgreement();
    void _sendVerificationCode();
    void _handleLogin();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _loadSavedCredentials();
    QCoro::Task<> _doLogin(bool sms, QString userName, QString secret);
    QWidget *_buildNarrow();
    void _updateLayout();
    void _redraw();

    ProviderContainer &_ref;
    std::optional<QString> _mode;
    PageNavigation _nav;
    SmsCodeController *_sms;

    bool _smsMode = false;
    bool _passwordHidden = true;
    bool _agreed = false;
    bool _passwordFromStorage = false;
    bool _loginRunning = false;

    QStackedLayout *_stack = nullptr;
    QWidget *_narrow = nullptr;
    QPointer<DesktopLoginPage> _desktop;
    QToolButton *_smsTab = nullptr;
    QToolButton *_passwordTab = nullptr;
    QStackedWidget *_fields = nullptr;
    QLineEdit *_account = nullptr;
    QLineEdit *_phone = nullptr;
    QLineEdit *_password = nullptr;
    QLineEdit *_code = nullptr;
    signin::EyeButton *_eye = nullptr;
    QToolButton *_smsButton = nullptr;
    QToolButton *_agreementTick = nullptr;
};
