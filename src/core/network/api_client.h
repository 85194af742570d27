#pragma once

#include "core/network/http_request.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

class HttpTransport;
class TokenRefreshManager;

// The REST facade every service calls. Each verb yields the response data
// left by the chain (normally the envelope's "data", decrypted) and throws
// ApiException with the text meant for the user.
class ApiClient final {
public:
    static constexpr const char *kUploadFailed = "上传失败";

    ApiClient(HttpTransport &transport, TokenRefreshManager &refresher);

    [[nodiscard]] static ApiClient &instance();
    // Points the process-wide client (and so every static service) at another
    // client, such as one built against a test service; nullptr restores the default.
    static void installInstance(ApiClient *client);

    // Only get can silence the toasts.
    QCoro::Task<QJsonValue> get(QString path, QueryParams queryParameters = {}, bool showToast = true);
    QCoro::Task<QJsonValue> post(QString path, std::optional<QJsonValue> data = std::nullopt,
                                 QueryParams queryParameters = {});
    QCoro::Task<QJsonValue> put(QString path, std::optional<QJsonValue> data = std::nullopt,
                                QueryParams queryParameters = {});
    QCoro::Task<QJsonValue> del(QString path, std::optional<QJsonValue> data = std::nullopt,
                                QueryParams queryParameters = {});

    // At most three attempts and two refreshes when the token has expired.
    QCoro::Task<QJsonValue> request(QString path, QString method, QueryParams queryParameters, bool showToast,
                                    std::optional<QJsonValue> data, int retryCount = 0);

    // Streams one local file as the multipart part "file". Not repeated after
    // a token refresh. A file that cannot be read fails before anything is sent.
    QCoro::Task<QJsonValue> uploadFile(QString localPath, QString servicePath,
                                       std::function<void(qint64 sent, qint64 total)> onProgress = {});

    // True when an answer carries no payload: null, or an envelope that came
    // back whole because its "data" was null or absent.
    [[nodiscard]] static bool hasNoData(const QJsonValue &data);

    // The payload as an object, nothing when there is none; any other kind is
    // a malformed answer and fails with `malformedText`.
    [[nodiscard]] static std::optional<QJsonObject> objectOrNothing(const QJsonValue &data,
                                                                   const QString &malformedText);

    // Requests whose paths contain these get the long time-outs.
    [[nodiscard]] static bool isLongRequest(const QString &path);

private:
    HttpTransport &_transport;
    TokenRefreshManager &_refresher;
};

// A local file that could not be read for an upload: the file system's own failure.
class FileReadError : public std::exception {
public:
    explicit FileReadError(QString message);
    [[nodiscard]] const QString &message() const { return _message; }
    [[nodiscard]] const char *what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};
