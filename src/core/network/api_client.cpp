#include "core/network/api_client.h"

#include "core/network/api_exception.h"
#include "core/network/envelope_interceptor.h"
#include "core/network/http_transport.h"
#include "core/network/token_refresh_manager.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonObject>
#include <QMimeDatabase>

namespace {

constexpr std::chrono::milliseconds kLongTimeout{120000};
constexpr std::chrono::milliseconds kUploadTimeout{600000};

QString failureText(const HttpTransportError &error, const char *fallback)
{
    if (!error.message().isEmpty())
        return error.message();
    if (!error.description().isEmpty())
        return error.description();
    return QString::fromUtf8(fallback);
}

// The last path segment, whichever separator the path uses.
QString baseName(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString mediaTypeFor(const QString &fileName)
{
    if (QFileInfo(fileName).suffix().isEmpty())
        return QStringLiteral("application/octet-stream");
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return type.isDefault() ? QStringLiteral("application/octet-stream") : type.name();
}

// Multipart header values are quoted strings; keep a file name from breaking out of them.
QString quotedFileName(QString name)
{
    name.replace(u'\\', QStringLiteral("\\\\"));
    name.replace(u'"', QStringLiteral("\\\""));
    name.remove(u'\r');
    name.remove(u'\n');
    return name;
}

} // namespace

FileReadError::FileReadError(QString message)
    : _message(std::move(message))
    , _utf8(_message.toUtf8())
{
}

ApiClient::ApiClient(HttpTransport &transport, TokenRefreshManager &refresher)
    : _transport(transport)
    , _refresher(refresher)
{
}

namespace {
ApiClient *&installedClient()
{
    static ApiClient *client = nullptr;
    return client;
}
} // namespace

ApiClient &ApiClient::instance()
{
    if (ApiClient *installed = installedClient())
        return *installed;
    static ApiClient client(HttpTransport::instance(), TokenRefreshManager::instance());
    return client;
}

void ApiClient::installInstance(ApiClient *client)
{
    installedClient() = client;
}

bool ApiClient::hasNoData(const QJsonValue &data)
{
    if (data.isNull() || data.isUndefined())
        return true;
    if (!data.isObject())
        return false;
    const QJsonObject o = data.toObject();
    const QJsonValue inner = o.value(QStringLiteral("data"));
    return o.contains(QStringLiteral("code")) && (inner.isNull() || inner.isUndefined());
}

std::optional<QJsonObject> ApiClient::objectOrNothing(const QJsonValue &data, const QString &malformedText)
{
    if (hasNoData(data))
        return std::nullopt;
    if (!data.isObject())
        throw ApiException(malformedText);
    return data.toObject();
}

bool ApiClient::isLongRequest(const QString &path)
{
    return path.contains(QLatin1String("bootstrap")) || path.contains(QLatin1String("/group/members"))
        || path.contains(QLatin1String("home/sync")) || path.contains(QLatin1String("friend/changes"));
}

QCoro::Task<QJsonValue> ApiClient::get(QString path, QueryParams queryParameters, bool showToast)
{
    co_return co_await request(std::move(path), QStringLiteral("GET"), std::move(queryParameters), showToast,
                               std::nullopt);
}

QCoro::Task<QJsonValue> ApiClient::post(QString path, std::optional<QJsonValue> data, QueryParams queryParameters)
{
    co_return co_await request(std::move(path), QStringLiteral("POST"), std::move(queryParameters), true,
                               std::move(data));
}

QCoro::Task<QJsonValue> ApiClient::put(QString path, std::optional<QJsonValue> data, QueryParams queryParameters)
{
    co_return co_await request(std::move(path), QStringLiteral("PUT"), std::move(queryParameters), true,
                               std::move(data));
}

QCoro::Task<QJsonValue> ApiClient::del(QString path, std::optional<QJsonValue> data, QueryParams queryParameters)
{
    co_return co_await request(std::move(path), QStringLiteral("DELETE"), std::move(queryParameters), true,
                               std::move(data));
}

QCoro::Task<QJsonValue> ApiClient::request(QString path, QString method, QueryParams queryParameters, bool showToast,
                                           std::optional<QJsonValue> data, int retryCount)
{
    HttpRequestOptions options;
    options.method = method;
    options.path = path;
    options.queryParameters = queryParameters;
    options.showToast = showToast;
    options.data = data;
    if (isLongRequest(path)) {
        options.sendTimeout = kLongTimeout;
        options.receiveTimeout = kLongTimeout;
    }

    // The retry lives outside the catch block: a coroutine cannot await inside one.
    std::optional<HttpTransportError> failure;
    try {
        const HttpResponse response = co_await _transport.send(std::move(options));
        co_return response.data;
    } catch (const HttpTransportError &error) {
        failure = error;
    }

    if (failure->message() == QString::fromUtf8(EnvelopeInterceptor::kTokenExpired)) {
        if (retryCount >= 2)
            throw *failure;
        const auto token = co_await _refresher.refreshToken();
        if (token)
            co_return co_await request(std::move(path), std::move(method), std::move(queryParameters), showToast,
                                       std::move(data), retryCount + 1);
    }
    throw ApiException(failureText(*failure, EnvelopeInterceptor::kRequestFailed), failure->connectionLost());
}

QCoro::Task<QJsonValue> ApiClient::uploadFile(QString localPath, QString servicePath,
                                              std::function<void(qint64 sent, qint64 total)> onProgress)
{
    auto file = std::make_unique<QFile>(localPath);
    if (!file->open(QIODevice::ReadOnly))
        throw FileReadError(file->errorString());

    const QString fileName = baseName(localPath);
    auto form = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, mediaTypeFor(fileName));
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(quotedFileName(fileName)));
    // The form owns the file and reads it as it sends: the file is never held whole in memory.
    part.setBodyDevice(file.get());
    file.release()->setParent(form.get());
    form->append(part);

    HttpRequestOptions options;
    options.method = QStringLiteral("POST");
    options.path = servicePath;
    options.multipartBody = form;
    options.sendTimeout = kUploadTimeout;
    options.receiveTimeout = kUploadTimeout;
    options.onSendProgress = std::move(onProgress);

    std::optional<HttpTransportError> failure;
    try {
        const HttpResponse response = co_await _transport.send(std::move(options));
        co_return response.data;
    } catch (const HttpTransportError &error) {
        failure = error;
    }
    throw ApiException(failureText(*failure, kUploadFailed), failure->connectionLost());
}
