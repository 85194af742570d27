#include "features/auth/pages/risk_verification_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/toast_util.h"
#include "core/network/api_exception.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/auth/services/auth_api_service.h"
#include "features/auth/widgets/sign_in_kit.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

using namespace signin;
using namespace std::chrono_literals;

namespace {

// The trust request needs the new session's token, so it follows the sign-in; it never fails the sign-in.
QCoro::Task<> silentTrust(QString deviceCode, QString deviceBrand)
{
    std::exception_ptr error;
    try {
        auto request = AuthApiService::trustDevice(deviceCode, deviceBrand);
        co_await std::move(request);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        debugPrint(QStringLiteral("Silent trust device error: ") + errorMessage(error));
}

QLabel *plainLabel(const QString &text, QWidget *parent = nullptr)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel *boldLabel(const QString &text, int pixelSize = 0)
{
    QLabel *l = plainLabel(text);
    QFont f = l->font();
    f.setBold(true);
    if (pixelSize > 0)
        f.setPixelSize(pixelSize);
    l->setFont(f);
    return l;
}

} // namespace

RiskVerificationPage::RiskVerificationPage(ProviderContainer &ref, const QVariantMap &args,
                                           PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _nav(std::move(navigation))
    , _userName(args.value(QStringLiteral("userName")).toString())
    , _password(args.value(QStringLiteral("password")).toString())
    , _deviceCode(args.value(QStringLiteral("deviceCode")).toString())
    , _deviceBrand(args.value(QStringLiteral("deviceBrand")).toString())
{
    setObjectName(QStringLiteral("RiskVerificationPage"));
    const QJsonObject risk = QJsonObject::fromVariantMap(args.value(QStringLiteral("riskData")).toMap());
    _riskSessionId = json::text(risk.value(QLatin1String("riskSessionId")));
    const QJsonValue methods = risk.value(QLatin1String("verifyMethods"));
    if (methods.isArray()) {
        for (const QJsonValue &m : methods.toArray())
            _verifyMethods.append(json::text(m));
    } else {
        _verifyMethods.append(QStringLiteral("SMS_CODE"));
    }
    const QJsonValue devices = risk.value(QLatin1String("oldDeviceList"));
    if (devices.isArray()) {
        QList<OldDevice> list;
        for (const QJsonValue &d : devices.toArray()) {
            const QJsonObject o = d.toObject();
            list.append({json::text(o.value(QLatin1String("deviceBrand"))),
                         json::text(o.value(QLatin1String("lastLoginIp"))),
                         json::text(o.value(QLatin1String("lastLoginTime")))});
        }
        _oldDevices = list;
    }
    _maskedPhone = json::textOf(risk.value(QLatin1String("maskedPhone")));
    if (_verifyMethods.contains(QStringLiteral("SMS_CODE")))
        _method = 0;
    else if (_verifyMethods.contains(QStringLiteral("OLD_DEVICE")))
        _method = 1;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title bar.
    auto *bar = new QWidget;
    bar->setFixedHeight(48);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    auto *back = new BackButton;
    back->setObjectName(QStringLiteral("back"));
    connect(back, &QToolButton::clicked, this, [this]() {
        if (_nav.pop)
            _nav.pop({});
    });
    barRow->addWidget(back);
    barRow->addStretch();
    barRow->addWidget(boldLabel(QStringLiteral("登录保护验证"), 17));
    barRow->addStretch();
    barRow->addSpacing(back->sizeHint().width());
    outer->addWidget(bar);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll, 1);
    auto *content = new QWidget;
    auto *centre = new QHBoxLayout(content);
    auto *column = new QWidget;
    column->setMaximumWidth(kMaxWidth);
    centre->addWidget(column);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(20, 16, 20, 24);
    col->setSpacing(14);

    auto *badge = new QLabel;
    badge->setPixmap(AppIcon::pixmap(symbolIconName(Symbol::shield), 36, AppThemes::darkTheme().primaryColor));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(72, 72);
    badge->setStyleSheet(QStringLiteral("QLabel { border-radius: 36px; background: rgba(108, 99, 255, 40); }"));
    col->addWidget(badge, 0, Qt::AlignHCenter);
    col->addWidget(boldLabel(QStringLiteral("安全身份二次验证"), 20), 0, Qt::AlignHCenter);
    auto *hint = plainLabel(QStringLiteral("检测到你的账号正在不受信任的新设备登录\n为保障账号安全，请完成身份确认"));
    hint->setAlignment(Qt::AlignCenter);
    col->addWidget(hint);

    _switch = new QWidget;
    _switch->setObjectName(QStringLiteral("methodSwitch"));
    _switch->setAttribute(Qt::WA_StyledBackground);
    auto *seg = new QHBoxLayout(_switch);
    seg->setContentsMargins(4, 4, 4, 4);
    seg->setSpacing(4);
    _smsSegment = new QPushButton(QStringLiteral("短信验证码"));
    _oldSegment = new QPushButton(QStringLiteral("旧设备授权"));
    for (QPushButton *b : {_smsSegment, _oldSegment}) {
        b->setFlat(true);
        b->setFixedHeight(36);
        seg->addWidget(b, 1);
    }
    connect(_smsSegment, &QPushButton::clicked, this, [this]() { selectMethod(0); });
    connect(_oldSegment, &QPushButton::clicked, this, [this]() { selectMethod(1); });
    _switch->setVisible(methodSwitchShown());
    col->addWidget(_switch);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("methodCard"));
    auto *cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(18, 18, 18, 18);
    _smsContent = _buildSmsContent();
    _oldContent = _buildOldDeviceContent();
    cardCol->addWidget(_smsContent);
    cardCol->addWidget(_oldContent);
    col->addWidget(card);

