#include "core/webrtc/screencast_portal.h"

#include "core/common/debug_print.h"
#include "core/common/signal_wait.h"
#include "core/webrtc/webrtc_engine.h"

#include <QCoroDBus>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QVariantMap>

#include <optional>

namespace webrtc {

namespace {

constexpr const char *kFailed = "无法共享屏幕";
constexpr const char *kRefused = "屏幕共享已被拒绝";

// Portal answers: 0 granted; 1 the user cancelled, 2 it ended otherwise.
constexpr uint kResponseGranted = 0;
// SelectSources' values: a monitor as the source type, the cursor drawn into the picture.
constexpr uint kSourceMonitor = 1;
constexpr uint kCursorEmbedded = 2;

QString name(const char *text)
{
    return QString::fromLatin1(text);
}

QString newToken()
{
    return QStringLiteral("orvane_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// Where the portal answers a request: the caller's unique name without its colon, dots made
// underscores, then the token the caller chose.
QString requestPath(const QDBusConnection &bus, const QString &token)
{
    QString sender = bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return name(ScreenCastPortal::kPath) + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

QString pathOf(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

struct Stream {
    quint32 node = 0;
    QSize size;
};

QSize sizeOf(const QVariant &value)
{
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return {};
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("(ii)"))
        return {};
    int width = 0;
    int height = 0;
    arg.beginStructure();
    arg >> width >> height;
    arg.endStructure();
    return {width, height};
}

// The first of Start's "streams" (node id, properties); the signature is checked first, as
// QtDBus reads a mismatched one as zeros.
std::optional<Stream> firstStream(const QVariant &streams)
{
    if (streams.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument arg = streams.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("a(ua{sv})"))
        return std::nullopt;
    std::optional<Stream> first;
    arg.beginArray();
    while (!arg.atEnd()) {
        Stream s;
        QVariantMap properties;
        arg.beginStructure();
        arg >> s.node >> properties;
        arg.endStructure();
        s.size = sizeOf(properties.value(QStringLiteral("size")));
        if (!first)
            first = s;
    }
    arg.endArray();
    return first;
}

// The Response signals of the requests one share makes, and whether the portal went away
// meanwhile (its answer would then never come). QtDBus delivers signals only to slots.
class Responses final : public QObject {
    Q_OBJECT

public:
    struct Answer {
        uint response = 0;
        QVariantMap results;
    };

    explicit Responses(QDBusConnection bus)
        : _bus(std::move(bus))
        , _watcher(name(ScreenCastPortal::kService), _bus, QDBusServiceWatcher::WatchForUnregistration)
    {
        connect(&_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            _lost = true;
            emit changed();
        });
    }
    ~Responses() override
    {
        for (const QString &path : std::as_const(_paths))
            _bus.disconnect(name(ScreenCastPortal::kService), path, name(ScreenCastPortal::kRequestInterface),
                            QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    }

    // Before the call that makes the request: its answer may come before the call's reply.
    void listen(const QString &path)
    {
        if (_paths.contains(path))
            return;
        _paths.insert(path);
        _bus.connect(name(ScreenCastPortal::kService), path, name(ScreenCastPortal::kRequestInterface),
                     QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    }
    [[nodiscard]] std::optional<Answer> answerFor(const QString &path) const
    {
        const auto found = _answers.constFind(path);
        return found == _answers.constEnd() ? std::nullopt : std::optional<Answer>(*found);
    }
    [[nodiscard]] bool lost() const { return _lost; }

public slots:
    void onResponse(uint response, const QVariantMap &results, const QDBusMessage &message)
    {
        _answers.insert(message.path(), Answer{response, results});
        emit changed();
    }

signals:
    void changed();

private:
    QDBusConnection _bus;
    QDBusServiceWatcher _watcher;
    QSet<QString> _paths;
    QHash<QString, Answer> _answers;
    bool _lost = false;
};

QDBusMessage portalCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(name(ScreenCastPortal::kService), name(ScreenCastPortal::kPath),
                                                       name(ScreenCastPortal::kInterface), method);
    call.setArguments(arguments);
    return call;
}

// One request: the call, then the Response on the request's path.
QCoro::Task<Responses::Answer> request(QDBusConnection bus, Responses *responses, QString method, QVariantList arguments,
                                       QVariantMap options)
{
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    const QString expected = requestPath(bus, token);
    responses->listen(expected);
    arguments << options;
    const QDBusMessage reply = co_await bus.asyncCall(portalCall(method, arguments));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        debugPrint(QStringLiteral("webrtc: the screen cast portal refused ") + method);
        throw WebRtcError(kFailed);
    }
    // A portal older than the handle tokens names a path of its own.
    const QString handle = pathOf(reply.arguments().constFirst());
    responses->listen(handle);
    std::optional<Responses::Answer> answer;
    while (!(answer = responses->answerFor(handle))) {
        if (responses->lost())
            throw WebRtcError(kFailed);
        const auto heard = co_await waitForSignal(responses, &Responses::changed);
        (void)heard;
    }
    co_return *answer;
}

// The cursor modes the portal offers; none when it does not say.
QCoro::Task<uint> cursorModes(QDBusConnection bus)
{
    QDBusMessage get = QDBusMessage::createMethodCall(name(ScreenCastPortal::kService), name(ScreenCastPortal::kPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << name(ScreenCastPortal::kInterface) << QStringLiteral("AvailableCursorModes");
    const QDBusMessage reply = co_await bus.asyncCall(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return 0U;
    co_return reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt();
}

} // namespace

ScreenCastSession::ScreenCastSession(QDBusConnection bus, QString handle)
    : _bus(std::move(bus))
    , _handle(std::move(handle))
{
}

ScreenCastSession::~ScreenCastSession()
{
    close();
}

void ScreenCastSession::close()
{
    if (_closed.exchange(true))
        return;
    // Nobody waits for the reply: the share ends with the message.
    QDBusMessage call =
        QDBusMessage::createMethodCall(name(ScreenCastPortal::kService), _handle, name(ScreenCastPortal::kSessionInterface),
                                       QStringLiteral("Close"));
    _bus.send(call);
}

ScreenCastPortal::ScreenCastPortal(QDBusConnection bus)
    : _bus(std::move(bus))
{
}

QCoro::Task<std::unique_ptr<ScreenCastSession>> ScreenCastPortal::open() const
{
    QDBusConnection bus = _bus;
    if (!bus.isConnected())
        throw WebRtcError(kFailed);
    Responses responses(bus);
    // Built before the awaits: g++ 12 mislays braced temporaries that span one in a coroutine.
    const QString sessionKey = QStringLiteral("session_handle");
    QVariantMap creating;
    creating.insert(QStringLiteral("session_handle_token"), newToken());

    const uint cursors = co_await cursorModes(bus);
    const Responses::Answer created =
        co_await request(bus, &responses, QStringLiteral("CreateSession"), QVariantList(), creating);
    const QString handle = pathOf(created.results.value(sessionKey));
    if (created.response != kResponseGranted || handle.isEmpty())
        throw WebRtcError(kFailed);
    // From here on the session is closed however the share ends.
    auto session = std::make_unique<ScreenCastSession>(bus, handle);
    QVariantList onSession;
    onSession << QVariant::fromValue(QDBusObjectPath(handle));

    QVariantMap sources;
    sources.insert(QStringLiteral("types"), kSourceMonitor);
    sources.insert(QStringLiteral("multiple"), false);
    if (cursors & kCursorEmbedded)
        sources.insert(QStringLiteral("cursor_mode"), kCursorEmbedded);
    const Responses::Answer selected = co_await request(bus, &responses, QStringLiteral("SelectSources"), onSession, sources);
    if (selected.response != kResponseGranted)
        throw WebRtcError(kFailed);

    // The portal's dialog: the user's yes or no. No parent window: a Wayland one needs a handle of its own.
    QVariantList starting = onSession;
    starting << QString();
    const Responses::Answer started = co_await request(bus, &responses, QStringLiteral("Start"), starting, QVariantMap());
    if (started.response != kResponseGranted) {
        debugPrint(QStringLiteral("webrtc: the screen share was refused"));
        throw WebRtcError(kRefused);
    }
    const std::optional<Stream> stream = firstStream(started.results.value(QStringLiteral("streams")));
    if (!stream)
        throw WebRtcError(kFailed);
    session->nodeId = stream->node;
    session->size = stream->size;

    QVariantList opening = onSession;
    opening << QVariantMap();
    const QDBusMessage remote = co_await bus.asyncCall(portalCall(QStringLiteral("OpenPipeWireRemote"), opening));
    if (remote.type() != QDBusMessage::ReplyMessage || remote.arguments().isEmpty())
        throw WebRtcError(kFailed);
    session->remote = remote.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    if (!session->remote.isValid())
        throw WebRtcError(kFailed);
    co_return session;
}

} // namespace webrtc

#include "screencast_portal.moc"
