/*
 * Downloads a small JSON document and turns two of its fields into the 0 or 1 held by
 * isLaunchProvider. The one-argument overload supplies the platform's address and awaits the
 * other, which does the request, the parsing and the comparison. Every failure returns before the
 * provider is touched, so its earlier value stays. A document that parses as an object always
 * writes a value, 0 included.
 */
#include "core/common/launch_config.h"

#include "core/common/app_env.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/network/http_client_factory.h"

#include <QCoroNetworkReply>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

QCoro::Task<> fetchIsLaunchConfig(ProviderContainer *container)
{
    co_await fetchIsLaunchConfig(container, AppEnv::getVersionCheckUrlForPlatform());
}

QCoro::Task<> fetchIsLaunchConfig(ProviderContainer *container, QString checkUrl)
{
    // The container can be destroyed while the request is awaited, so it is watched from before
    // the first suspension and tested again before use.
    QPointer<ProviderContainer> guard(container);
    if (checkUrl.isEmpty()) {
        debugPrint(QStringLiteral("Fetch isbuild config failed: checkUrl is empty for %1")
                       .arg(AppEnv::platformKey(AppEnv::targetPlatform())));
        co_return;
    }
    // The current time makes each address unique, so a cached answer is not reused. An address
    // that already has a query, such as one ending in "?a=1", is extended with "&_t=".
    const QString separator = checkUrl.contains(u'?') ? QStringLiteral("&_t=") : QStringLiteral("?_t=");
    const QUrl url(checkUrl + separator + QString::number(QDateTime::currentMSecsSinceEpoch()));

    // Declared before the reply so that it is destroyed after it.
    std::unique_ptr<QNetworkAccessManager> nam(HttpClientFactory::create(nullptr));
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    std::unique_ptr<QNetworkReply> reply(co_await nam->get(request));

    if (reply->error() != QNetworkReply::NoError) {
        // Qt's error text carries the whole address; name only the kind of failure.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        debugPrint(QStringLiteral("Fetch isbuild config failed: network error %1 (HTTP %2)")
                       .arg(int(reply->error()))
                       .arg(status));
        co_return;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        debugPrint(QStringLiteral("Fetch isbuild config failed: %1").arg(parseError.errorString()));
        co_return;
    }
    if (!doc.isObject() || !guard)
        co_return;

    const QJsonObject config = doc.object();
    // Going through textOf lets the number 1 and the text "1" count alike.
    const auto isbuild = json::textOf(config.value(QStringLiteral("isbuild")));
    const auto reviewVersion = json::textOf(config.value(QStringLiteral("review_version")));
    debugPrint(QStringLiteral("App globally fetched config: isbuild = %1, serverReviewVersion = %2, "
                              "localReviewVersion = %3")
                   .arg(isbuild.value_or(QStringLiteral("null")), reviewVersion.value_or(QStringLiteral("null")),
                        QString::fromLatin1(kLocalReviewVersion)));
    // An empty optional never equals a string, so a missing or null field gives 0.
    const bool on = isbuild == QStringLiteral("1") && reviewVersion == QString::fromLatin1(kLocalReviewVersion);
    guard->isLaunchProvider.setValue(on ? 1 : 0);
}
