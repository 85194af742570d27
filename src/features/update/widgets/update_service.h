#pragma once

#include "features/update/providers/update_providers.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class CodePushUpdater;
class ProviderContainer;
class UpdateDialog;

// Keeps the client current: code-push patches and full versions.
class UpdateService final {
public:
    // Where the pieces come from; tests replace them.
    struct Environment {
        QString versionCheckUrl;
        QString downloadBaseUrl;
        QString appVersion;
        QString platform;
        QString tempFolder;
        QByteArray publisherPublicKey;
        // Schemes an installer may be fetched over.
        QStringList installerSchemes;
        // Opens a verified installer with the system; false when it could not.
        std::function<bool(const QString &path)> openFile;
        std::function<void()> closeApplication;
        std::shared_ptr<CodePushUpdater> codePush;
    };

    [[nodiscard]] static Environment defaultEnvironment();
    static void setEnvironment(Environment environment);
    [[nodiscard]] static const Environment &environment();

    // Never waits for the dialog and never throws.
    [[nodiscard]] static QCoro::Task<> checkUpdate(QWidget *context, bool showToast);
    [[nodiscard]] static int compareVersions(const QString &remote);
    [[nodiscard]] static int compareVersions(const QString &remote, const QString &local);
    [[nodiscard]] static QCoro::Task<> downloadAndInstall(QWidget *context, QPointer<UpdateDialog> dialog, QString url,
                                                          QString version);
    static void restartApp();

    // The extension an installer url is saved with.
    [[nodiscard]] static QString packageExtension(const QString &url);
    // Where the installer of a version goes; the version text is reduced to a safe name.
    [[nodiscard]] static QString targetPath(const QString &version, const QString &extension);
    [[nodiscard]] static QString defaultInstallerUrl();
    // The dialog on screen, if any.
    [[nodiscard]] static UpdateDialog *currentDialog();

    static constexpr const char *kVerifyFailed = "安装包校验失败，已删除，请重试";
    static constexpr const char *kDownloadFailed = "更新包下载失败，请重试";
    // How long each step's text stays up before the installer is opened (on Clock).
    static constexpr std::chrono::milliseconds kInstallPause{600};
    static constexpr std::chrono::milliseconds kInstallerPause{400};
};
