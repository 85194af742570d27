#include "core/network/token_refresh_manager.h"

#include "core/common/app_env.h"
#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/signal_wait.h"
#include "core/common/toast_util.h"
#include "core/network/http_client_factory.h"
#include "core/network/secure_storage_helper.h"

#include <QCoroNetworkReply>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>

void TokenRefreshFlight::finish(std::optional<QString> token)
{
    if (_done)
        return;
    _done = true;
    _token = std::move(token);
    emit done();
    deleteLater();
}

TokenRefreshManager::TokenRefreshManager(std::function<QString()> baseUrl, std::chrono::milliseconds timeout,
                                         QObject *parent)
    : QObject(parent)
    , _baseUrl(std::move(baseUrl))
    , _timeout(timeout)
    , _nam(HttpClientFactory::create(this))
{
}

TokenRefreshManager::~TokenRefreshManager() = default;

namespace {
TokenRefreshManager *&installedRefresher()
{
    static TokenRefreshManager *installed = nullptr;
    return installed;
}
} // namespace

TokenRefreshManager &TokenRefreshManager::instance()
{
    if (TokenRefreshManager *installed = installedRefresher())
        return *installed;
    static TokenRefreshManager manager([]() { return AppEnv::apiUrl(); });
    return manager;
}

void TokenRefreshManager::installInstance(TokenRefreshManager *manager)
{
    installedRefresher() = manager;
}

QCoro::Task<std::optional<QString>> TokenRefreshManager::refreshToken()
{
    if (_flight) {
        QPointer<Flight> flight = _flight;
        if (!flight->isDone())
            co_await waitForSignal(flight.data(), &Flight::done);
        co_return flight ? flight->token() : std::nullopt;
    }
    auto *flight = new Flight(this);
    _flight = flight;
    co_return co_await _refresh(flight);
}

QCoro::Task<std::optional<QString>> TokenRefreshManager::_refresh(QPointer<Flight> flight)
{
    const auto stored = co_await SecureStorageHelper::getRefreshToken();
    if (!stored || stored->isEmpty()) {
        _flight.clear();
        runDetached(_handleFailure(flight, QString::fromUtf8(kNoRefreshToken)), QStringLiteral("token refresh failure"));
        co_return std::nullopt;
    }

    const auto pair = co_await _requestPair(*stored);
    if (!pair) {
        _flight.clear();
        runDetached(_handleFailure(flight, QString::fromUtf8(kRefreshRejected)), QStringLiteral("token refresh failure"));
        co_return std::nullopt;
    }

    co_await SecureStorageHelper::saveTokens(pair->first, pair->second);
    debugLog(QStringLiteral("TokenRefresh"), QStringLiteral("access token renewed"));
    if (onTokenRefreshed)
        onTokenRefreshed(pair->first);
    if (_flight == flight)
        _flight.clear();
    if (flight)
        flight->finish(pair->first);
    co_return pair->first;
}

QCoro::Task<std::optional<std::pair<QString, QString>>> TokenRefreshManager::_requestPair(QString refreshToken)
{
    QNetworkRequest request(QUrl(_baseUrl() + QStringLiteral("/refreshToken")));
    request.setRawHeader("refreshToken", refreshToken.toUtf8());
    request.setTransferTimeout(int(_timeout.count()));
    std::unique_ptr<QNetworkReply> reply(_nam->put(request, QByteArray()));
    co_await reply.get();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        debugLog(QStringLiteral("TokenRefresh"),
                 QStringLiteral("refresh refused: network error %1, status %2").arg(int(reply->error())).arg(status));
        co_return std::nullopt;
    }
    const auto decoded = json::decode(reply->readAll());
    if (!decoded || !decoded->isObject())
        co_return std::nullopt;
    const QJsonObject answer = decoded->toObject();
    const QJsonValue data = answer.value(QStringLiteral("data"));
    QJsonObject source = answer;
    if (!data.isUndefined() && !data.isNull()) {
        if (!data.isObject())
            co_return std::nullopt;
        source = data.toObject();
    }
    const QString access = json::text(source.value(QStringLiteral("accessToken")));
    const QString refresh = json::text(source.value(QStringLiteral("refreshToken")));
    if (access.isEmpty() || refresh.isEmpty())
        co_return std::nullopt;
    co_return std::make_pair(access, refresh);
}

QCoro::Task<> TokenRefreshManager::_handleFailure(QPointer<Flight> flight, QString text)
{
    co_await SecureStorageHelper::clearTokens();
    co_await SecureStorageHelper::remove(QString::fromLatin1(SecureStorageHelper::kActiveUserIdKey));
    if (flight)
        flight->finish(std::nullopt);
    if (onRefreshFailed)
        onRefreshFailed();
    if (ToastUtil::navigatorKey().currentContext()) {
        ToastUtil::show(text);
        ToastUtil::navigatorKey().go(QStringLiteral("/login"));
    }
}