    auto *help = new QHBoxLayout;
    help->addStretch();
    help->addWidget(symbolLabel(Symbol::help, themeExt(this).primaryColor, 16));
    auto *helpLink = linkButton(QStringLiteral("遇到问题？联系客服"));
    QFont hf = helpLink->font();
    hf.setUnderline(true);
    helpLink->setFont(hf);
    connect(helpLink, &QToolButton::clicked, this,
            []() { ToastUtil::show(QStringLiteral("如有疑问，请通过其他在线设备联系官方客服")); });
    help->addWidget(helpLink);
    help->addStretch();
    col->addLayout(help);
    col->addStretch();
    scroll->setWidget(content);
    _redraw();
}

RiskVerificationPage::~RiskVerificationPage()
{
    _stopOldDevicePolling();
    _smsTimer.reset();
}

bool RiskVerificationPage::methodSwitchShown() const
{
    return _verifyMethods.contains(QStringLiteral("SMS_CODE")) && _verifyMethods.contains(QStringLiteral("OLD_DEVICE"));
}

QPushButton *RiskVerificationPage::submitButton() const
{
    return _submit;
}

QPushButton *RiskVerificationPage::requestButton() const
{
    return _request;
}

QString RiskVerificationPage::waitingBoxText() const
{
    return _waitingBox->isVisibleTo(_oldContent) ? _waitingLabel->text() : QString();
}

QList<QStringList> RiskVerificationPage::deviceRowTexts() const
{
    return _deviceRows;
}

QString RiskVerificationPage::activityLine(const QString &ip, const QString &time)
{
    if (ip.isEmpty() && time.isEmpty())
        return {};
    QString line = QStringLiteral("最近活跃: ");
    if (!ip.isEmpty())
        line += QStringLiteral("IP ") + ip;
    line += QLatin1Char(' ');
    line += time.size() > 10 ? time.left(10) : time;
    return line;
}

QWidget *RiskVerificationPage::_buildTrustCheckbox()
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch();
    auto *box = new QCheckBox(QStringLiteral("将当前设备加入受信任列表"));
    box->setObjectName(QStringLiteral("trustBox"));
    connect(box, &QCheckBox::toggled, this, &RiskVerificationPage::setTrustThisDevice);
    _trustBoxes.append(box);
    h->addWidget(box);
    h->addStretch();
    return row;
}

QWidget *RiskVerificationPage::_buildSmsContent()
{
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    if (_maskedPhone && !_maskedPhone->isEmpty()) {
        auto *row = new QHBoxLayout;
        row->addWidget(symbolLabel(Symbol::call, themeExt(this).primaryColor, 18));
        row->addWidget(plainLabel(QStringLiteral("验证码发送至：")));
        QLabel *phone = boldLabel(*_maskedPhone);
        phone->setObjectName(QStringLiteral("maskedPhone"));
        row->addWidget(phone);
        row->addStretch();
        col->addLayout(row);
    }
    _code = field(QStringLiteral("请输入6位验证码"));
    _code->setInputMethodHints(Qt::ImhDigitsOnly);
    _smsButton = linkButton(QString());
    connect(_smsButton, &QToolButton::clicked, this, &RiskVerificationPage::_sendRiskSmsCode);
    col->addWidget(new InputBox(Symbol::shield, _code, 48, 24, _smsButton));
    col->addWidget(_buildTrustCheckbox());
    _submit = new GradientButton(QStringLiteral("同意并验证登录"), 46, 23);
    connect(_submit, &QPushButton::clicked, this, &RiskVerificationPage::_submitSmsVerification);
    col->addWidget(_submit);
    return w;
}

