#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

// Uploads a local file and yields the addresses the service answers with.
class UploadApiService final {
public:
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    // Nothing when the service answered without a payload.
    static QCoro::Task<std::optional<QJsonObject>> uploadImage(QString localPath, bool isPermanent = false,
                                                               Progress onProgress = {});
    static QCoro::Task<std::optional<QJsonObject>> uploadVideo(QString localPath, Progress onProgress = {});
    static QCoro::Task<QJsonValue> uploadNormalFile(QString localPath, Progress onProgress = {});

    [[nodiscard]] static QString imagePath(bool isPermanent);
};
