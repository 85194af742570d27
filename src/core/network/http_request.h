#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QUrlQuery>

#include <optional>

// One outgoing REST request as it travels the interceptor chain.
struct HttpRequestOptions {
    QString method = QStringLiteral("GET");
    // Relative to the base address, exactly as the caller wrote it (may carry a query).
    QString path;
    QUrlQuery queryParameters;
    // The caller's JSON body; never modified by the chain.
    std::optional<QJsonValue> data;
    // Bytes that go on the wire instead of data, when a stage replaced the body.
    std::optional<QByteArray> encodedBody;
    bool multipart = false;
    QHash<QByteArray, QByteArray> headers;
    bool showToast = true;
};