QWidget *RiskVerificationPage::_buildOldDeviceContent()
{
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    auto *heading = new QHBoxLayout;
    heading->addWidget(symbolLabel(Symbol::computer, themeExt(this).primaryColor, 20));
    heading->addWidget(boldLabel(QStringLiteral("在线的受信任旧设备")));
    heading->addStretch();
    col->addLayout(heading);

    if (!_oldDevices || _oldDevices->isEmpty()) {
        auto *none = plainLabel(QStringLiteral("当前无可用的受信任旧设备，请使用【短信验证码】方式"));
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        col->addWidget(none);
    } else {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("deviceList"));
        scroll->setWidgetResizable(true);
        scroll->setMaximumHeight(150);
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(10, 6, 10, 6);
        for (int i = 0; i < _oldDevices->size(); ++i) {
            const OldDevice &d = _oldDevices->at(i);
            if (i > 0) {
                auto *line = new QFrame;
                line->setFrameShape(QFrame::HLine);
                rows->addWidget(line);
            }
            const QString name = d.deviceBrand.isEmpty() ? QStringLiteral("受信任设备") : d.deviceBrand;
            const QString second = activityLine(d.lastLoginIp, d.lastLoginTime);
            _deviceRows.append({name, second});
            auto *row = new QHBoxLayout;
            row->addWidget(symbolLabel(Symbol::dot, QColor(0x22A559), 10));
            auto *texts = new QVBoxLayout;
            texts->addWidget(boldLabel(name));
            if (!second.isEmpty()) {
                QLabel *small = plainLabel(second);
                QFont f = small->font();
                f.setPixelSize(11);
                small->setFont(f);
                texts->addWidget(small);
            }
            row->addLayout(texts, 1);
            QLabel *trusted = plainLabel(QStringLiteral("受信任"));
            trusted->setStyleSheet(
                QStringLiteral("QLabel { color: #22A559; background: rgba(34,165,89,40); border-radius: 6px; "
                               "padding: 2px 6px; }"));
            row->addWidget(trusted);
            rows->addLayout(row);
        }
        scroll->setWidget(list);
        col->addWidget(scroll);
    }

    _waitingBox = new QFrame;
    _waitingBox->setObjectName(QStringLiteral("waitingBox"));
    _waitingBox->setStyleSheet(QStringLiteral("QFrame#waitingBox { background: rgba(255, 170, 0, 40); "
                                              "border-radius: 10px; } QLabel { color: #D98E04; }"));
    auto *wrow = new QHBoxLayout(_waitingBox);
    wrow->addWidget(symbolLabel(Symbol::pending, QColor(0xD98E04), 18));
    _waitingLabel = plainLabel(QString());
    _waitingLabel->setWordWrap(true);
    wrow->addWidget(_waitingLabel, 1);
    col->addWidget(_waitingBox);
    col->addWidget(_buildTrustCheckbox());
    _request = new GradientButton(QStringLiteral("发送授权请求至旧设备"), 46, 23);
    connect(_request, &QPushButton::clicked, this, &RiskVerificationPage::_startOldDeviceVerify);
    col->addWidget(_request);
    return w;
}

void RiskVerificationPage::_redraw()
{
    _smsContent->setVisible(_method != 1);
    _oldContent->setVisible(_method == 1);
    const QString selected = QStringLiteral("QPushButton { background: palette(base); border-radius: 8px; "
                                            "font-weight: bold; }");
    const QString idle = QStringLiteral("QPushButton { background: transparent; font-weight: normal; }");
    _smsSegment->setStyleSheet(_method == 0 ? selected : idle);
    _oldSegment->setStyleSheet(_method == 1 ? selected : idle);

    _smsButton->setText(_counting ? QString::number(_secondsLeft) + QStringLiteral("s 后重新发送")
                                  : QStringLiteral("获取验证码"));
    _smsButton->setEnabled(!_counting);
    _submit->setBusy(_submitting);
    _submit->setEnabled(!_submitting);

    _waitingBox->setVisible(_waiting);
    _waitingLabel->setText(_statusMessage.isEmpty() ? QStringLiteral("请求已发出，请在旧设备上点击【确认授权】...")
                                                    : _statusMessage);
    _request->setText(_waiting ? QStringLiteral("正在等待旧设备确认...") : QStringLiteral("发送授权请求至旧设备"));
    _request->setEnabled(!_waiting);

    const bool dark = isDarkMode(this);
    const AppTheme &theme = themeOf(this);
    _switch->setStyleSheet(QStringLiteral("QWidget#methodSwitch { background: %1; border-radius: 12px; }")
                               .arg(dark ? theme.dividerColor.name() : QStringLiteral("#E9ECF2")));
    _smsContent->parentWidget()->setStyleSheet(
        QStringLiteral("QFrame#methodCard { background: %1; border-radius: 14px; }").arg(theme.formCardColor.name()));
    for (QCheckBox *box : std::as_const(_trustBoxes)) {
        const QSignalBlocker block(box);
        box->setChecked(_trust);
        QFont f = box->font();
        f.setBold(_trust);
        box->setFont(f);
    }
    update();
}

