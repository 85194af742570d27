#pragma once

#include <QNetworkAccessManager>

// Creates every HTTP client of the process the same way: server certificates
// are validated against the system trust store (Qt's default, never relaxed),
// compressed answers are decoded, and no cookie is ever kept.
class HttpClientFactory final {
public:
    [[nodiscard]] static QNetworkAccessManager *create(QObject *parent);
};
