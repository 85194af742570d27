#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

// Uploads a local file and yields the addresses the service answers with.
class UploadApiService final {
public:
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    static QCoro::Task<QJsonObject> uploadImage(QString localPath, bool isPermanent = false, Progress onProgress = {});
    static QCoro::Task<QJsonObject> uploadVideo(QString localPath, Progress onProgress = {});
    static QCoro::Task<QJsonValue> uploadNormalFile(QString localPath, Progress onProgress = {});

    [[nodiscard]] static QString imagePath(bool isPermanent);
};
