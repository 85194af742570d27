#include "features/auth/pages/desktop_register_page.h"

#include "core/common/async.h"
#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/auth/pages/register_page.h"
#include "features/auth/providers/sms_code_controller.h"
#include "features/auth/services/auth_api_service.h"
#include "features/auth/widgets/sign_in_kit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace signin;

DesktopRegisterPage::DesktopRegisterPage(ProviderContainer &ref, PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _nav(std::move(navigation))
    , _sms(new SmsCodeController(this))
{
    setObjectName(QStringLiteral("DesktopRegisterPage"));
    connect(_sms, &SmsCodeController::changed, this, &DesktopRegisterPage::_redraw);

    auto *outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("registerCard"));
    _card->setFixedSize(kCardWidth, kCardHeight);
    outer->addWidget(_card, 0, Qt::AlignCenter);

    auto *col = new QVBoxLayout(_card);
    col->setContentsMargins(40, 40, 40, 40);
    col->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->addStretch();
    header->addWidget(new LogoMark(32, 8));
    auto *brand = new QLabel(QStringLiteral("Orvane"));
    QFont bf = brand->font();
    bf.setBold(true);
    bf.setPixelSize(22);
    brand->setFont(bf);
    header->addWidget(brand);
    header->addStretch();
    col->addLayout(header);
    col->addStretch();

    auto *title = new QLabel(QStringLiteral("注册账号"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(20);
    title->setFont(tf);
    col->addWidget(title);

    _phone = field(QStringLiteral("请输入手机号"));
    col->addWidget(new InputBox(Symbol::phone, _phone, 48, 10));

    _code = field(QStringLiteral("请输入验证码"));
    _codeButton = linkButton(QString());
    connect(_codeButton, &QToolButton::clicked, this, [this]() { _sms->_sendVerificationCode(_phone->text()); });
    col->addWidget(new InputBox(Symbol::shield, _code, 48, 10, _codeButton));

    _password = field(QStringLiteral("请设置密码"));
    _eye = new EyeButton;
    _eye->setObjectName(QStringLiteral("eye"));
    connect(_eye, &QToolButton::clicked, this, &DesktopRegisterPage::togglePasswordHidden);
    col->addWidget(new InputBox(Symbol::lock, _password, 48, 10, _eye));

    _invite = field(QStringLiteral("请输入邀请码（选填）"));
    col->addWidget(new InputBox(Symbol::gift, _invite, 48, 10));

    _registerButton = new GradientButton(QStringLiteral("立即注册"), 46, 10);
    connect(_registerButton, &QPushButton::clicked, this, &DesktopRegisterPage::_handleRegister);
    col->addWidget(_registerButton);

    auto *login = linkButton(QStringLiteral("已有账号？去登录"));
    connect(login, &QToolButton::clicked, this, [this]() {
        // Back to the sign-in card that pushed it; opened on its own, to the sign-in route.
        if (_nav.canPop && _nav.canPop()) {
            if (_nav.pop)
                _nav.pop({});
        } else if (_nav.go) {
            _nav.go(QStringLiteral("/login"));
        }
    });
    col->addWidget(login, 0, Qt::AlignHCenter);
    col->addStretch();

    auto *agree = new QHBoxLayout;
    agree->setSpacing(2);
    agree->addStretch();
    _agreementBox = new QCheckBox;
    connect(_agreementBox, &QCheckBox::toggled, this, &DesktopRegisterPage::setAgreementTicked);
    agree->addWidget(_agreementBox);
    agree->addWidget(new QLabel(QStringLiteral("我已阅读并同意 ")));
    auto *terms = linkButton(QStringLiteral("服务协议"));
    QFont lf = terms->font();
    lf.setBold(true);
    terms->setFont(lf);
    connect(terms, &QToolButton::clicked, this, [this]() {
        if (_nav.push)
            _nav.push(QStringLiteral("/agreement?title=服务协议&key=TERMS_OF_SERVICE"));
    });
    agree->addWidget(terms);
    agree->addWidget(new QLabel(QStringLiteral(" 与 ")));
    auto *privacy = linkButton(QStringLiteral("隐私政策"));
    privacy->setFont(lf);
    connect(privacy, &QToolButton::clicked, this, [this]() {
        if (_nav.push)
            _nav.push(QStringLiteral("/agreement?title=隐私政策&key=PRIVACY_POLICY"));
    });
    agree->addWidget(privacy);
    agree->addStretch();
    col->addLayout(agree);
    _redraw();
}

DesktopRegisterPage::~DesktopRegisterPage() = default;

void DesktopRegisterPage::_redraw()
{
    _codeButton->setText(_sms->buttonText(QStringLiteral("获取验证码"), QStringLiteral("s后获取")));
    _codeButton->setEnabled(!_sms->counting());
    _password->setEchoMode(_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    _eye->setPasswordHidden(_passwordHidden);
}

void DesktopRegisterPage::togglePasswordHidden()
{
    _passwordHidden = !_passwordHidden;
    _redraw();
}

void DesktopRegisterPage::setAgreementTicked(bool ticked)
{
    _agreed = ticked;
    if (_agreementBox->isChecked() != ticked)
        _agreementBox->setChecked(ticked);
}

void DesktopRegisterPage::_handleRegister()
{
    if (_busy)
        return;
    if (!_agreed) {
        ToastUtil::show(QStringLiteral("请先同意服务协议与隐私政策"));
        return;
    }
    const QString phone = _phone->text().trimmed();
    const QString code = _code->text().trimmed();
    const QString password = _password->text().trimmed();
    if (phone.isEmpty() || code.isEmpty() || password.isEmpty()) {
        ToastUtil::show(QStringLiteral("请完整填写注册信息"));
        return;
    }
    runDetached(_doRegister(phone, code, password, _invite->text().trimmed()),
                QStringLiteral("DesktopRegisterPage.register"));
}

QCoro::Task<> DesktopRegisterPage::_doRegister(QString phone, QString code, QString password, QString invite)
{
    QPointer<DesktopRegisterPage> self(this);
    _busy = true;
    try {
        auto request = AuthApiService::registerAccount(phone, code, password, invite);
        std::optional<QJsonObject> reply = co_await std::move(request);
        if (!self)
            co_return;
        auto finish = RegisterPage::completeRegistration(this, _ref, std::move(reply), phone, password, _nav);
        co_await std::move(finish);
    } catch (...) {
        // The REST layer has shown the service's message.
    }
    if (self)
        _busy = false;
}

void DesktopRegisterPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkMode(this);
    p.fillRect(rect(), dark ? QColor(0xFF15161F) : QColor(0xFFEEF1F8));
    const QRectF card = _card->geometry();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, dark ? 60 : 25));
    p.drawRoundedRect(card.translated(0, 4), 20, 20);
    p.setBrush(themeOf(this).formCardColor);
    p.drawRoundedRect(card, 20, 20);
}
