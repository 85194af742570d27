#include "features/auth/pages/qr_login_confirm_page.h"

#include "core/common/async.h"
#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/auth/services/auth_api_service.h"
#include "shared/services/shell_hooks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// One call to the service under the loading veil. False when it threw (the
// HTTP layer has shown the reason); nothing when the page went away meanwhile.
template<typename Call>
QCoro::Task<std::optional<bool>> underLoading(QWidget *page, QString label, Call call)
{
    QPointer<QWidget> guard(page);
    ShellHooks::showLoading()(page, label);
    bool ok = true;
    try {
        auto task = call();
        co_await std::move(task);
    } catch (...) {
        ok = false;
    }
    ShellHooks::hideLoading()();
    if (!guard)
        co_return std::nullopt;
    co_return ok;
}

} // namespace

QrLoginConfirmPage::QrLoginConfirmPage(QString qrCode, std::optional<QString> error, PageNavigation navigation,
                                       QWidget *parent)
    : QWidget(parent)
    , _qrCode(std::move(qrCode))
    , _error(std::move(error))
    , _nav(std::move(navigation))
{
    setAutoFillBackground(true);
    const bool failure = _error.has_value();
    auto *layout = new QVBoxLayout(this);

    auto *bar = new QHBoxLayout;
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("qrConfirmClose"));
    close->setIcon(AppIcon::icon(QStringLiteral("close"), 22, palette().color(QPalette::WindowText)));
    close->setIconSize(QSize(22, 22));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this, failure]() {
        if (failure) {
            if (_nav.go)
                _nav.go(QStringLiteral("/"));
        } else {
            runDetached(handleCancel(), QStringLiteral("QrLoginConfirmPage.handleCancel"));
        }
    });
    auto *title = plainLabel(failure ? QStringLiteral("扫码失败") : QStringLiteral("确认登录"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    bar->addWidget(close);
    bar->addWidget(title, 1);
    bar->addSpacing(close->sizeHint().width());
    layout->addLayout(bar);
    layout->addStretch(1);

    auto *badge = new QLabel(this);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(failure ? AppIcon::pixmap(QStringLiteral("error_outline"), 64, themeOf(this).dangerColor)
                             : AppIcon::pixmap(QStringLiteral("computer"), 64, themeOf(this).primaryColor));
    layout->addWidget(badge);

    auto *heading = plainLabel(failure ? QStringLiteral("扫码登录失效") : QStringLiteral("Orvane网页版登录确认"), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    if (failure) {
        layout->addWidget(plainLabel(*_error, this));
        auto *hint = plainLabel(QStringLiteral("此二维码已失效，请在电脑端刷新二维码后重新扫描。"), this);
        QFont hintFont = hint->font();
        hintFont.setPointSizeF(hintFont.pointSizeF() * 0.85);
        hint->setFont(hintFont);
        layout->addWidget(hint);
    } else {
        layout->addWidget(plainLabel(
            QStringLiteral("请确认是否在网页端/桌面端登录您的账号？为了保障您的账号安全，请确认是您本人的操作。"), this));
    }
    layout->addStretch(1);

    _first = new QPushButton(failure ? QStringLiteral("重新扫码") : QStringLiteral("确认登录"), this);
    _first->setObjectName(QStringLiteral("qrConfirmFirst"));
    _second = new QPushButton(failure ? QStringLiteral("返回首页") : QStringLiteral("取消登录"), this);
    _second->setObjectName(QStringLiteral("qrConfirmSecond"));
    _first->setMinimumHeight(44);
    _second->setMinimumHeight(44);
    layout->addWidget(_first);
    layout->addWidget(_second);
    layout->addSpacing(24);

    if (failure) {
        connect(_first, &QPushButton::clicked, this, [this]() {
            if (_nav.replace)
                _nav.replace(QStringLiteral("/scan_qr"), {});
        });
        connect(_second, &QPushButton::clicked, this, [this]() {
            if (_nav.go)
                _nav.go(QStringLiteral("/"));
        });
    } else {
        connect(_first, &QPushButton::clicked, this,
                [this]() { runDetached(handleConfirm(), QStringLiteral("QrLoginConfirmPage.handleConfirm")); });
        connect(_second, &QPushButton::clicked, this,
                [this]() { runDetached(handleCancel(), QStringLiteral("QrLoginConfirmPage.handleCancel")); });
    }
}

QCoro::Task<> QrLoginConfirmPage::handleConfirm()
{
    if (_busy)
        co_return;
    _busy = true;
    const std::optional<bool> outcome = co_await underLoading(
        this, QStringLiteral("正在确认…"), [code = _qrCode]() { return AuthApiService::confirmQrCode(code); });
    if (!outcome)
        co_return;
    if (*outcome) {
        ToastUtil::show(QStringLiteral("登录成功"));
        if (_nav.go)
            _nav.go(QStringLiteral("/"));
    } else {
        _busy = false;
    }
    emit finishedCall();
}

QCoro::Task<> QrLoginConfirmPage::handleCancel()
{
    if (_busy)
        co_return;
    _busy = true;
    const std::optional<bool> outcome = co_await underLoading(
        this, QStringLiteral("正在取消…"), [code = _qrCode]() { return AuthApiService::cancelQrCode(code); });
    if (!outcome)
        co_return;
    if (*outcome)
        ToastUtil::show(QStringLiteral("已取消登录"));
    if (_nav.go)
        _nav.go(QStringLiteral("/"));
    emit finishedCall();
}
