#include "core/network/upload_api_service.h"

#include "core/network/api_client.h"
#include "core/network/api_exception.h"

namespace {

std::optional<QJsonObject> objectOrNothing(const QJsonValue &data)
{
    return ApiClient::objectOrNothing(data, QString::fromUtf8(ApiClient::kUploadFailed));
}

} // namespace

QString UploadApiService::imagePath(bool isPermanent)
{
    return QStringLiteral("/image/upload?isPermanent=%1&thumbSize=200")
        .arg(isPermanent ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<std::optional<QJsonObject>> UploadApiService::uploadImage(QString localPath, bool isPermanent, Progress onProgress)
{
    const QJsonValue data =
        co_await ApiClient::instance().uploadFile(std::move(localPath), imagePath(isPermanent), std::move(onProgress));
    co_return objectOrNothing(data);
}

QCoro::Task<std::optional<QJsonObject>> UploadApiService::uploadVideo(QString localPath, Progress onProgress)
{
    const QJsonValue data = co_await ApiClient::instance().uploadFile(std::move(localPath), QStringLiteral("/video/upload"),
                                                                      std::move(onProgress));
    co_return objectOrNothing(data);
}

QCoro::Task<QJsonValue> UploadApiService::uploadNormalFile(QString localPath, Progress onProgress)
{
    co_return co_await ApiClient::instance().uploadFile(std::move(localPath), QStringLiteral("/file/upload"),
                                                        std::move(onProgress));
}
