/*
 * Builds the service addresses from compile-time macros, some of which an environment variable can
 * replace at run time. The functions ending in For only assemble text from the environment or
 * platform they are given. apiUrl(), wsUrl() and the two download getters ask overrideUrl() first
 * and fall back to those builders with the build's own values. Nothing is cached, so a changed
 * variable counts from the next call.
 */
#include "core/common/app_env.h"

#include "build_config.h"

#include <QUrl>

#include <optional>

namespace {

bool isProduction(const QString &env)
{
    // Any other text, an empty one included, selects the development addresses.
    return env.toUpper() == QLatin1String("PROD");
}

} // namespace

QString AppEnv::activeEnv()
{
    return QStringLiteral(ORVANE_ACTIVE_ENV).toUpper();
}

QString AppEnv::targetPlatform()
{
    return QStringLiteral(ORVANE_TARGET_PLATFORM).toLower();
}

QString AppEnv::platformKey(const QString &platform)
{
    const QString p = platform.toLower();
    if (p == QLatin1String("ios"))
        return QStringLiteral("ios");
    if (p == QLatin1String("windows"))
        return QStringLiteral("windows");
    if (p == QLatin1String("mac") || p == QLatin1String("macos"))
        return QStringLiteral("mac");
    if (p == QLatin1String("linux"))
        return QStringLiteral("linux");
    // Unlisted platforms, and an empty text, end up here, so the result is never empty.
    return QStringLiteral("android");
}

QString AppEnv::apiUrlFor(const QString &env)
{
    if (isProduction(env))
        return QStringLiteral("https://%1").arg(QStringLiteral(ORVANE_API_HOST));
    return QStringLiteral("http://%1:8888").arg(QStringLiteral(ORVANE_DEV_HOST));
}

QString AppEnv::wsUrlFor(const QString &env)
{
    if (isProduction(env))
        return QStringLiteral("wss://%1/im").arg(QStringLiteral(ORVANE_API_HOST));
    // Development uses separate ports for the two services, 8888 for the API and 8878 for the
    // socket; production reaches both on one host without naming a port.
    return QStringLiteral("ws://%1:8878/im").arg(QStringLiteral(ORVANE_DEV_HOST));
}

QString AppEnv::versionCheckUrlFor(const QString &platform)
{
    return QStringLiteral("https://%1/check/version/%2.json")
        .arg(QStringLiteral(ORVANE_DOWNLOAD_HOST), platformKey(platform));
}

QString AppEnv::downloadBaseUrlFor(const QString &platform)
{
    return QStringLiteral("https://%1/downloads/%2/").arg(QStringLiteral(ORVANE_DOWNLOAD_HOST), platformKey(platform));
}

namespace {

// Development and end-to-end runs point a built client at another service
// (ORVANE_API_URL, ORVANE_WS_URL); only well-formed addresses of the right scheme count.
std::optional<QString> overrideUrl(const char *name, QLatin1String scheme, QLatin1String secureScheme)
{
    // A variable holding only blanks counts as unset.
    const QString value = qEnvironmentVariable(name).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    // Strict mode rejects a malformed address instead of repairing it. QUrl lower-cases the
    // scheme, so an upper-case one still matches below.
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != scheme && url.scheme() != secureScheme))
        return std::nullopt;
    return value;
}

QString stripSlash(QString url)
{
    // The callers append paths that start with a slash; a value ending in two slashes loses both,
    // so none is doubled.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

QString AppEnv::apiUrl()
{
    if (auto url = overrideUrl("ORVANE_API_URL", QLatin1String("http"), QLatin1String("https")))
        return *url;
    return apiUrlFor(activeEnv());
}

QString AppEnv::wsUrl()
{
    if (auto url = overrideUrl("ORVANE_WS_URL", QLatin1String("ws"), QLatin1String("wss")))
        return *url;
    return wsUrlFor(activeEnv());
}

QString AppEnv::getVersionCheckUrlForPlatform()
{
    // One variable moves both the version check and the downloads. The paths repeat those of the
    // built-in forms, so the layouts must be changed together.
    if (auto origin = overrideUrl("ORVANE_DOWNLOAD_URL", QLatin1String("http"), QLatin1String("https")))
        return stripSlash(*origin) + QStringLiteral("/check/version/") + platformKey(targetPlatform())
               + QStringLiteral(".json");
    return versionCheckUrlFor(targetPlatform());
}

QString AppEnv::getDownloadBaseUrlForPlatform()
{
    if (auto origin = overrideUrl("ORVANE_DOWNLOAD_URL", QLatin1String("http"), QLatin1String("https")))
        return stripSlash(*origin) + QStringLiteral("/downloads/") + platformKey(targetPlatform()) + QLatin1Char('/');
    return downloadBaseUrlFor(targetPlatform());
}

QString AppEnv::getAppVersionForPlatform()
{
    return QStringLiteral(ORVANE_APP_VERSION);
}

QString AppEnv::joinLinkBaseUrl()
{
    return QStringLiteral(ORVANE_JOIN_LINK_BASE);
}

QString AppEnv::downloadPageUrl()
{
    return QStringLiteral(ORVANE_DOWNLOAD_PAGE_URL);
}
