/*
 * Drives the send button as a lock held in _counting. _sendVerificationCode opens the captcha,
 * _onCaptchaPassed takes the lock and starts _request, and a successful request starts the timer
 * that calls _onTick. A failed request or the last tick releases the lock, and changed tells the
 * page to redraw.
 */
#include "features/auth/providers/sms_code_controller.h"

#include "core/common/async.h"
#include "core/common/toast_util.h"
#include "features/auth/services/auth_api_service.h"

SmsCodeController::CaptchaHook &SmsCodeController::captchaHook()
{
    static CaptchaHook hook;
    return hook;
}

SmsCodeController::SmsCodeController(QWidget *context)
    : QObject(context)
    , _context(context)
{
}

SmsCodeController::~SmsCodeController() = default;

void SmsCodeController::setLoadingOverlay(OverlayHook overlay)
{
    _overlayHook = std::move(overlay);
}

QString SmsCodeController::buttonText(const QString &idleText, const QString &countingSuffix) const
{
    return _counting ? QString::number(_secondsLeft) + countingSuffix : idleText;
}

void SmsCodeController::_sendVerificationCode(const QString &phoneField)
{
    if (_counting)
        return;
    // Captured now: editing the field while the dialog is open changes nothing.
    const QString phone = phoneField.trimmed();
    if (phone.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入手机号"));
        return;
    }
    const CaptchaHook &hook = captchaHook();
    if (!hook)
        return;
    // The captcha can be answered after the page and this controller are gone, so the callback
    // goes through a guarded pointer.
    QPointer<SmsCodeController> self(this);
    hook(_context, [self, phone](QString captchaId, QString captchaCode) {
        if (self)
            self->_onCaptchaPassed(phone, captchaId, captchaCode);
    });
}

void SmsCodeController::_onCaptchaPassed(const QString &phone, const QString &captchaId,
                                         const QString &captchaCode)
{
    // A second callback of the same dialog must not start a second request.
    if (_counting)
        return;
    // The lock is taken before the request, but the timer starts after it succeeds, so a slow
    // request uses up none of the 60 seconds.
    _counting = true;
    _secondsLeft = kCountdownSeconds;
    emit changed();
    _overlay(QStringLiteral("发送中…"));
    runDetached(_request(phone, captchaId, captchaCode), QStringLiteral("SMS code request"));
}

QCoro::Task<> SmsCodeController::_request(QString phone, QString captchaId, QString captchaCode)
{
    QPointer<SmsCodeController> self(this);
    bool sent = false;
    try {
        co_await AuthApiService::sendSmsCaptcha(phone, captchaId, captchaCode);
        sent = true;
    } catch (...) {
        // The REST client has shown the service's message; nothing more to say.
    }
    // The controller may have died during the await; no member may be touched before this check.
    if (!self)
        co_return;
    _overlay(std::nullopt);
    if (!sent) {
        _counting = false;
        emit changed();
        co_return;
    }
    ToastUtil::show(QStringLiteral("验证码已发送至您的手机"));
    _countdown = Clock::current().repeating(std::chrono::seconds(1), [this]() { _onTick(); });
}

void SmsCodeController::_onTick()
{
    // From 60, 59 ticks lead down to 1 and the 60th releases the button, so the label never shows
    // 0.
    if (_secondsLeft <= 1) {
        _counting = false;
        _countdown.reset();
    } else {
        --_secondsLeft;
    }
    emit changed();
}

void SmsCodeController::_overlay(std::optional<QString> text)
{
    if (_overlayHook)
        _overlayHook(std::move(text));
}
