/*
 * Builds network access managers that share one policy: no cookies in or out of the jar, and no
 * redirect from https down to http.
 */
#include "core/network/http_client_factory.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace {

class RefusingCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

} // namespace

QNetworkAccessManager *HttpClientFactory::create(QObject *parent)
{
    auto *nam = new QNetworkAccessManager(parent);
    // The manager takes ownership of the jar, so nothing here deletes it.
    nam->setCookieJar(new RefusingCookieJar(nam));
    nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return nam;
}
