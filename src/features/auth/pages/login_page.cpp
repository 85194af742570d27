#include "features/auth/pages/login_page.h"

#include "core/common/async.h"
#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/auth/pages/desktop_login_page.h"
#include "features/auth/providers/sign_in_flow.h"
#include "features/auth/providers/sms_code_controller.h"
#include "features/auth/services/auth_api_service.h"
#include "features/auth/widgets/sign_in_kit.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/navigation/responsive_util.h"
#include "shared/services/shell_hooks.h"
#include "shared/widgets/app_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace signin;
using dialog_style::plainLabel;
using dialog_style::setTextColor;

LoginPage::LoginPage(ProviderContainer &ref, std::optional<QString> mode, PageNavigation navigation,
                     QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _mode(std::move(mode))
    , _nav(std::move(navigation))
    , _sms(new SmsCodeController(this))
{
    _sms->setLoadingOverlay([this](std::optional<QString> text) {
        if (text)
            ShellHooks::showLoading()(this, *text);
        else
            ShellHooks::hideLoading()();
    });
    connect(_sms, &SmsCodeController::changed, this, &LoginPage::_redraw);

    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    AppScaffold::Options options;
    options.showTopBackground = true;
    options.topBackgroundHeightFactor = 0.38;
    _narrow = new AppScaffold(_buildNarrow(), nullptr, options);
    _stack->addWidget(_narrow);
    _redraw();
    runDetached(_loadSavedCredentials(), QStringLiteral("LoginPage._loadSavedCredentials"));
}

LoginPage::~LoginPage() = default;

bool LoginPage::isAddMode() const
{
    return _mode == QLatin1String("add");
}

QWidget *LoginPage::_buildNarrow()
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    content->setMaximumWidth(420);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 48, 24, 24);
    column->setSpacing(0);

    column->addWidget(new LogoMark(80, 18, content), 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(plainLabel(QStringLiteral("Orvane"), 18, true, content), 0, Qt::AlignHCenter);
    column->addSpacing(28);

    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(0);
    _smsTab = textButton(QStringLiteral("验证码登录"), content);
    _smsTab->setObjectName(QStringLiteral("smsTab"));
    _passwordTab = textButton(QStringLiteral("密码登录"), content);
    _passwordTab->setObjectName(QStringLiteral("passwordTab"));
    for (QToolButton *tab : {_smsTab, _passwordTab}) {
        tab->setFixedHeight(64);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tabs->addWidget(tab, 1);
    }
    connect(_smsTab, &QToolButton::clicked, this, [this]() { setSmsMode(true); });
    connect(_passwordTab, &QToolButton::clicked, this, [this]() { setSmsMode(false); });
    column->addLayout(tabs);
    column->addSpacing(16);

    _account = field(QStringLiteral("请输入账号"));
    _account->setObjectName(QStringLiteral("accountInput"));
    _password = field(QStringLiteral("请输入密码"));
    _password->setObjectName(QStringLiteral("passwordInput"));
    connect(_password, &QLineEdit::textEdited, this, [this]() {
        if (!_passwordFromStorage)
            return;
        _passwordFromStorage = false;
        _redraw();
    });
    _phone = field(QStringLiteral("请输入手机号"));
    _phone->setObjectName(QStringLiteral("phoneInput"));
    _phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    _code = field(QStringLiteral("请输入验证码"));
    _code->setObjectName(QStringLiteral("codeInput"));
    _code->setInputMethodHints(Qt::ImhDigitsOnly);
    _eye = new EyeButton;
    _eye->setObjectName(QStringLiteral("passwordEye"));
    connect(_eye, &QToolButton::clicked, this, &LoginPage::togglePasswordHidden);
    _smsButton = textButton(QString());
    _smsButton->setObjectName(QStringLiteral("smsCodeButton"));
    connect(_smsButton, &QToolButton::clicked, this, &LoginPage::_sendVerificationCode);

    const auto pair = [](QWidget *first, QWidget *second) {
        auto *w = new QWidget;
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(16);
        l->addWidget(first);
        l->addWidget(second);
        return w;
    };
    _fields = new QStackedWidget(content);
    _fields->addWidget(pair(new InputBox(Symbol::phone, _account, 44, 22),
                            new InputBox(Symbol::lock, _password, 44, 22, _eye)));
    _fields->addWidget(pair(new InputBox(Symbol::phone, _phone, 44, 22),
                            new InputBox(Symbol::shield, _code, 44, 22, _smsButton)));
    column->addWidget(_fields);
    column->addSpacing(28);

    auto *button = new GradientButton(QStringLiteral("登录"), 44, 22);
    button->setObjectName(QStringLiteral("loginButton"));
    QFont buttonFont = button->font();
    buttonFont.setPixelSize(16);
    button->setFont(buttonFont);
    connect(button, &QPushButton::clicked, this, &LoginPage::_handleLogin);
    // click() does nothing while the button is disabled.
    for (QLineEdit *last : {_password, _code})
        connect(last, &QLineEdit::returnPressed, button, &QAbstractButton::click);
    column->addWidget(button);
    column->addSpacing(12);

    auto *links = new QHBoxLayout;
    links->addWidget(plainLabel(QStringLiteral("还没有账号？"), 13, false, content));
    auto *registerLink = textButton(QStringLiteral("立即注册"), content);
    registerLink->setObjectName(QStringLiteral("registerLink"));
    setTextColor(registerLink, themeExt(this).primaryColor);
    connect(registerLink, &QToolButton::clicked, this, [this]() {
        if (_nav.push)
            _nav.push(isAddMode() ? QStringLiteral("/register?mode=add") : QStringLiteral("/register"));
    });
    auto *forgot = textButton(QStringLiteral("忘记密码"), content);
    forgot->setObjectName(QStringLiteral("forgotLink"));
    connect(forgot, &QToolButton::clicked, this, [this]() {
        if (_nav.push)
            _nav.push(isAddMode() ? QStringLiteral("/forgot_password?mode=add")
                                  : QStringLiteral("/forgot_password"));
    });
    links->addWidget(registerLink);
    links->addStretch(1);
    links->addWidget(forgot);
    column->addLayout(links);
    column->addStretch(1);
    column->addSpacing(24);

    auto *agreement = new QHBoxLayout;
    agreement->setSpacing(4);
    _agreementTick = new AgreementTick(content);
    _agreementTick->setObjectName(QStringLiteral("agreementTick"));
    connect(_agreementTick, &QToolButton::clicked, this, &LoginPage::toggleAgreement);
    auto *text = new QLabel(content);
    text->setObjectName(QStringLiteral("agreementText"));
    text->setTextFormat(Qt::RichText);
    text->setText(QStringLiteral("我已阅读并同意<a href=\"terms\" style=\"text-decoration:none\">《用户协议》</a>和"
                                 "<a href=\"privacy\" style=\"text-decoration:none\">《隐私政策》</a>"));
    connect(text, &QLabel::linkActivated, this, [this](const QString &link) {
        if (!_nav.push)
            return;
        _nav.push(link == QLatin1String("terms") ? QStringLiteral("/agreement?title=用户协议&key=TERMS_OF_SERVICE")
                                                 : QStringLiteral("/agreement?title=隐私政策&key=PRIVACY_POLICY"));
    });
    agreement->addStretch(1);
    agreement->addWidget(_agreementTick);
    agreement->addWidget(text);
    agreement->addStretch(1);
    column->addLayout(agreement);

    auto *holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    centre->addWidget(content, 100);
    centre->addStretch(1);
    scroll->setWidget(holder);
    scroll->viewport()->setAutoFillBackground(false);
    holder->setAutoFillBackground(false);
    return scroll;
}

