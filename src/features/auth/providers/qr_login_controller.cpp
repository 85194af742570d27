/*
 * Fetches a QR code, polls its status while counting down its life, and passes a confirmed code
 * through an exchange into completeSignIn(). Replies that come too late are recognised by two
 * counters: _epoch for code requests, raised on leaving QR mode, and _generation for polls, raised
 * whenever the timers start or stop. The coroutines hold a QPointer to the controller and check it
 * after waiting, before they touch its members.
 */
#include "features/auth/providers/qr_login_controller.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/toast_util.h"
#include "core/network/api_exception.h"
#include "features/auth/providers/sign_in_flow.h"
#include "features/auth/services/auth_api_service.h"

#include <exception>

namespace {

// The picture as bare Base64, or after the last "," of a data URL; nothing when it is not Base64.
std::optional<QByteArray> decodeImage(QString text)
{
    // "data:image/png;base64,iVBO" becomes "iVBO". Without a comma, lastIndexOf gives -1, so
    // mid(0) keeps the whole text and its ":" makes the decoding fail.
    if (text.startsWith(QLatin1String("data:image")))
        text = text.mid(text.lastIndexOf(u',') + 1);
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

} // namespace

QrLoginController::QrLoginController(QWidget *context, ProviderContainer &ref)
    : QObject(context)
    , _context(context)
    , _ref(ref)
{
}

QrLoginController::~QrLoginController() = default;

void QrLoginController::_fetchQrCode()
{
    // Also raises _generation, so a poll still out for the old code is ignored when it returns.
    _stopQrTimers();
    _loading = true;
    _status = QString::fromLatin1(kWaiting);
    _qrCode.reset();
    _pollToken.reset();
    _qrImage.reset();
    emit changed();
    runDetached(_generate(_epoch), QStringLiteral("QR code generation"));
}

void QrLoginController::leaveQrMode()
{
    // Makes a pending _generate() quit on its reply, so it cannot restart the timers after the
    // mode was left.
    ++_epoch;
    _stopQrTimers();
}

QCoro::Task<> QrLoginController::_generate(quint64 epoch)
{
    QPointer<QrLoginController> self(this);
    std::optional<QJsonObject> reply;
    bool failed = false;
    try {
        reply = co_await AuthApiService::generateQrCode();
    } catch (...) {
        failed = true;
    }
    // Overlapping refreshes: whichever reply arrives last is shown; none after leaving QR mode.
    if (!self || epoch != _epoch)
        co_return;
    std::optional<QByteArray> image;
    if (reply) {
        image = decodeImage(json::text(reply->value(QLatin1String("qrImage"))));
        failed = !image;
    }
    // A thrown error and an unreadable picture both end here; an empty reply without an error does
    // not, and is handled below.
    if (failed) {
        _stopQrTimers();
        _loading = false;
        _status = QString::fromLatin1(kExpired);
        emit changed();
        ToastUtil::show(QStringLiteral("获取二维码失败，请重试"));
        co_return;
    }
    if (!reply)
        co_return; // the spinner stays; the refresh link is still there
    _qrCode = json::textOf(reply->value(QLatin1String("qrCode")));
    _pollToken = json::textOf(reply->value(QLatin1String("pollToken")));
    _qrImage = std::move(image);
    _secondsLeft = kCodeLifeSeconds;
    _loading = false;
    _startQrTimers();
    emit changed();
}

void QrLoginController::_startQrTimers()
{
    _stopQrTimers();
    ++_generation;
    _countdownTimer = Clock::current().repeating(kCountdownInterval, [this]() { _onCountdownTick(); });
    _pollTimer = Clock::current().repeating(kPollInterval, [this]() { _onPollTick(); });
}

void QrLoginController::_stopQrTimers()
{
    ++_generation;
    // _onCountdownTick() gets here from inside its own timer's callback, so a PeriodicTimer must
    // survive being destroyed during a tick.
    _countdownTimer.reset();
    _pollTimer.reset();
}

void QrLoginController::_onCountdownTick()
{
    // With 1 second left, this tick shows 0 and the next one sets the expired status, so zero
    // stays visible for one interval.
    if (_secondsLeft <= 0) {
        _status = QString::fromLatin1(kExpired);
        _stopQrTimers();
    } else {
        --_secondsLeft;
    }
    emit changed();
}

void QrLoginController::_onPollTick()
{
    if (!_qrCode || !_pollToken)
        return;
    // A slow answer is still out for this code: asking again would only pile up requests.
    if (_pollInFlight == _generation)
        return;
    // Set before _poll() starts, because a poll that finished without suspending would clear the
    // mark first and leave it stuck. A mark from an older generation does not block: with 4 marked
    // and _generation at 6, a new poll goes out.
    _pollInFlight = _generation;
    runDetached(_poll(_generation, *_qrCode, *_pollToken), QStringLiteral("QR status poll"));
}

// The strings are taken by value because a refresh can reset _qrCode and _pollToken while the
// coroutine waits.
QCoro::Task<> QrLoginController::_poll(quint64 generation, QString qrCode, QString pollToken)
{
    QPointer<QrLoginController> self(this);
    std::optional<QJsonObject> reply;
    std::exception_ptr failure;
    try {
        reply = co_await AuthApiService::checkQrCodeStatus(qrCode, pollToken);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Clears only its own mark: a late answer from generation 4 must not release a poll marked 6.
    if (_pollInFlight == generation)
        _pollInFlight.reset();
    // The code was replaced, or polling stopped, while the answer travelled.
    if (generation != _generation)
        co_return;
    if (failure) {
        // The error's own text only: it never carries the address, which holds the poll token.
        debugPrint(QStringLiteral("Error checking QR code status: ") + errorMessage(failure));
        // The timers keep running, so the next poll tick tries again.
        co_return;
    }
    if (!reply)
        co_return;

    bool redraw = false;
    if (const auto status = json::textOf(reply->value(QLatin1String("status"))); status && *status != _status) {
        _status = *status;
        redraw = true;
    }
    const bool confirmed = _status == QLatin1String(kConfirmed);
    if (confirmed || _status == QLatin1String(kExpired)) {
        // Read before _stopQrTimers(), which drops the timers this asks about.
        redraw = redraw || timersRunning();
        _stopQrTimers();
    }
    if (redraw)
        emit changed();
    if (!confirmed)
        co_return;

    const QString authCode = json::text(reply->value(QLatin1String("authCode")));
    if (authCode.isEmpty()) {
        ToastUtil::show(QStringLiteral("登录授权码校验失败，请重新扫码"));
        co_return;
    }
    if (_exchangedCode == qrCode)
        co_return;
    // Remembered before the exchange starts and kept if it fails, so another confirmed answer for
    // the same code does not exchange it twice.
    _exchangedCode = qrCode;
    runDetached(_exchange(qrCode, pollToken, authCode), QStringLiteral("QR code exchange"));
}

QCoro::Task<> QrLoginController::_exchange(QString qrCode, QString pollToken, QString authCode)
{
    // Runs to its end even when the card refreshes meanwhile; only the card's going stops it.
    QPointer<QrLoginController> self(this);
    try {
        const std::optional<QJsonObject> result = co_await AuthApiService::exchangeQrCode(qrCode, pollToken, authCode);
        if (!result || !self || !_context)
            co_return;
        PageNavigation home;
        home.go = [](const QString &location) { ToastUtil::navigatorKey().go(location); };
        auto finish = completeSignIn(_context, _ref, *result, {SignInCredentials::Kind::qrCode, {}, {}}, home);
        const bool started = co_await std::move(finish);
        // The controller or its context may have gone during the sign-in, so both are checked
        // again before signalling.
        if (started && self && _context)
            emit signedIn();
    } catch (...) {
        debugPrint(QStringLiteral("Error checking QR code status: ") + errorMessage(std::current_exception()));
    }
}
