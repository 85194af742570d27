#pragma once

#include <QString>

// Which service the client talks to. Everything is fixed at build time
// (CMake cache options) and computed on every call.
class AppEnv final {
public:
    [[nodiscard]] static QString activeEnv();
    [[nodiscard]] static QString apiUrl();
    [[nodiscard]] static QString wsUrl();
    [[nodiscard]] static QString getVersionCheckUrlForPlatform();
    [[nodiscard]] static QString getDownloadBaseUrlForPlatform();
    [[nodiscard]] static QString getAppVersionForPlatform();
    // Scheme, host and port of the group join page, without a trailing slash.
    [[nodiscard]] static QString joinLinkBaseUrl();
    // The service's public download page, which the share text and download QR codes carry.
    [[nodiscard]] static QString downloadPageUrl();

    // The build's platform text, lower-cased.
    [[nodiscard]] static QString targetPlatform();
    // Platform key of the version-check and download documents for a platform text.
    [[nodiscard]] static QString platformKey(const QString &platform);

    // Address forms for an explicit environment, so each can be checked.
    [[nodiscard]] static QString apiUrlFor(const QString &env);
    [[nodiscard]] static QString wsUrlFor(const QString &env);
    [[nodiscard]] static QString versionCheckUrlFor(const QString &platform);
    [[nodiscard]] static QString downloadBaseUrlFor(const QString &platform);
};