QCoro::Task<> LoginPage::_loadSavedCredentials()
{
    if (isAddMode())
        co_return;
    QPointer<LoginPage> self(this);
    const SavedCredentials saved = co_await readSavedCredentials();
    if (!self)
        co_return;
    if (const auto account = saved.accountFieldText())
        _account->setText(*account);
    if (saved.phone && !saved.phone->isEmpty())
        _phone->setText(*saved.phone);
    if (saved.password && !saved.password->isEmpty()) {
        _password->setText(*saved.password);
        _passwordFromStorage = true;
        _passwordHidden = true;
    }
    _redraw();
}

void LoginPage::setSmsMode(bool sms)
{
    _smsMode = sms;
    _redraw();
}

void LoginPage::togglePasswordHidden()
{
    // A password put in from secure storage is never shown until the user edits it.
    if (_passwordFromStorage)
        return;
    _passwordHidden = !_passwordHidden;
    _redraw();
}

void LoginPage::toggleAgreement()
{
    _agreed = !_agreed;
    _redraw();
}

QString LoginPage::smsButtonText() const
{
    return _sms->buttonText(QStringLiteral("发送验证码"), QStringLiteral("s"));
}

void LoginPage::_sendVerificationCode()
{
    _sms->_sendVerificationCode(_phone->text());
}

