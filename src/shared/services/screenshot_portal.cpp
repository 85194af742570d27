#include "shared/services/screenshot_portal.h"

#include "core/common/signal_wait.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QRandomGenerator>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace {

using screenshot_portal_detail::ResponseReceiver;

// How long a portal that is not running yet may take to start and answer.
constexpr int kAvailabilityTimeoutMs = 5000;

// Portal answers: 0 done, 1 cancelled by the user, anything else failed.
constexpr uint kResponseDone = 0;
constexpr uint kResponseCancelled = 1;

QString newHandleToken()
{
    return QStringLiteral("orvane_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// Hears every Response of the portal for as long as it lives.
class ResponseSubscription final {
public:
    ResponseSubscription(QDBusConnection bus, ResponseReceiver *receiver)
        : _bus(std::move(bus))
        , _receiver(receiver)
    {
        // Any path: older portals choose the request path themselves.
        _bus.connect(QString::fromLatin1(ScreenshotPortal::kService), QString(),
                     QString::fromLatin1(ScreenshotPortal::kRequestInterface), QStringLiteral("Response"), _receiver,
                     SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    }
    ~ResponseSubscription()
    {
        _bus.disconnect(QString::fromLatin1(ScreenshotPortal::kService), QString(),
                        QString::fromLatin1(ScreenshotPortal::kRequestInterface), QStringLiteral("Response"), _receiver,
                        SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    }
    ResponseSubscription(const ResponseSubscription &) = delete;
    ResponseSubscription &operator=(const ResponseSubscription &) = delete;

private:
    QDBusConnection _bus;
    ResponseReceiver *_receiver;
};

} // namespace

std::optional<ResponseReceiver::Answer> ResponseReceiver::answerFor(const QString &path) const
{
    const auto found = _answers.constFind(path);
    if (found == _answers.constEnd())
        return std::nullopt;
    return *found;
}

void ResponseReceiver::onResponse(uint response, const QVariantMap &results, const QDBusMessage &message)
{
    _answers.insert(message.path(), Answer{response, results});
    emit answered();
}

ScreenshotPortal::ScreenshotPortal(QDBusConnection bus)
    : _bus(std::move(bus))
{
}

QCoro::Task<bool> ScreenshotPortal::isAvailable() const
{
    QDBusConnection bus = _bus;
    if (!bus.isConnected())
        co_return false;
    // The frontend exports the interface only when a backend implements it.
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QString::fromLatin1(kInterface) << QStringLiteral("version");
    const QDBusMessage reply = co_await bus.asyncCall(get, kAvailabilityTimeoutMs);
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<std::optional<QImage>> ScreenshotPortal::capture() const
{
    QDBusConnection bus = _bus;
    if (!bus.isConnected())
        throw std::runtime_error("no session bus");
    const QString token = newHandleToken();
    const auto receiver = std::make_unique<ResponseReceiver>();
    // Listening before the call: the answer may come before the call's reply does.
    const ResponseSubscription subscription(bus, receiver.get());

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Screenshot"));
    // Our own region picker follows, so the portal is asked for the plain screen.
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("modal"), true},
                              {QStringLiteral("interactive"), false}};
    call << QString() << options;
    const QDBusMessage reply = co_await bus.asyncCall(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw std::runtime_error("the screenshot portal refused the request: " + reply.errorName().toStdString());
    const QString handle = qdbus_cast<QDBusObjectPath>(reply.arguments().first()).path();
    std::optional<ResponseReceiver::Answer> answer;
    while (!(answer = receiver->answerFor(handle))) {
        const auto heard = co_await waitForSignal(receiver.get(), &ResponseReceiver::answered);
        if (!heard)
            throw std::runtime_error("the screenshot portal gave no answer");
    }
    const auto &[response, results] = *answer;
    if (response == kResponseCancelled)
        co_return std::nullopt;
    if (response != kResponseDone)
        throw std::runtime_error("the screenshot portal failed");
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    // The picture is a file the portal wrote on this machine, nothing else.
    if (!uri.isLocalFile())
        throw std::runtime_error("the screenshot portal answered without a local file");
    QImage image(uri.toLocalFile());
    if (image.isNull())
        throw std::runtime_error("the screenshot portal's picture is unreadable");
    co_return image;
}
