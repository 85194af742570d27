#pragma once

#include "core/common/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// The SMS-code button of the sign-in, registration and reset pages: phone
// check, image captcha, the request, then a 60-second lock. One per page; it
// dies with the page, and its countdown with it.
class SmsCodeController final : public QObject {
    Q_OBJECT
public:
    static constexpr int kCountdownSeconds = 60;

    using CaptchaPassed = std::function<void(QString captchaId, QString captchaCode)>;
    // Opens the image-captcha dialog (modal, not closed by a tap outside) and
    // calls back only when the answer was accepted; cancelling calls nothing.
    using CaptchaHook = std::function<void(QWidget *context, CaptchaPassed onPassed)>;
    // The text to show in the loading overlay, or nothing to hide it.
    using OverlayHook = std::function<void(std::optional<QString> text)>;

    // The process-wide captcha step. Until the dialog installs itself it never
    // calls back, so no SMS is requested without a passed captcha.
    [[nodiscard]] static CaptchaHook &captchaHook();

    // The context is the hosting page; it also owns the controller.
    explicit SmsCodeController(QWidget *context);
    ~SmsCodeController() override;

    // The narrow pages show "发送中…" while the request runs.
    void setLoadingOverlay(OverlayHook overlay);

    [[nodiscard]] bool counting() const { return _counting; }
    [[nodiscard]] int secondsLeft() const { return _secondsLeft; }
    // The button's label: the idle text, or the seconds left followed by the suffix.
    [[nodiscard]] QString buttonText(const QString &idleText, const QString &countingSuffix) const;

    // The send button's action; phoneField is the field's text at the tap.
    // Ignored while counting (the button is inert then).
    void _sendVerificationCode(const QString &phoneField);

signals:
    void changed();

private:
    void _onCaptchaPassed(const QString &phone, const QString &captchaId, const QString &captchaCode);
    QCoro::Task<> _request(QString phone, QString captchaId, QString captchaCode);
    void _onTick();
    void _overlay(std::optional<QString> text);

    QPointer<QWidget> _context;
    OverlayHook _overlayHook;
    bool _counting = false;
    int _secondsLeft = kCountdownSeconds;
    std::unique_ptr<ClockTimer> _countdown;
};