void RiskVerificationPage::selectMethod(int method)
{
    if (method == 0) {
        _method = 0;
        _stopOldDevicePolling();
        _waiting = false;
    } else {
        _method = 1;
    }
    _redraw();
}

void RiskVerificationPage::setTrustThisDevice(bool trust)
{
    _trust = trust;
    _redraw();
}

// ---------------------------------------------------------------- SMS code

void RiskVerificationPage::_sendRiskSmsCode()
{
    if (_counting)
        return;
    _counting = true;
    _secondsLeft = kSmsSeconds;
    _redraw();
    runDetached(_doSendSms(), QStringLiteral("RiskVerificationPage.sendRiskCaptcha"));
}

QCoro::Task<> RiskVerificationPage::_doSendSms()
{
    QPointer<RiskVerificationPage> self(this);
    const bool sent =
        co_await requestGoesThrough([this]() { return AuthApiService::sendRiskCaptcha(_riskSessionId); });
    if (!self)
        co_return;
    if (!sent) {
        _counting = false;
        _redraw();
        co_return;
    }
    ToastUtil::show(QStringLiteral("验证码已发送"));
    _smsTimer = Clock::current().repeating(1s, [this]() { _onSmsTick(); });
}

void RiskVerificationPage::_onSmsTick()
{
    if (_secondsLeft <= 1) {
        _counting = false;
        _smsTimer.reset();
    } else {
        --_secondsLeft;
    }
    _redraw();
}

void RiskVerificationPage::_submitSmsVerification()
{
    if (_submitting)
        return;
    const QString code = _code->text().trimmed();
    if (code.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入短信验证码"));
        return;
    }
    _submitting = true;
    _redraw();
    runDetached(_doSubmitSms(code), QStringLiteral("RiskVerificationPage.submitSms"));
}

QCoro::Task<> RiskVerificationPage::_doSubmitSms(QString code)
{
    QPointer<RiskVerificationPage> self(this);
    try {
        auto login = AuthApiService::login(_userName, _password, _deviceCode, _deviceBrand, _riskSessionId,
                                           QStringLiteral("SMS_CODE"), code);
        std::optional<QJsonObject> result = co_await std::move(login);
        if (!self)
            co_return;
        _submitting = false;
        _redraw();
        auto finish = _finishSignIn(std::move(result), QStringLiteral("验证通过，登录成功！"));
        co_await std::move(finish);
    } catch (...) {
    }
    if (self && _submitting) {
        _submitting = false;
        _redraw();
    }
}

// ---------------------------------------------------------------- old device

void RiskVerificationPage::_startOldDeviceVerify()
{
    if (_waiting)
        return;
    _waiting = true;
    _signInStarted = false;
    _statusMessage = QStringLiteral("正在发送确认请求到旧设备...");
    _redraw();
    runDetached(_doStartOldDevice(), QStringLiteral("RiskVerificationPage.requestOldDeviceVerify"));
}

QCoro::Task<> RiskVerificationPage::_doStartOldDevice()
{
    QPointer<RiskVerificationPage> self(this);
    const bool sent =
        co_await requestGoesThrough([this]() { return AuthApiService::requestOldDeviceVerify(_riskSessionId); });
    if (!self)
        co_return;
    if (!sent) {
        _waiting = false;
        _statusMessage.clear();
        _redraw();
        co_return;
    }
    // The SMS method was chosen while the request was out: nothing to poll for.
    if (!_waiting)
        co_return;
    _statusMessage = QStringLiteral("请求已发送，请在旧设备上点击【确认】...");
    _stopOldDevicePolling();
    _pollTimer = Clock::current().repeating(2s, [this]() { _onPollTick(); });
    _redraw();
}

