#include "features/auth/pages/forgot_password_page.h"

#include "core/common/async.h"
#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/auth/providers/sms_code_controller.h"
#include "features/auth/services/auth_api_service.h"
#include "features/auth/widgets/sign_in_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace signin;

ForgotPasswordPage::ForgotPasswordPage(PageNavigation navigation, std::optional<QString> mode, QWidget *parent)
    : QWidget(parent)
    , _nav(std::move(navigation))
    , _mode(std::move(mode))
    , _sms(new SmsCodeController(this))
{
    setObjectName(QStringLiteral("ForgotPasswordPage"));
    connect(_sms, &SmsCodeController::changed, this, &ForgotPasswordPage::_redraw);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto [scroll, content, col] = narrowColumn();
    outer->addWidget(scroll);

    auto *back = new BackButton;
    _back = back;
    connect(back, &QToolButton::clicked, this, [this]() {
        if (_nav.pop)
            _nav.pop({});
    });
    col->addWidget(back, 0, Qt::AlignLeft);
    col->addSpacing(60);
    addBrandHeader(col);

    _phone = addPhoneBox(col);
    _code = addCodeBox(col, _codeButton);
    connect(_codeButton, &QToolButton::clicked, this, [this]() { _sms->_sendVerificationCode(_phone->text()); });

    _password = field(QStringLiteral("新的密码"));
    _eye = new EyeButton;
    connect(_eye, &QToolButton::clicked, this, &ForgotPasswordPage::toggleNewPasswordHidden);
    col->addWidget(new InputBox(Symbol::lock, _password, 44, 22, _eye));
    _confirm = field(QStringLiteral("确认密码"));
    _confirmEye = new EyeButton;
    connect(_confirmEye, &QToolButton::clicked, this, &ForgotPasswordPage::toggleConfirmHidden);
    col->addWidget(new InputBox(Symbol::lock, _confirm, 44, 22, _confirmEye));

    col->addSpacing(8);
    _submit = new GradientButton(QStringLiteral("确定"), 44, 22);
    connect(_submit, &QPushButton::clicked, this, &ForgotPasswordPage::_handleResetPassword);
    col->addWidget(_submit);
    auto *caption = new QLabel(QStringLiteral("验证身份，设置新密码"));
    caption->setObjectName(QStringLiteral("resetCaption"));
    // The theme's secondary text colour, which reads on both backgrounds.
    caption->setProperty("textStyle", QStringLiteral("bodyMedium"));
    col->addWidget(caption, 0, Qt::AlignHCenter);
    col->addStretch();
    scroll->setWidget(content);
    _redraw();
}

ForgotPasswordPage::~ForgotPasswordPage() = default;

void ForgotPasswordPage::_redraw()
{
    _codeButton->setText(_sms->buttonText(QStringLiteral("发送验证码"), QStringLiteral("s")));
    _codeButton->setEnabled(!_sms->counting());
    _password->setEchoMode(_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    _confirm->setEchoMode(_confirmHidden ? QLineEdit::Password : QLineEdit::Normal);
    _eye->setPasswordHidden(_passwordHidden);
    _confirmEye->setPasswordHidden(_confirmHidden);
}

void ForgotPasswordPage::toggleNewPasswordHidden()
{
    _passwordHidden = !_passwordHidden;
    _redraw();
}

void ForgotPasswordPage::toggleConfirmHidden()
{
    _confirmHidden = !_confirmHidden;
    _redraw();
}

void ForgotPasswordPage::_handleResetPassword()
{
    if (_busy)
        return;
    const QString phone = _phone->text().trimmed();
    const QString code = _code->text().trimmed();
    const QString password = _password->text().trimmed();
    const QString confirm = _confirm->text().trimmed();
    if (phone.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入手机号"));
        return;
    }
    if (code.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入验证码"));
        return;
    }
    if (password.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入新的密码"));
        return;
    }
    if (confirm.isEmpty()) {
        ToastUtil::show(QStringLiteral("请确认密码"));
        return;
    }
    if (password != confirm) {
        ToastUtil::show(QStringLiteral("两次输入的密码不一致"));
        return;
    }
    runDetached(_doReset(phone, code, password), QStringLiteral("ForgotPasswordPage.reset"));
}

QCoro::Task<> ForgotPasswordPage::_doReset(QString phone, QString code, QString password)
{
    QPointer<ForgotPasswordPage> self(this);
    _busy = true;
    _submit->setEnabled(false);
    try {
        auto request = AuthApiService::resetPassword(phone, code, password);
        co_await std::move(request);
    } catch (...) {
        // The REST layer has shown the service's message; the typed values stay.
        if (self) {
            _busy = false;
            _submit->setEnabled(true);
        }
        co_return;
    }
    ToastUtil::show(QStringLiteral("密码重置成功！请重新登录"));
    if (!self)
        co_return;
    _busy = false;
    _submit->setEnabled(true);
    if (_nav.go)
        _nav.go(_mode == QStringLiteral("add") ? QStringLiteral("/login?mode=add") : QStringLiteral("/login"));
}

void ForgotPasswordPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asked when shown: while the factory runs the router has not stacked this page yet.
    _back->setVisible(_nav.canPop && _nav.canPop());
}

void ForgotPasswordPage::paintEvent(QPaintEvent *)
{
    paintTopBand(this);
}
