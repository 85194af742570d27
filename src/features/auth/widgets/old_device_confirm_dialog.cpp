/*
 * Asks on an already signed-in device whether a new login is genuine, and connects all three
 * account dialogs to the code that triggers them. open() keeps one live dialog per risk session in
 * a shared map, and show() awaits the entry's result. Either answer goes through _handleAction()
 * to _doAction(), which closes the dialog only once the request has succeeded. _busy blocks input
 * meanwhile, and _refused records that a request has failed; _redraw() applies both to the
 * buttons. installAccountDialogs() has to run before any of its hooks is needed.
 */
#include "features/auth/widgets/old_device_confirm_dialog.h"

#include "core/common/async.h"
#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/auth/providers/sms_code_controller.h"
#include "features/auth/services/auth_api_service.h"
#include "features/auth/widgets/captcha_dialog.h"
#include "features/auth/widgets/device_trust_dialog.h"
#include "features/auth/widgets/sign_in_kit.h"
#include "shared/widgets/overlay_layer.h"

#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace signin;

namespace {

// The open dialog of each risk session, so a repeated event does not stack another.
QHash<QString, QPointer<OverlayEntry>> &openDialogs()
{
    // One map for the whole process, created on first use. The QPointer values turn null when an
    // entry is destroyed, so a leftover key never leads to a dangling pointer.
    static QHash<QString, QPointer<OverlayEntry>> dialogs;
    return dialogs;
}

} // namespace

OverlayEntry *OldDeviceConfirmDialog::open(QWidget *context, const QString &riskSessionId,
                                           const std::optional<QString> &deviceBrand,
                                           const std::optional<QString> &loginIp,
                                           const std::optional<QString> &requestTime)
{
    // operator[] inserts an empty slot for an unknown session, which is why the path without a
    // layer below removes it again.
    QPointer<OverlayEntry> &slot = openDialogs()[riskSessionId];
    // A repeated event brings the existing dialog forward and ignores the new brand, IP and time,
    // so the details first shown remain.
    if (slot && !slot->isClosed()) {
        slot->raise();
        slot->setFocus();
        return slot;
    }
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer) {
        openDialogs().remove(riskSessionId);
        return nullptr;
    }
    auto *dialog = new OldDeviceConfirmDialog(riskSessionId, deviceBrand, loginIp, requestTime);
    OverlayEntry::Options o;
    o.barrierDismissible = false;
    o.cornerRadius = 16;
    OverlayEntry *entry = layer->showDialog(dialog, QSize(kWidth, dialog->sizeHint().height()), o);
    slot = entry;
    // The entry is also the connection's context, so the handler disappears with it.
    QObject::connect(entry, &OverlayEntry::closed, entry, [riskSessionId, entry]() {
        // Removes the key only if it still points to this entry. Once an entry is closed, open()
        // may already have put a newer dialog for the same session in the slot, and that one must
        // stay registered.
        if (openDialogs().value(riskSessionId) == entry)
            openDialogs().remove(riskSessionId);
    });
    return entry;
}

// True only for an approved login. Rejecting, the close link and a missing overlay layer all give
// false, so the caller cannot tell them apart. Calls for a session whose dialog is still open
// await the same entry.
QCoro::Task<bool> OldDeviceConfirmDialog::show(QWidget *context, QString riskSessionId,
                                               std::optional<QString> deviceBrand, std::optional<QString> loginIp,
                                               std::optional<QString> requestTime)
{
    OverlayEntry *entry = open(context, riskSessionId, deviceBrand, loginIp, requestTime);
    if (!entry)
        co_return false;
    auto wait = entry->result();
    const QVariant result = co_await std::move(wait);
    co_return result.toBool();
}

