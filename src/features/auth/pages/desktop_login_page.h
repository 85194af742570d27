#pragma once

#include "features/auth/widgets/sign_in_kit.h"
#include "shared/navigation/page_navigation.h"
#include "shared/widgets/cached_shadow.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QrLoginController;
class QCheckBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

// The desktop sign-in card: QR-code mode (the start) and account mode, the
// agreement tick, the theme switch and the saved sign-in values. Built anew
// each time the sign-in route is shown at desktop width.
class DesktopLoginPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 480;
    static constexpr int kCardHeight = 560;

    // What the code box shows, first that applies.
    enum class BoxContent { spinner, expiredVeil, scanned, image, nothing };

    DesktopLoginPage(ProviderContainer &ref, std::optional<QString> mode, PageNavigation navigation,
                     QWidget *parent = nullptr);
    ~DesktopLoginPage() override;

    [[nodiscard]] bool isQrMode() const { return _qrMode; }
    [[nodiscard]] bool isAddMode() const;
    [[nodiscard]] QrLoginController &qrController() const { return *_qr; }
    [[nodiscard]] BoxContent boxContent() const;
    [[nodiscard]] QString subtitleText() const;
    // The countdown text, or empty while the refresh link shows instead.
    [[nodiscard]] QString countdownText() const;
    [[nodiscard]] QColor countdownColor() const;
    [[nodiscard]] bool passwordHidden() const { return _passwordHidden; }
    [[nodiscard]] QLineEdit *accountField() const { return _account; }
    [[nodiscard]] QLineEdit *passwordField() const { return _password; }

    // The controls' actions, by name.
    void switchMode();
    void toggleTheme();
    void togglePasswordHidden();
    void setAgreementTicked(bool ticked);
    void refreshQrCode();
    void _handleLogin();
    // How often the card's shadow picture was made.
    [[nodiscard]] int cardShadowRenders() const { return _cardShadow.renders(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _loadSavedCredentials();
    QCoro::Task<> _doLogin(QString account, QString password);
    QWidget *_buildQrCodeLayout();
    QWidget *_buildAccountLayout();
    QWidget *_buildInputContainer(signin::Symbol symbol, QLineEdit *field, QWidget *trailing = nullptr);
    void _redrawQr();
    void _redrawMode();
    void _applyTheme();
    void _onPasswordEdited();

    ProviderContainer &_ref;
    std::optional<QString> _mode;
    PageNavigation _nav;
    QrLoginController *_qr;

    bool _qrMode = true;
    bool _agreed = false;
    bool _passwordHidden = true;
    // A saved password put in by the pre-fill is never shown until the user edits the field.
    bool _passwordFromStorage = false;
    bool _loginRunning = false;

    QWidget *_card = nullptr;
    QWidget *_badge = nullptr;
    QToolButton *_themeButton = nullptr;
    QStackedWidget *_modes = nullptr;
    QWidget *_agreementRow = nullptr;
    QCheckBox *_agreementBox = nullptr;
    QLabel *_title = nullptr;
    QLabel *_qrTitle = nullptr;
    QLabel *_qrSubtitle = nullptr;
    QWidget *_codeBox = nullptr;
    QStackedWidget *_belowBox = nullptr;
    QLabel *_countdown = nullptr;
    QToolButton *_refreshLink = nullptr;
    QLineEdit *_account = nullptr;
    QLineEdit *_password = nullptr;
    signin::EyeButton *_eye = nullptr;
    CachedShadow _cardShadow{QColor(0, 0, 0, 40), 30, QPointF(0, 8), 20};

};
