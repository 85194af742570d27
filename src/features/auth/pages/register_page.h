#pragma once

#include "features/auth/pages/desktop_register_page.h"
#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class OverlayEntry;
class ProviderContainer;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SmsCodeController;

// Registration for narrow windows. At desktop width it shows the desktop card
// in place of its own layout; its own values and countdown survive the swap.
class RegisterPage final : public QWidget {
    Q_OBJECT
public:
    RegisterPage(ProviderContainer &ref, PageNavigation navigation, QWidget *parent = nullptr);
    ~RegisterPage() override;

    // The shown card at desktop width, else null.
    [[nodiscard]] DesktopRegisterPage *desktopCard() const { return _desktop; }
    [[nodiscard]] SmsCodeController &smsController() const { return *_sms; }
    [[nodiscard]] QLineEdit *phoneField() const { return _phone; }
    [[nodiscard]] QLineEdit *codeField() const { return _code; }
    [[nodiscard]] QLineEdit *passwordField() const { return _password; }
    [[nodiscard]] QLineEdit *inviteField() const { return _invite; }
    [[nodiscard]] QToolButton *codeButton() const { return _codeButton; }
    [[nodiscard]] QPushButton *registerButton() const { return _registerButton; }
    [[nodiscard]] bool passwordHidden() const { return _passwordHidden; }
    [[nodiscard]] bool agreementTicked() const { return _agreed; }

    void togglePasswordHidden();
    void setAgreementTicked(bool ticked);
    void openLogin();
    void _handleRegister();

    // Both layouts finish alike: a reply without a usable token pair is followed
    // by a sign-in with the phone and password; true only when a session started.
    // Without one the user is told and sent to "/login".
    static QCoro::Task<bool> completeRegistration(QWidget *context, ProviderContainer &ref,
                                                  std::optional<QJsonObject> reply, QString phone,
                                                  QString password, PageNavigation navigation);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _doRegister(QString phone, QString code, QString password, QString invite);
    void _applyLayout();
    void _redraw();
    void _hideOverlay();

    ProviderContainer &_ref;
    PageNavigation _nav;
    SmsCodeController *_sms;
    QStackedWidget *_stack = nullptr;
    QWidget *_narrow = nullptr;
    QPointer<DesktopRegisterPage> _desktop;
    QLineEdit *_phone = nullptr;
    QLineEdit *_code = nullptr;
    QLineEdit *_password = nullptr;
    QLineEdit *_invite = nullptr;
    QToolButton *_codeButton = nullptr;
    signin::EyeButton *_eye = nullptr;
    QToolButton *_back = nullptr;
    QToolButton *_tick = nullptr;
    QPushButton *_registerButton = nullptr;
    QPointer<OverlayEntry> _overlay;
    bool _passwordHidden = true;
    bool _agreed = false;
    bool _busy = false;
};
