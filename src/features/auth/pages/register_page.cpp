#include "features/auth/pages/register_page.h"

#include "core/common/async.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/auth/pages/desktop_register_page.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/auth/providers/sms_code_controller.h"
#include "features/auth/services/auth_api_service.h"
#include "features/auth/widgets/sign_in_kit.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/overlay_layer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace signin;

namespace {

bool hasTokenPair(const std::optional<QJsonObject> &reply)
{
    return reply && !json::text(reply->value(QLatin1String("accessToken"))).isEmpty()
        && !json::text(reply->value(QLatin1String("refreshToken"))).isEmpty();
}

} // namespace

RegisterPage::RegisterPage(ProviderContainer &ref, PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _nav(std::move(navigation))
    , _sms(new SmsCodeController(this))
{
    setObjectName(QStringLiteral("RegisterPage"));
    _sms->setLoadingOverlay([this](std::optional<QString> text) {
        _hideOverlay();
        if (text)
            _overlay = showLoadingCover(this, *text);
    });
    connect(_sms, &SmsCodeController::changed, this, &RegisterPage::_redraw);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    outer->addWidget(_stack);

    const auto [scroll, content, col] = narrowColumn();
    _narrow = scroll;

    // Back arrow of the transparent title bar.
    auto *back = new BackButton;
    _back = back;
    back->setObjectName(QStringLiteral("back"));
    connect(back, &QToolButton::clicked, this, [this]() {
        if (_nav.pop)
            _nav.pop({});
    });
    col->addWidget(back, 0, Qt::AlignLeft);
    col->addSpacing(110);
    addBrandHeader(col);

    _phone = addPhoneBox(col);
    _code = addCodeBox(col, _codeButton);
    connect(_codeButton, &QToolButton::clicked, this, [this]() { _sms->_sendVerificationCode(_phone->text()); });

    _password = field(QStringLiteral("请设置密码"));
    _eye = new EyeButton;
    _eye->setObjectName(QStringLiteral("eye"));
    connect(_eye, &QToolButton::clicked, this, &RegisterPage::togglePasswordHidden);
    col->addWidget(new InputBox(Symbol::lock, _password, 44, 22, _eye));

    _invite = field(QStringLiteral("请输入邀请码（选填）"));
    col->addWidget(new InputBox(Symbol::gift, _invite, 44, 22));

    col->addSpacing(8);
    _registerButton = new GradientButton(QStringLiteral("注册并登录"), 44, 22);
    connect(_registerButton, &QPushButton::clicked, this, &RegisterPage::_handleRegister);
    col->addWidget(_registerButton);

    auto *loginRow = new QHBoxLayout;
    loginRow->addStretch();
    loginRow->addWidget(new QLabel(QStringLiteral("已有账号？")));
    auto *login = linkButton(QStringLiteral("立即登录"));
    connect(login, &QToolButton::clicked, this, &RegisterPage::openLogin);
    loginRow->addWidget(login);
    loginRow->addStretch();
    col->addLayout(loginRow);

    auto *agreeRow = new QHBoxLayout;
    agreeRow->setSpacing(2);
    agreeRow->addStretch();
    _tick = new AgreementTick;
    _tick->setObjectName(QStringLiteral("agreementTick"));
    connect(_tick, &QToolButton::clicked, this, [this]() { setAgreementTicked(!_agreed); });
    agreeRow->addWidget(_tick);
    agreeRow->addWidget(new QLabel(QStringLiteral("我已阅读并同意")));
    auto *terms = linkButton(QStringLiteral("《用户协议》"));
    connect(terms, &QToolButton::clicked, this, [this]() {
        if (_nav.push)
            _nav.push(QStringLiteral("/agreement?title=用户协议&key=TERMS_OF_SERVICE"));
    });
    agreeRow->addWidget(terms);
    agreeRow->addWidget(new QLabel(QStringLiteral("和")));
    auto *privacy = linkButton(QStringLiteral("《隐私政策》"));
    connect(privacy, &QToolButton::clicked, this, [this]() {
        if (_nav.push)
            _nav.push(QStringLiteral("/agreement?title=隐私政策&key=PRIVACY_POLICY"));
    });
    agreeRow->addWidget(privacy);
    agreeRow->addStretch();
    col->addLayout(agreeRow);
    col->addStretch();

    scroll->setWidget(content);
    _stack->addWidget(_narrow);
    _redraw();
}

RegisterPage::~RegisterPage()
{
    _hideOverlay();
}

void RegisterPage::_hideOverlay()
{
    if (_overlay)
        _overlay->close();
    _overlay = nullptr;
}

void RegisterPage::_redraw()
{
    _codeButton->setText(_sms->buttonText(QStringLiteral("发送验证码"), QStringLiteral("s")));
    _codeButton->setEnabled(!_sms->counting());
    _password->setEchoMode(_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    _eye->setPasswordHidden(_passwordHidden);
    _tick->setChecked(_agreed);
}

void RegisterPage::togglePasswordHidden()
{
    _passwordHidden = !_passwordHidden;
    _redraw();
}

void RegisterPage::setAgreementTicked(bool ticked)
{
    _agreed = ticked;
    _redraw();
}

void RegisterPage::openLogin()
{
    if (_nav.canPop && _nav.canPop()) {
        if (_nav.pop)
            _nav.pop({});
    } else if (_nav.go) {
        _nav.go(QStringLiteral("/login"));
    }
}

void RegisterPage::_handleRegister()
{
    if (_busy)
        return;
    if (!_agreed) {
        ToastUtil::show(QStringLiteral("请勾选同意用户协议"));
        return;
    }
    const QString phone = _phone->text().trimmed();
    if (phone.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入手机号"));
        return;
    }
    const QString code = _code->text().trimmed();
    if (code.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入验证码"));
        return;
    }
    const QString password = _password->text().trimmed();
    if (password.isEmpty()) {
        ToastUtil::show(QStringLiteral("请设置密码"));
        return;
    }
    runDetached(_doRegister(phone, code, password, _invite->text().trimmed()), QStringLiteral("RegisterPage.register"));
}

QCoro::Task<> RegisterPage::_doRegister(QString phone, QString code, QString password, QString invite)
{
    QPointer<RegisterPage> self(this);
    _busy = true;
    _hideOverlay();
    _overlay = showLoadingCover(this, QStringLiteral("注册中…"));
    std::optional<QJsonObject> reply;
    try {
        auto request = AuthApiService::registerAccount(phone, code, password, invite);
        reply = co_await std::move(request);
    } catch (...) {
        // The REST layer has shown the service's message.
        if (self) {
            _hideOverlay();
            _busy = false;
        }
        co_return;
    }
    if (!self)
        co_return;
    _hideOverlay();
    try {
        auto finish = completeRegistration(this, _ref, std::move(reply), phone, password, _nav);
        co_await std::move(finish);
    } catch (...) {
    }
    if (self)
        _busy = false;
}

QCoro::Task<bool> RegisterPage::completeRegistration(QWidget *context, ProviderContainer &ref,
                                                     std::optional<QJsonObject> reply, QString phone,
                                                     QString password, PageNavigation navigation)
{
    QPointer<QWidget> page(context);
    std::optional<QJsonObject> result = std::move(reply);
    if (!hasTokenPair(result)) {
        auto login = AuthApiService::login(phone, password);
        result = co_await std::move(login);
        if (!page)
            co_return false;
    }
    if (hasTokenPair(result)) {
        const QString token = json::text(result->value(QLatin1String("accessToken")));
        auto start = currentUserProvider(ref).loginSuccess(*result);
        co_await std::move(start);
        if (ref.authTokenProvider.value() == std::optional<QString>(token)) {
            ToastUtil::show(QStringLiteral("注册成功，已自动登录！"));
            if (page && navigation.go)
                navigation.go(QStringLiteral("/"));
            co_return true;
        }
    }
    // The account exists but no session started: say so and let the user sign in.
    if (page) {
        ToastUtil::show(QStringLiteral("注册成功，请登录"));
        if (navigation.go)
            navigation.go(QStringLiteral("/login"));
    }
    co_return false;
}

void RegisterPage::_applyLayout()
{
    switchDesktopCard(this, _stack, _narrow, _desktop, [this]() { return new DesktopRegisterPage(_ref, _nav); });
}

void RegisterPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _applyLayout();
}

void RegisterPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asked when shown: while the factory runs the router has not stacked this page yet.
    _back->setVisible(_nav.canPop && _nav.canPop());
    _applyLayout();
}

void RegisterPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && _tick)
        _redraw();
}

void RegisterPage::paintEvent(QPaintEvent *)
{
    paintTopBand(this);
}