void RiskVerificationPage::_stopOldDevicePolling()
{
    _pollTimer.reset();
    ++_pollGeneration;
}

void RiskVerificationPage::_onPollTick()
{
    runDetached(_pollOnce(_pollGeneration), QStringLiteral("RiskVerificationPage.poll"));
}

QCoro::Task<> RiskVerificationPage::_pollOnce(quint64 generation)
{
    QPointer<RiskVerificationPage> self(this);
    std::optional<QJsonObject> answer;
    std::exception_ptr error;
    try {
        auto request = AuthApiService::checkRiskStatus(_riskSessionId);
        answer = co_await std::move(request);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        debugPrint(QStringLiteral("Polling risk status error: ") + errorMessage(error));
        co_return;
    }
    // Gone, stopped, or a later request already settled the approval.
    if (!self || !answer || generation != _pollGeneration || !_pollTimer)
        co_return;
    const QString status = json::text(answer->value(QLatin1String("status")));
    const QString message = json::text(answer->value(QLatin1String("message")));
    if (status == QLatin1String("WAITING_OLD_DEVICE_CONFIRM")) {
        _statusMessage = message.isEmpty() ? QStringLiteral("已发送到旧设备，等待确认...") : message;
        _redraw();
    } else if (status == QLatin1String("CONFIRMED")) {
        _stopOldDevicePolling();
        _statusMessage = QStringLiteral("旧设备已确认！正在登录...");
        _redraw();
        if (!_signInStarted) {
            _signInStarted = true;
            runDetached(_reLoginWithOldDevice(), QStringLiteral("RiskVerificationPage.reLoginWithOldDevice"));
        }
    } else if (status == QLatin1String("REJECTED")) {
        _stopOldDevicePolling();
        _waiting = false;
        _statusMessage.clear();
        _redraw();
        ToastUtil::show(QStringLiteral("旧设备已拒绝本次登录"));
    } else if (status == QLatin1String("EXPIRED")) {
        _stopOldDevicePolling();
        ToastUtil::show(QStringLiteral("登录验证已过期，请重新登录"));
        if (_nav.pop)
            _nav.pop({});
    }
}

QCoro::Task<> RiskVerificationPage::_reLoginWithOldDevice()
{
    QPointer<RiskVerificationPage> self(this);
    bool done = false;
    try {
        auto login = AuthApiService::login(_userName, _password, _deviceCode, _deviceBrand, _riskSessionId,
                                           QStringLiteral("OLD_DEVICE"));
        std::optional<QJsonObject> result = co_await std::move(login);
        if (!self)
            co_return;
        auto finish = _finishSignIn(std::move(result), QStringLiteral("旧设备验证通过！"));
        // A sign-in that started no session leaves the request button usable for another try.
        done = co_await std::move(finish);
    } catch (...) {
    }
    if (self && !done) {
        _waiting = false;
        _redraw();
    }
}

QCoro::Task<bool> RiskVerificationPage::_finishSignIn(std::optional<QJsonObject> result, QString successText)
{
    QPointer<RiskVerificationPage> self(this);
    if (!result || result->isEmpty())
        co_return false;
    // Without credentials (a QR sign-in) another risk check would only open this page again.
    if ((_userName.isEmpty() || _password.isEmpty())
        && json::text(result->value(QLatin1String("accessToken"))).isEmpty()) {
        const QString message = json::text(result->value(QLatin1String("message")));
        ToastUtil::show(message.isEmpty() ? QStringLiteral("登录验证失败，请重新登录") : message);
        co_return false;
    }
    // Copied first: a started session may take the page away while the sign-in runs.
    const bool trust = _trust;
    const QString code = _deviceCode;
    const QString brand = _deviceBrand;
    const PageNavigation nav = _nav;
    LoginResultOptions options;
    options.deviceBrand = brand;
    options.deviceCode = code;
    options.skipTrustDialog = true;
    auto handle = CurrentUserNotifier::handleLoginResult(this, _ref, *result, _password, _userName, options);
    const bool ok = co_await std::move(handle);
    if (!ok)
        co_return false;
    if (trust)
        runDetached(silentTrust(code, brand), QStringLiteral("AuthApiService.trustDevice"));
    if (self) {
        ToastUtil::show(successText);
        if (nav.go)
            nav.go(QStringLiteral("/"));
    }
    co_return true;
}

void RiskVerificationPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && _submit)
        _redraw();
}

void RiskVerificationPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
}
