#pragma once

#include "core/network/http_request.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

class QNetworkAccessManager;

struct HttpTransportConfig {
    QString baseUrl;
    std::chrono::milliseconds connectTimeout{25000};
    // Transport defaults: no send time-out, 25 s to receive.
    std::chrono::milliseconds sendTimeout{0};
    std::chrono::milliseconds receiveTimeout{25000};
};

// The one configured HTTP client of the process behind ApiClient: base
// address, time-outs, JSON content type and the interceptor chain.
class HttpTransport final : public QObject {
    Q_OBJECT
public:
    // A transport with the standard chain (envelope, then encryption).
    explicit HttpTransport(HttpTransportConfig config, QObject *parent = nullptr);
    ~HttpTransport() override;

    // The process-wide transport; configured once by init() at start-up.
    [[nodiscard]] static HttpTransport &instance();
    static void init();

    [[nodiscard]] const HttpTransportConfig &config() const { return _config; }

    // Sends through the chain; throws HttpTransportError for transport and
    // envelope failures, and whatever a request stage throws.
    QCoro::Task<HttpResponse> send(HttpRequestOptions options);

    // Requests started and not yet ended; lets an owner wait for quiet before it goes.
    [[nodiscard]] int inFlight() const { return _inFlight; }

private:
    QCoro::Task<HttpResponse> _sendOnce(const HttpRequestOptions &options);
    [[nodiscard]] QUrl _urlFor(const HttpRequestOptions &options) const;

    HttpTransportConfig _config;
    QNetworkAccessManager *_nam;
    std::vector<std::unique_ptr<HttpInterceptor>> _interceptors;
    int _inFlight = 0;
};
