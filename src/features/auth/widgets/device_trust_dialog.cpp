/*
 * Asks whether to trust the device and reports the answer as the overlay's result. open() shows
 * the dialog and show() awaits its entry, while the buttons lead to _close() directly or through
 * _handleTrust() and _doTrust(). _busy is the one piece of state: it blocks both buttons during
 * the request, and _redraw() must follow each change to make it visible.
 */
#include "features/auth/widgets/device_trust_dialog.h"

#include "core/common/async.h"
#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/auth/services/auth_api_service.h"
#include "features/auth/widgets/sign_in_kit.h"
#include "shared/widgets/overlay_layer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace signin;

namespace {

QLabel *badge(const QString &icon, const QColor &color)
{
    auto *b = new QLabel;
    b->setPixmap(AppIcon::pixmap(icon, 28, color));
    b->setAlignment(Qt::AlignCenter);
    b->setFixedSize(56, 56);
    QColor tint = color;
    tint.setAlpha(40);
    // A radius of half the 56 px side makes a circle. HexArgb is required, since the default
    // name() drops the alpha of 40 and would give a solid disc.
    b->setStyleSheet(QStringLiteral("QLabel { border-radius: 28px; background: %1; }").arg(tint.name(QColor::HexArgb)));
    return b;
}

} // namespace

// Returns null when context has no overlay layer; show() turns that into false.
OverlayEntry *DeviceTrustDialog::open(QWidget *context, QString deviceBrand, QString deviceCode)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        return nullptr;
    auto *dialog = new DeviceTrustDialog(std::move(deviceBrand), std::move(deviceCode));
    OverlayEntry::Options o;
    o.barrierDismissible = false;
    o.cornerRadius = 16;
    return layer->showDialog(dialog, QSize(kWidth, dialog->sizeHint().height()), o);
}

QCoro::Task<bool> DeviceTrustDialog::show(QWidget *context, QString deviceBrand, QString deviceCode)
{
    OverlayEntry *entry = open(context, std::move(deviceBrand), std::move(deviceCode));
    if (!entry)
        co_return false;
    auto wait = entry->result();
    const QVariant result = co_await std::move(wait);
    // An entry closed without a value yields an invalid QVariant, which toBool() reads as false,
    // the same as declining.
    co_return result.toBool();
}

DeviceTrustDialog::DeviceTrustDialog(QString deviceBrand, QString deviceCode, QWidget *parent)
    : QWidget(parent)
    , _deviceBrand(std::move(deviceBrand))
    , _deviceCode(std::move(deviceCode))
{
    setObjectName(QStringLiteral("DeviceTrustDialog"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 20);
    col->setSpacing(12);
    col->addWidget(badge(QStringLiteral("verified_user"), themeExt(this).primaryColor), 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("信任当前设备"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(17);
    title->setFont(tf);
    col->addWidget(title, 0, Qt::AlignHCenter);
    auto *text = new QLabel(QStringLiteral("是否将当前设备加入受信任列表？后续在此设备登录时可减少身份验证。"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text);
    col->addSpacing(6);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    _decline = new QPushButton(QStringLiteral("暂不信任"));
    _decline->setFixedHeight(40);
    _decline->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: 10px; "
                                           "background: transparent; }"));
    // Declining sends nothing to the service; it just closes with false.
    connect(_decline, &QPushButton::clicked, this, [this]() {
        if (!_busy)
            _close(false);
    });
    _trust = new GradientButton(QStringLiteral("信任该设备"), 40, 10);
    connect(_trust, &QPushButton::clicked, this, &DeviceTrustDialog::_handleTrust);
    buttons->addWidget(_decline, 1);
    buttons->addWidget(_trust, 1);
    col->addLayout(buttons);
    // Comes last because _redraw() uses both buttons without null checks.
    _redraw();
}

QPushButton *DeviceTrustDialog::trustButton() const
{
    return _trust;
}

void DeviceTrustDialog::_redraw()
{
    _decline->setEnabled(!_busy);
    _trust->setEnabled(!_busy);
    _trust->setBusy(_busy);
}

void DeviceTrustDialog::_close(bool result)
{
    closeEnclosingOverlay(this, result);
}

void DeviceTrustDialog::_handleTrust()
{
    if (_busy)
        return;
    // Set before the coroutine starts, so a second click already meets the guard above.
    _busy = true;
    _redraw();
    runDetached(_doTrust(), QStringLiteral("DeviceTrustDialog.trust"));
}

QCoro::Task<> DeviceTrustDialog::_doTrust()
{
    // The overlay may be gone when the request returns; self tells whether members can still be
    // used.
    QPointer<DeviceTrustDialog> self(this);
    const bool trusted =
        co_await requestGoesThrough([this]() { return AuthApiService::trustDevice(_deviceCode, _deviceBrand); });
    // Shown before the self check because the device is trusted even if the dialog has disappeared
    // meanwhile; the toast uses no member.
    if (trusted)
        ToastUtil::show(QStringLiteral("已将当前设备加入受信任列表"));
    if (!self)
        co_return;
    if (trusted) {
        _close(true);
        co_return;
    }
    // After a failure the dialog stays open with both buttons enabled again, so the user can retry
    // or decline.
    _busy = false;
    _redraw();
}
