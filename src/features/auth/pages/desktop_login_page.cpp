#include "features/auth/pages/desktop_login_page.h"

#include "core/common/async.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/network/secure_storage_helper.h"
#include "core/theme/app_settings_providers.h"
#include "core/theme/app_themes.h"
#include "features/auth/providers/qr_login_controller.h"
#include "features/auth/providers/sign_in_flow.h"
#include "features/auth/services/auth_api_service.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/widgets/spinner.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace signin;

namespace {

constexpr int kBoxSize = 180;
constexpr int kBadgeSize = 60;
// The code box is white in either theme.
constexpr QRgb kBoxText = 0x333333;

QString termsLocation()
{
    return QStringLiteral("/agreement?title=服务协议&key=TERMS_OF_SERVICE");
}
QString privacyLocation()
{
    return QStringLiteral("/agreement?title=隐私政策&key=PRIVACY_POLICY");
}

using dialog_style::plainLabel;

// The card's links carry a symbol beside the text.
QToolButton *cardLink(const QString &text, QWidget *parent)
{
    QToolButton *b = textButton(text, parent);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}

// The card's fields paint with QPalette::Text, so it is coloured too.
void setTextColor(QWidget *w, const QColor &color)
{
    dialog_style::setTextColor(w, color, true);
}

// The card itself: rounded, bordered, its children clipped to the shape.
class CardFrame final : public QWidget {
public:
    explicit CardFrame(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(DesktopLoginPage::kCardWidth, DesktopLoginPage::kCardHeight);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkMode(this);
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(dark ? 0.12 : 0.08);
        p.setPen(QPen(border, 1));
        p.setBrush(dark ? QColor(0xFF1E1F24) : QColor(Qt::white));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    }
    void resizeEvent(QResizeEvent *) override
    {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 20, 20);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
};

// The corner badge: the primary colour above the diagonal, the other mode's symbol on it.
class CornerBadge final : public QWidget {
public:
    CornerBadge(std::function<bool()> qrMode, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , _qrMode(std::move(qrMode))
        , _onTap(std::move(onTap))
    {
        setFixedSize(kBadgeSize, kBadgeSize);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = themeExt(this).primaryColor;
        fill.setAlphaF(0.85);
        QPainterPath triangle(QPointF(width(), 0));
        triangle.lineTo(0, 0);
        triangle.lineTo(width(), height());
        triangle.closeSubpath();
        p.fillPath(triangle, fill);
        const QRectF symbol(width() - 8 - 20, 8, 20, 20);
        paintSymbol(p, _qrMode() ? Symbol::computer : Symbol::scanner, symbol, Qt::white);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onTap();
    }

private:
    std::function<bool()> _qrMode;
    std::function<void()> _onTap;
};

// The white code box; what it shows comes from the card.
class QrCodeBox final : public QWidget {
public:
    QrCodeBox(DesktopLoginPage &card, QWidget *parent)
        : QWidget(parent)
        , _card(card)
    {
        setFixedSize(kBoxSize, kBoxSize);
        // Room around the 32 px arc for its pen.
        _spinner = new Spinner(
            {.frame = 32, .room = 36, .lineWidth = 3, .turnMs = 1000, .wholeDegrees = true, .restAngle = 90}, this);
        _spinner->setGeometry(QRect(rect().center() - QPoint(18, 18), QSize(36, 36)));
        _spinner->hide();
    }

