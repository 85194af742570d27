#include "core/common/app_env.h"

#include "build_config.h"

namespace {

bool isProduction(const QString &env)
{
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

QString AppEnv::apiUrl()
{
    return apiUrlFor(activeEnv());
}

QString AppEnv::wsUrl()
{
    return wsUrlFor(activeEnv());
}

QString AppEnv::getVersionCheckUrlForPlatform()
{
    return versionCheckUrlFor(targetPlatform());
}

QString AppEnv::getDownloadBaseUrlForPlatform()
{
    return downloadBaseUrlFor(targetPlatform());
}

QString AppEnv::getAppVersionForPlatform()
{
    return QStringLiteral(ORVANE_APP_VERSION);
}