OldDeviceConfirmDialog::OldDeviceConfirmDialog(QString riskSessionId, std::optional<QString> deviceBrand,
                                               std::optional<QString> loginIp, std::optional<QString> requestTime,
                                               QWidget *parent)
    : QWidget(parent)
    , _riskSessionId(std::move(riskSessionId))
{
    setObjectName(QStringLiteral("OldDeviceConfirmDialog"));
    // Absent and empty values are both skipped, so no label appears without its value. With only
    // an IP given, the box holds that single line.
    if (deviceBrand && !deviceBrand->isEmpty())
        _infoLines << QStringLiteral("设备型号：") + *deviceBrand;
    if (loginIp && !loginIp->isEmpty())
        _infoLines << QStringLiteral("登录 IP：") + *loginIp;
    if (requestTime && !requestTime->isEmpty())
        _infoLines << QStringLiteral("请求时间：") + *requestTime;

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 20);
    col->setSpacing(12);
    auto *badge = new QLabel;
    badge->setPixmap(AppIcon::pixmap(QStringLiteral("warning_amber"), 28, QColor(0xF5A100)));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(56, 56);
    badge->setStyleSheet(QStringLiteral("QLabel { border-radius: 28px; background: rgba(255,170,0,45); }"));
    col->addWidget(badge, 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("新设备登录提醒"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(17);
    title->setFont(tf);
    col->addWidget(title, 0, Qt::AlignHCenter);
    auto *text = new QLabel(QStringLiteral("你的账号正在新设备上登录，是否确认是本人操作？"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text);

    auto *info = new QLabel(_infoLines.join(QLatin1Char('\n')));
    info->setObjectName(QStringLiteral("infoBox"));
    // The details come from outside the dialog; as plain text, any markup in them is shown
    // literally, and the joining newlines still break the lines.
    info->setTextFormat(Qt::PlainText);
    info->setWordWrap(true);
    // Keeps the box visible as an empty strip when no detail was supplied.
    info->setMinimumHeight(24);
    info->setStyleSheet(QStringLiteral("QLabel#infoBox { background: rgba(128,128,128,30); border-radius: 8px; "
                                       "padding: 10px; }"));
    col->addWidget(info);
    col->addSpacing(6);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    _reject = new QPushButton(QStringLiteral("拒绝"));
    _reject->setFixedHeight(40);
    _reject->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; color: %1; "
                                          "border-radius: 10px; background: transparent; }"
                                          "QPushButton:disabled { border-color: palette(mid); color: palette(mid); }")
                               .arg(themeOf(this).dangerColor.name()));
    // Rejecting is a request to the service as well, so the dialog stays open until that has gone
    // through.
    connect(_reject, &QPushButton::clicked, this, [this]() { _handleAction(false); });
    _confirm = new GradientButton(QStringLiteral("确认本人操作"), 40, 10);
    connect(_confirm, &QPushButton::clicked, this, [this]() { _handleAction(true); });
    buttons->addWidget(_reject, 1);
    buttons->addWidget(_confirm, 1);
    col->addLayout(buttons);

    _closeButton = linkButton(QStringLiteral("关闭"));
    // Hidden until a request fails. It then offers a way out that sends no answer, as the barrier
    // cannot be tapped away.
    _closeButton->setVisible(false);
    connect(_closeButton, &QToolButton::clicked, this, [this]() {
        if (!_busy)
            _close(false);
    });
    col->addWidget(_closeButton, 0, Qt::AlignHCenter);
    _redraw();
}

QPushButton *OldDeviceConfirmDialog::confirmButton() const
{
    return _confirm;
}

void OldDeviceConfirmDialog::_redraw()
{
    _reject->setEnabled(!_busy);
    _confirm->setEnabled(!_busy);
    // The spinner runs on the confirm button for either answer, including a rejection.
    _confirm->setBusy(_busy);
    // _refused means a failed request, not the user's refusal. It is never reset, so the link
    // remains through later retries and is merely disabled while one runs.
    _closeButton->setVisible(_refused);
    _closeButton->setEnabled(!_busy);
}

void OldDeviceConfirmDialog::_close(bool result)
{
    closeEnclosingOverlay(this, result);
}

void OldDeviceConfirmDialog::_handleAction(bool approve)
{
    if (_busy)
        return;
    // Set before the request starts, so approve and reject cannot both be sent by quick clicks.
    _busy = true;
    _redraw();
    runDetached(_doAction(approve), QStringLiteral("OldDeviceConfirmDialog.answer"));
}

QCoro::Task<> OldDeviceConfirmDialog::_doAction(bool approve)
{
    QPointer<OldDeviceConfirmDialog> self(this);
    const bool answered = co_await requestGoesThrough([this, approve]() {
        return approve ? AuthApiService::confirmOldDeviceLogin(_riskSessionId)
                       : AuthApiService::rejectOldDeviceLogin(_riskSessionId);
    });
    // The service has accepted the answer at this point, so the toast appears even if the dialog
    // is gone. Only approve, held in the coroutine frame, is read here.
    if (answered)
        ToastUtil::show(approve ? QStringLiteral("已确认允许登录") : QStringLiteral("已拒绝本次登录"));
    if (!self)
        co_return;
    if (answered) {
        // The answer itself becomes the overlay's result: a successful rejection closes with
        // false.
        _close(approve);
        co_return;
    }
    // On failure the buttons come back for another try, now with the close link beneath them.
    _busy = false;
    _refused = true;
    _redraw();
}

void installAccountDialogs()
{
    // The returned entry is dropped; the outcome reaches the controller through onPassed, which
    // runs only after an accepted code.
    SmsCodeController::captchaHook() = [](QWidget *context, SmsCodeController::CaptchaPassed onPassed) {
        CaptchaDialog::open(context, std::move(onPassed));
    };
    CurrentUserNotifier::screens().showDeviceTrust = [](QWidget *context, QString deviceBrand, QString deviceCode) {
        // The hook returns nothing, so the dialog runs detached and its bool result is discarded.
        runDetached(DeviceTrustDialog::show(context, std::move(deviceBrand), std::move(deviceCode)),
                    QStringLiteral("DeviceTrustDialog.show"));
    };
    CurrentUserNotifier::screens().showOldDeviceConfirm =
        [](QWidget *context, std::optional<QString> createTime, std::optional<QString> deviceBrand,
           std::optional<QString> loginIp, QString riskSessionId) {
            // The hook receives the creation time first and the session id last, while show()
            // wants the session id first and the time last. Three of the values share a type, so a
            // mix-up among them would still compile.
            runDetached(OldDeviceConfirmDialog::show(context, std::move(riskSessionId), std::move(deviceBrand),
                                                     std::move(loginIp), std::move(createTime)),
                        QStringLiteral("OldDeviceConfirmDialog.show"));
        };
}