    void redraw()
    {
        _spinner->setVisible(_card.boxContent() == DesktopLoginPage::BoxContent::spinner);
        setCursor(_card.qrController().status() == QLatin1String(QrLoginController::kExpired)
                      ? Qt::PointingHandCursor
                      : Qt::ArrowCursor);
        bool changed = _shown != _card.boxContent();
        _shown = _card.boxContent();
        const auto &bytes = _card.qrController().qrImage();
        if (bytes != _imageBytes) {
            _imageBytes = bytes;
            _image = QPixmap();
            if (bytes)
                _image.loadFromData(*bytes);
            changed = true;
        }
        // Called on every countdown tick; repainting an unchanged box would blur its shadow again.
        if (changed)
            update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        const QRectF inner = QRectF(rect()).adjusted(12, 12, -12, -12);
        const QColor primary = themeExt(this).primaryColor;
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        switch (_card.boxContent()) {
        case DesktopLoginPage::BoxContent::spinner:
            break; // the spinner child turns on top
        case DesktopLoginPage::BoxContent::expiredVeil:
            paintImage(p, inner);
            p.setBrush(QColor(255, 255, 255, 230));
            p.drawRoundedRect(QRectF(rect()), 12, 12);
            paintSymbol(p, Symbol::refresh, QRectF(width() / 2.0 - 20, 42, 40, 40), Qt::gray);
            p.setPen(QColor(kBoxText));
            p.drawText(QRectF(0, 92, width(), 20), Qt::AlignCenter, QStringLiteral("二维码已过期"));
            p.setPen(primary);
            p.drawText(QRectF(0, 116, width(), 20), Qt::AlignCenter, QStringLiteral("点击刷新"));
            break;
        case DesktopLoginPage::BoxContent::scanned:
            paintSymbol(p, Symbol::checkCircle, QRectF(width() / 2.0 - 30, 40, 60, 60), primary);
            p.setPen(QColor(kBoxText));
            p.drawText(QRectF(0, 112, width(), 22), Qt::AlignCenter, QStringLiteral("扫码成功"));
            break;
        case DesktopLoginPage::BoxContent::image:
            paintImage(p, inner);
            break;
        case DesktopLoginPage::BoxContent::nothing:
            break;
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton
            && _card.qrController().status() == QLatin1String(QrLoginController::kExpired))
            _card.refreshQrCode();
    }

private:
    void paintImage(QPainter &p, const QRectF &inner)
    {
        if (_image.isNull())
            return;
        const QRectF picture(inner.center() - QPointF(75, 75), QSizeF(150, 150));
        p.drawPixmap(picture, _image, QRectF(_image.rect()));
        const QRectF tile(inner.center() - QPointF(20, 20), QSizeF(40, 40));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(tile, 8, 8);
        paintLogo(p, QRectF(inner.center() - QPointF(16, 16), QSizeF(32, 32)), 6, 18);
    }

    DesktopLoginPage &_card;
    std::optional<QByteArray> _imageBytes;
    std::optional<DesktopLoginPage::BoxContent> _shown;
    QPixmap _image;
    Spinner *_spinner;
};

// The QR mode's column; paints the code box's shadow under it.
class QrModePage final : public QWidget {
public:
    QWidget *box = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!box)
            return;
        QPainter p(this);
        _shadow.paint(p, box->geometry(), devicePixelRatioF());
    }

private:
    CachedShadow _shadow{QColor(0, 0, 0, 30), 16, QPointF(0, 2), 12};
};

} // namespace