void LoginPage::_handleLogin()
{
    if (!_agreed) {
        ToastUtil::show(QStringLiteral("请勾选同意用户协议"));
        return;
    }
    const QString account = _account->text().trimmed();
    const QString phone = _phone->text().trimmed();
    if (!_smsMode && account.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入账号"));
        return;
    }
    if (_smsMode && phone.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入手机号"));
        return;
    }
    const QString secret = _smsMode ? _code->text().trimmed() : _password->text().trimmed();
    if (secret.isEmpty()) {
        ToastUtil::show(_smsMode ? QStringLiteral("请输入验证码") : QStringLiteral("请输入密码"));
        return;
    }
    if (_loginRunning)
        return;
    runDetached(_doLogin(_smsMode, _smsMode ? phone : account, secret), QStringLiteral("LoginPage._handleLogin"));
}

QCoro::Task<> LoginPage::_doLogin(bool sms, QString userName, QString secret)
{
    QPointer<LoginPage> self(this);
    _loginRunning = true;
    ShellHooks::showLoading()(this, QStringLiteral("登录中…"));
    try {
        std::optional<QJsonObject> result;
        if (sms) {
            auto request = AuthApiService::loginSms(userName, secret);
            result = co_await std::move(request);
        } else {
            auto request = AuthApiService::login(userName, secret);
            result = co_await std::move(request);
        }
        ShellHooks::hideLoading()();
        if (self && result) {
            const SignInCredentials used{sms ? SignInCredentials::Kind::smsCode : SignInCredentials::Kind::password,
                                         userName, secret};
            auto finish = completeSignIn(this, _ref, *result, used, _nav);
            co_await std::move(finish);
        }
    } catch (...) {
        // The REST client has shown the service's message; the page keeps what was typed.
        ShellHooks::hideLoading()();
    }
    if (self)
        _loginRunning = false;
}

void LoginPage::_redraw()
{
    const AppThemeExtension &ext = themeExt(this);
    const QColor main = palette().color(QPalette::WindowText);
    for (QToolButton *tab : {_smsTab, _passwordTab}) {
        const bool selected = (tab == _smsTab) == _smsMode;
        QFont f = tab->font();
        f.setPixelSize(16);
        f.setBold(selected);
        f.setUnderline(selected);
        tab->setFont(f);
        setTextColor(tab, selected ? main : ext.subTextColor);
    }
    _fields->setCurrentIndex(_smsMode ? 1 : 0);
    _password->setEchoMode(_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    _eye->setPasswordHidden(_passwordHidden);
    _eye->setEnabled(!_passwordFromStorage);
    _smsButton->setText(smsButtonText());
    _smsButton->setEnabled(!_sms->counting());
    QFont f = _smsButton->font();
    f.setBold(!_sms->counting());
    _smsButton->setFont(f);
    setTextColor(_smsButton, _sms->counting() ? ext.subTextColor : ext.primaryColor);
    _agreementTick->setChecked(_agreed);
}

void LoginPage::_updateLayout()
{
    // The card keeps nothing across a narrowing; its code is abandoned.
    switchDesktopCard(this, _stack, _narrow, _desktop, [this]() { return new DesktopLoginPage(_ref, _mode, _nav); });
}

void LoginPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _updateLayout();
}

void LoginPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _updateLayout();
}
