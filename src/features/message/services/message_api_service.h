#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The service's message and conversation endpoints. Stateless; failures
// reach the caller as ApiException (the HTTP layer has toasted them).
class MessageApiService final {
public:
    static QCoro::Task<QJsonValue> sendMessage(QString content, QString sendId, QString sessionId, int sessionType,
                                               int type, std::optional<QString> quoteMessageId = std::nullopt,
                                               QString atUserIds = {});
    // A list of raw messages, or nothing when the answer has another shape. A look-up the
    // user did not ask for passes showToast false, so its failure is not shown.
    static QCoro::Task<std::optional<QJsonArray>> fetchMessageHistory(QString sessionId,
                                                                       std::optional<qint64> afterSeqNo = std::nullopt,
                                                                       int limit = 20,
                                                                       std::optional<QString> minId = std::nullopt,
                                                                       bool showToast = true);
    static QCoro::Task<std::optional<QJsonObject>> fetchMessageHistoryWithSender(
        int limit, QString sessionId, std::optional<QString> minId = std::nullopt);
    // Never fails.
    static QCoro::Task<> markSessionRead(std::optional<QString> lastMessageId, QString sessionId, QString userId);
    static QCoro::Task<> recallMessage(QString messageId, QString sessionId);
    static QCoro::Task<> toggleCollect(bool collected, QJsonValue messageId, QString sessionId);
    static QCoro::Task<QJsonObject> fetchCollectPage();
    static QCoro::Task<> setSessionDnd(bool isDnd, QString sessionId);
    static QCoro::Task<> setSessionTop(bool isTop, QString sessionId);
    static QCoro::Task<> batchSetDnd(std::optional<QJsonArray> friendIds, std::optional<QJsonArray> groupIds);
    static QCoro::Task<QJsonValue> forwardMerge(QJsonArray messageIds, QJsonObject source, QJsonArray targets);

    // The "/message/send" body.
    // A content of any kind but text, without what names a file of this machine: the
    // "localPath" key, and values that are file URLs, paths under the home folder or paths of
    // existing files, at any depth. A text is the user's own words and goes as typed.
    [[nodiscard]] static QString withoutLocalPaths(const QString &content, int type);
    [[nodiscard]] static QJsonObject sendBody(const QString &content, const QString &sendId, const QString &sessionId,
                                              int sessionType, int type, const std::optional<QString> &quoteMessageId,
                                              const QString &atUserIds);
};