DesktopLoginPage::DesktopLoginPage(ProviderContainer &ref, std::optional<QString> mode, PageNavigation navigation,
                                   QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _mode(std::move(mode))
    , _nav(std::move(navigation))
    , _qr(new QrLoginController(this, ref))
{
    _card = new CardFrame(this);

    auto *column = new QVBoxLayout(_card);
    column->setContentsMargins(40, 20, 40, 28);
    column->setSpacing(0);

    _themeButton = new QToolButton(_card);
    _themeButton->setObjectName(QStringLiteral("themeSwitch"));
    _themeButton->setAutoRaise(true);
    _themeButton->setIconSize(QSize(20, 20));
    _themeButton->setFixedSize(28, 28);
    _themeButton->setCursor(Qt::PointingHandCursor);
    connect(_themeButton, &QToolButton::clicked, this, &DesktopLoginPage::toggleTheme);
    _badge = new CornerBadge([this]() { return _qrMode; }, [this]() { switchMode(); }, _card);
    _badge->setObjectName(QStringLiteral("cornerBadge"));

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addStretch(1);
    header->addWidget(new LogoMark(36, 8, _card));
    _title = plainLabel(QStringLiteral("Orvane"), 24, true, _card);
    header->addWidget(_title);
    header->addStretch(1);
    column->addSpacing(24);
    column->addLayout(header);

    _modes = new QStackedWidget(_card);
    _modes->addWidget(_buildQrCodeLayout());
    _modes->addWidget(_buildAccountLayout());
    column->addStretch(1);
    column->addWidget(_modes);
    column->addStretch(1);

    _agreementRow = new QWidget(_card);
    auto *agreement = new QHBoxLayout(_agreementRow);
    agreement->setContentsMargins(0, 0, 0, 0);
    agreement->setSpacing(4);
    _agreementBox = new QCheckBox(_agreementRow);
    _agreementBox->setObjectName(QStringLiteral("agreementTick"));
    connect(_agreementBox, &QCheckBox::toggled, this, &DesktopLoginPage::setAgreementTicked);
    auto *terms = new QLabel(_agreementRow);
    terms->setObjectName(QStringLiteral("agreementText"));
    terms->setTextFormat(Qt::RichText);
    terms->setText(QStringLiteral("我已阅读并同意 <a href=\"terms\" style=\"text-decoration:none\">服务协议</a> 与 "
                                  "<a href=\"privacy\" style=\"text-decoration:none\">隐私政策</a>"));
    connect(terms, &QLabel::linkActivated, this, [this](const QString &link) {
        if (_nav.push)
            _nav.push(link == QLatin1String("terms") ? termsLocation() : privacyLocation());
    });
    agreement->addStretch(1);
    agreement->addWidget(_agreementBox);
    agreement->addWidget(terms);
    agreement->addStretch(1);
    column->addWidget(_agreementRow);

    connect(_qr, &QrLoginController::changed, this, &DesktopLoginPage::_redrawQr);
    _applyTheme();
    _redrawMode();

    runDetached(_loadSavedCredentials(), QStringLiteral("DesktopLoginPage._loadSavedCredentials"));
    _qr->_fetchQrCode();
}

DesktopLoginPage::~DesktopLoginPage()
{
    _qr->leaveQrMode();
}

bool DesktopLoginPage::isAddMode() const
{
    return _mode == QLatin1String("add");
}

QWidget *DesktopLoginPage::_buildQrCodeLayout()
{
    auto *page = new QrModePage;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _qrTitle = plainLabel(QStringLiteral("扫码登录"), 20, true, page);
    _qrSubtitle = plainLabel(QString(), 13, false, page);
    _qrSubtitle->setObjectName(QStringLiteral("qrSubtitle"));
    _codeBox = new QrCodeBox(*this, page);
    _codeBox->setObjectName(QStringLiteral("qrCodeBox"));
    page->box = _codeBox;
    _belowBox = new QStackedWidget(page);
    _belowBox->setFixedHeight(28);
    _countdown = plainLabel(QString(), 13, false, _belowBox);
    _countdown->setObjectName(QStringLiteral("qrCountdown"));
    _countdown->setAlignment(Qt::AlignCenter);
    _refreshLink = cardLink(QStringLiteral("刷新二维码"), _belowBox);
    _refreshLink->setObjectName(QStringLiteral("qrRefresh"));
    connect(_refreshLink, &QToolButton::clicked, this, &DesktopLoginPage::refreshQrCode);
    auto *linkHolder = new QWidget(_belowBox);
    auto *linkRow = new QHBoxLayout(linkHolder);
    linkRow->setContentsMargins(0, 0, 0, 0);
    linkRow->addStretch(1);
    linkRow->addWidget(_refreshLink);
    linkRow->addStretch(1);
    _belowBox->addWidget(_countdown);
    _belowBox->addWidget(linkHolder);

    column->addWidget(_qrTitle, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(_qrSubtitle, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(_codeBox, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(_belowBox);
    return page;
}

QWidget *DesktopLoginPage::_buildInputContainer(Symbol symbol, QLineEdit *field, QWidget *trailing)
{
    return new InputBox(symbol, field, 48, 10, trailing);
}

QWidget *DesktopLoginPage::_buildAccountLayout()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *title = plainLabel(QStringLiteral("账号登录"), 20, true, page);
    _account = new QLineEdit;
    _account->setObjectName(QStringLiteral("accountInput"));
    _account->setPlaceholderText(QStringLiteral("请输入账号"));
    _password = new QLineEdit;
    _password->setObjectName(QStringLiteral("passwordInput"));
    _password->setPlaceholderText(QStringLiteral("请输入密码"));
    _password->setEchoMode(QLineEdit::Password);
    connect(_password, &QLineEdit::textEdited, this, &DesktopLoginPage::_onPasswordEdited);
    _eye = new EyeButton;
    _eye->setObjectName(QStringLiteral("passwordEye"));
    connect(_eye, &QToolButton::clicked, this, &DesktopLoginPage::togglePasswordHidden);

    auto *button = new GradientButton(QStringLiteral("登录"), 46, 10);
    button->setObjectName(QStringLiteral("loginButton"));
    QFont buttonFont = button->font();
    buttonFont.setPixelSize(16);
    button->setFont(buttonFont);
    connect(button, &QPushButton::clicked, this, &DesktopLoginPage::_handleLogin);
    // click() does nothing while the button is disabled.
    connect(_password, &QLineEdit::returnPressed, button, &QAbstractButton::click);

    auto *links = new QHBoxLayout;
    auto *registerLink = cardLink(QStringLiteral("注册账号"), page);
    registerLink->setObjectName(QStringLiteral("registerLink"));
    setTextColor(registerLink, themeExt(this).primaryColor);
    connect(registerLink, &QToolButton::clicked, this, [this]() {
        if (_nav.push)
            _nav.push(isAddMode() ? QStringLiteral("/register?mode=add") : QStringLiteral("/register"));
    });
    auto *forgot = cardLink(QStringLiteral("忘记密码?"), page);
    forgot->setObjectName(QStringLiteral("forgotLink"));
    connect(forgot, &QToolButton::clicked, this, []() { ToastUtil::show(QStringLiteral("找回密码请在手机端操作")); });
    links->addWidget(registerLink);
    links->addStretch(1);
    links->addWidget(forgot);

    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(28);
    column->addWidget(_buildInputContainer(Symbol::phone, _account));
    column->addSpacing(16);
    column->addWidget(_buildInputContainer(Symbol::lock, _password, _eye));
    column->addSpacing(28);
    column->addWidget(button);
    column->addSpacing(12);
    column->addLayout(links);
    return page;
}

QCoro::Task<> DesktopLoginPage::_loadSavedCredentials()
{
    if (isAddMode())
        co_return;
    QPointer<DesktopLoginPage> self(this);
    const SavedCredentials saved = co_await readSavedCredentials();
    if (!self)
        co_return;
    if (const auto account = saved.accountFieldText())
        _account->setText(*account);
    if (saved.password && !saved.password->isEmpty()) {
        _password->setText(*saved.password);
        _passwordFromStorage = true;
        _passwordHidden = true;
        _redrawMode();
    }
}

void DesktopLoginPage::_onPasswordEdited()
{
    if (!_passwordFromStorage)
        return;
    // Editing a stored password starts a new one: what was saved is never shown.
    _passwordFromStorage = false;
    _redrawMode();
}

void DesktopLoginPage::switchMode()
{
    _qrMode = !_qrMode;
    if (_qrMode)
        _qr->_fetchQrCode();
    else
        _qr->leaveQrMode();
    _redrawMode();
}

void DesktopLoginPage::refreshQrCode()
{
    _qr->_fetchQrCode();
}

void DesktopLoginPage::toggleTheme()
{
    const ThemeMode next = isDarkMode(this) ? ThemeMode::light : ThemeMode::dark;
    themeModeProvider(_ref).setValue(next);
    runDetached(SecureStorageHelper::write(QStringLiteral("theme_mode"), themeModeName(next)),
                QStringLiteral("theme_mode write"));
}

void DesktopLoginPage::togglePasswordHidden()
{
    if (_passwordFromStorage)
        return;
    _passwordHidden = !_passwordHidden;
    _redrawMode();
}

void DesktopLoginPage::setAgreementTicked(bool ticked)
{
    _agreed = ticked;
    if (_agreementBox->isChecked() != ticked)
        _agreementBox->setChecked(ticked);
}

void DesktopLoginPage::_handleLogin()
{
    if (!_agreed) {
        ToastUtil::show(QStringLiteral("请先同意服务协议与隐私政策"));
        return;
    }
    const QString account = _account->text().trimmed();
    const QString password = _password->text().trimmed();
    if (account.isEmpty() || password.isEmpty()) {
        ToastUtil::show(QStringLiteral("手机号或密码不能为空"));
        return;
    }
    if (_loginRunning)
        return;
    runDetached(_doLogin(account, password), QStringLiteral("DesktopLoginPage._handleLogin"));
}

QCoro::Task<> DesktopLoginPage::_doLogin(QString account, QString password)
{
    QPointer<DesktopLoginPage> self(this);
    _loginRunning = true;
    try {
        const std::optional<QJsonObject> result = co_await AuthApiService::login(account, password);
        if (self && result) {
            auto finish = completeSignIn(this, _ref, *result, {SignInCredentials::Kind::password, account, password},
                                         _nav);
            co_await std::move(finish);
        }
    } catch (...) {
        // The REST layer has shown its message; nothing is stored.
    }
    if (self)
        _loginRunning = false;
}

DesktopLoginPage::BoxContent DesktopLoginPage::boxContent() const
{
    if (_qr->isLoading())
        return BoxContent::spinner;
    if (_qr->status() == QLatin1String(QrLoginController::kExpired))
        return BoxContent::expiredVeil;
    if (_qr->status() == QLatin1String(QrLoginController::kScanned))
        return BoxContent::scanned;
    if (_qr->qrImage() && !_qr->qrImage()->isEmpty())
        return BoxContent::image;
    return BoxContent::nothing;
}

QString DesktopLoginPage::subtitleText() const
{
    return _qrSubtitle->text();
}

QString DesktopLoginPage::countdownText() const
{
    return _belowBox->currentWidget() == _countdown ? _countdown->text() : QString();
}

QColor DesktopLoginPage::countdownColor() const
{
    return _countdown->palette().color(QPalette::WindowText);
}

void DesktopLoginPage::_redrawQr()
{
    _qrSubtitle->setText(_qr->status() == QLatin1String(QrLoginController::kScanned)
                             ? QStringLiteral("已扫码，请在手机上确认登录")
                             : QStringLiteral("请使用Orvane手机客户端扫描二维码"));
    if (_qr->showsCountdown()) {
        const int left = _qr->secondsLeft();
        _countdown->setText(QStringLiteral("有效期剩 ") + QString::number(left) + QStringLiteral(" 秒"));
        setTextColor(_countdown, left >= 30 ? themeExt(this).primaryColor : QColor(Qt::red));
        _belowBox->setCurrentWidget(_countdown);
    } else {
        _belowBox->setCurrentIndex(1);
    }
    static_cast<QrCodeBox *>(_codeBox)->redraw();
}

void DesktopLoginPage::_redrawMode()
{
    _modes->setCurrentIndex(_qrMode ? 0 : 1);
    _agreementRow->setVisible(!_qrMode);
    _password->setEchoMode(_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    _eye->setPasswordHidden(_passwordHidden);
    _eye->setEnabled(!_passwordFromStorage);
    _badge->update();
    _redrawQr();
}

void DesktopLoginPage::_applyTheme()
{
    const bool dark = isDarkMode(this);
    const QColor text = palette().color(QPalette::WindowText);
    _themeButton->setIcon(symbolIcon(dark ? Symbol::sun : Symbol::moon, text));
    _themeButton->setToolTip(dark ? QStringLiteral("切换到浅色模式") : QStringLiteral("切换到深色模式"));
    QColor subtitle = text;
    subtitle.setAlphaF(0.6);
    setTextColor(_qrSubtitle, subtitle);
    if (auto *forgot = findChild<QToolButton *>(QStringLiteral("forgotLink")))
        setTextColor(forgot, subtitle);
    if (auto *reg = findChild<QToolButton *>(QStringLiteral("registerLink")))
        setTextColor(reg, themeExt(this).primaryColor);
    _refreshLink->setIcon(symbolIcon(Symbol::refresh, themeExt(this).primaryColor, 14));
    setTextColor(_refreshLink, themeExt(this).primaryColor);
    if (_eye)
        _redrawMode();
}

void DesktopLoginPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkMode(this);
    p.fillRect(rect(), dark ? QColor(0xFF121316) : QColor(0xFFF2F4F7));
    QColor primary = themeExt(this).primaryColor;
    primary.setAlphaF(dark ? 0.10 : 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(primary);
    p.drawEllipse(QRectF(-120, -120, 400, 400));
    QColor cyan = AppThemes::accentGradient().value(1);
    cyan.setAlphaF(dark ? 0.08 : 0.07);
    p.setBrush(cyan);
    p.drawEllipse(QRectF(width() - 330, height() - 330, 500, 500));
    _cardShadow.paint(p, _card->geometry(), devicePixelRatioF());
}

void DesktopLoginPage::resizeEvent(QResizeEvent *)
{
    _card->move((width() - kCardWidth) / 2, (height() - kCardHeight) / 2);
    _themeButton->move(16, 16);
    _badge->move(kCardWidth - kBadgeSize, 0);
    _badge->raise();
}

void DesktopLoginPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && _eye)
        _applyTheme();
}
