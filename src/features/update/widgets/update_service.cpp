/*
 * Looks for a newer release, offers it in a dialog, and downloads, verifies and opens its
 * installer. checkUpdate tries the patch updater first, then fetches the version document and
 * compares it with the running version; a newer one opens the dialog, whose button starts
 * downloadAndInstall. That coroutine opens the package only after its signature was verified. The
 * environment, the running-check flag and the pointer to the open dialog are shared by all calls
 * as function-level statics. Widgets are held through QPointer because they can be destroyed
 * during any await.
 */
#include "features/update/widgets/update_service.h"

#include "core/common/app_env.h"
#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/network/http_client_factory.h"
#include "features/update/services/code_push_updater.h"
#include "features/update/services/package_verifier.h"
#include "features/update/widgets/update_dialog.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Keeps a second check from starting while the first is suspended at an await. It is a plain bool,
// so checks must all run on one thread.
bool &checking()
{
    static bool flag = false;
    return flag;
}

UpdateService::Environment &env()
{
    // Built from the defaults on first use; setEnvironment then replaces it for later readers.
    static UpdateService::Environment e = UpdateService::defaultEnvironment();
    return e;
}

QPointer<UpdateDialog> &openDialog()
{
    // Turns null by itself when the dialog is deleted, which makes room for the next one without
    // any explicit reset.
    static QPointer<UpdateDialog> dialog;
    return dialog;
}

void toastIf(bool showToast, const QString &text)
{
    if (showToast)
        ToastUtil::show(text);
}

// Keeps only digits and dots and splits at the dots: "v2.10.3" gives 2, 10, 3, and "1.2.3-beta4"
// gives 1, 2, 34. An empty piece or a number too large for 64 bits counts as 0.
QList<qint64> versionParts(const QString &text)
{
    static const QRegularExpression notVersion(QStringLiteral("[^0-9.]"));
    QString cleaned = text;
    cleaned.remove(notVersion);
    QList<qint64> parts;
    for (const QString &piece : cleaned.split(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 n = piece.toLongLong(&ok);
        parts << (ok ? n : 0);
    }
    return parts;
}

// The caller owns the reply and must destroy it before the client, so the client has to be
// declared first.
std::unique_ptr<QNetworkReply> plainGet(QNetworkAccessManager &client, const QUrl &url)
{
    QNetworkRequest request(url);
    // An https address must never be followed to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return std::unique_ptr<QNetworkReply>(client.get(request));
}

// The failure's own text without Qt's wording, which carries the full URL.
[[noreturn]] void throwNetworkFailure(const QNetworkReply &reply)
{
    // Without an HTTP answer the attribute is missing and reads as 0. A 404 thus gives "HTTP 404",
    // while a refused connection gives "network error 1".
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    throw std::runtime_error(status > 0 ? "HTTP " + std::to_string(status)
                                        : "network error " + std::to_string(int(reply.error())));
}

// Collects the whole body in memory, which suits the version document and the signature; packages
// go through downloadTo.
QCoro::Task<QByteArray> fetchBytes(QUrl url)
{
    std::unique_ptr<QNetworkAccessManager> client(HttpClientFactory::create(nullptr));
    auto reply = plainGet(*client, url);
    co_await qCoro(reply.get()).waitForFinished();
    if (reply->error() != QNetworkReply::NoError)
        throwNetworkFailure(*reply);
    co_return reply->readAll();
}

// Writes the body to disk as it arrives. It throws for an unwritable file, a network error or a
// short write, so returning normally means the transfer completed.
QCoro::Task<> downloadTo(QUrl url, QString path, QPointer<UpdateDialog> dialog)
{
    std::unique_ptr<QNetworkAccessManager> client(HttpClientFactory::create(nullptr));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the package");
    auto reply = plainGet(*client, url);
    bool writeFailed = false;
    // The slots hold references to locals of this coroutine. Using the reply as context ends the
    // connections when it is destroyed, which happens before the file goes away.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&]() {
        const QByteArray chunk = reply->readAll();
        // A failed write is only noted here and thrown after the wait, because an exception must
        // not leave a Qt slot.
        if (file.write(chunk) != chunk.size())
            writeFailed = true;
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [dialog](qint64 received, qint64 total) {
                         // Qt reports a total of -1 when the size is unknown; the bar then stays
                         // where it is. The dialog may also have gone in the meantime.
                         if (total > 0 && dialog)
                             dialog->state().updateProgress(double(received) / double(total));
                     });
    co_await qCoro(reply.get()).waitForFinished();
    // Picks up bytes that the last readyRead left behind. If there are none, writing the empty
    // array returns 0, which equals its size.
    const QByteArray rest = reply->readAll();
    if (file.write(rest) != rest.size())
        writeFailed = true;
    // Closing flushes the buffer, which must happen before the caller reads the file back for
    // verification.
    file.close();
    if (reply->error() != QNetworkReply::NoError)
        throwNetworkFailure(*reply);
    if (writeFailed)
        throw std::runtime_error("writing the package failed");
}

} // namespace

UpdateService::Environment UpdateService::defaultEnvironment()
{
    Environment e;
    e.versionCheckUrl = AppEnv::getVersionCheckUrlForPlatform();
    e.downloadBaseUrl = AppEnv::getDownloadBaseUrlForPlatform();
    e.appVersion = AppEnv::getAppVersionForPlatform();
    e.platform = AppEnv::platformKey(AppEnv::targetPlatform());
    e.tempFolder = QDir::tempPath();
    e.publisherPublicKey = PackageVerifier::builtInPublicKey();
    // Schemes are listed in lower case, the form in which downloadAndInstall looks them up.
    e.installerSchemes = {QStringLiteral("https")};
    e.openFile = [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    e.closeApplication = []() { QCoreApplication::quit(); };
    e.codePush = std::make_shared<CodePushUpdater>();
    return e;
}

void UpdateService::setEnvironment(Environment environment)
{
    env() = std::move(environment);
}

const UpdateService::Environment &UpdateService::environment()
{
    return env();
}

UpdateDialog *UpdateService::currentDialog()
{
    return openDialog().data();
}

int UpdateService::compareVersions(const QString &remote)
{
    return compareVersions(remote, env().appVersion);
}

int UpdateService::compareVersions(const QString &remote, const QString &local)
{
    const QList<qint64> r = versionParts(remote);
    const QList<qint64> l = versionParts(local);
    // Compares number by number, with missing parts as 0: "1.10" beats "1.9.3" because 10 is
    // greater than 9, and "2" equals "2.0". The result is 1 when remote is newer, -1 when it is
    // older and 0 when equal.
    for (qsizetype i = 0; i < std::max(r.size(), l.size()); ++i) {
        const qint64 a = i < r.size() ? r[i] : 0;
        const qint64 b = i < l.size() ? l[i] : 0;
        if (a != b)
            return a > b ? 1 : -1;
    }
    return 0;
}

QString UpdateService::defaultInstallerUrl()
{
    QString base = env().downloadBaseUrl;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + QStringLiteral("orvane.exe");
}

QString UpdateService::packageExtension(const QString &url)
{
    static const char *const kExtensions[] = {".apk", ".exe", ".dmg", ".zip", ".wgt"};
    // Lower-casing makes "SETUP.EXE" match. An address that ends in none of these is treated as an
    // .exe.
    const QString lower = url.toLower();
    for (const char *ext : kExtensions) {
        if (lower.endsWith(QLatin1String(ext)))
            return QLatin1String(ext);
    }
    return QStringLiteral(".exe");
}

QString UpdateService::targetPath(const QString &version, const QString &extension)
{
    static const QRegularExpression unsafe(QStringLiteral("[^0-9A-Za-z._-]"));
    // The version comes from the download server: it never names a folder.
    QString safeVersion = version;
    // Slashes, backslashes and colons are stripped, so "1.2/../3" becomes "1.2..3" and the file
    // stays directly in the temp folder. The same version gives the same path, so a retry
    // overwrites the earlier download.
    safeVersion.remove(unsafe);
    return env().tempFolder + QStringLiteral("/orvane_") + env().platform + QStringLiteral("_v") + safeVersion
        + extension;
}

QCoro::Task<> UpdateService::checkUpdate(QWidget *contextWidget, bool showToast)
{
    // A call during a running check returns silently, even when it asked for toasts.
    if (checking())
        co_return;
    checking() = true;
    QPointer<QWidget> context(contextWidget);
    // Works on a copy, so replacing the environment during an await does not mix two
    // configurations within one check.
    const Environment e = env();

    // This step has its own try block so that a failing patch updater cannot stop the full-version
    // check below.
    try {
        if (e.codePush) {
            auto statusTask = e.codePush->checkForUpdate();
            const CodePushUpdater::Status status = co_await std::move(statusTask);
            if (status == CodePushUpdater::Status::newerPatchAvailable) {
                auto updateTask = e.codePush->update();
                co_await std::move(updateTask);
                if (ProviderContainer *ref = globalProviderContainer())
                    ref->get<UpdateProviders>().patchReadyProvider.setValue(true);
            }
        }
    } catch (const std::exception &err) {
        debugLog(QStringLiteral("UpdateService"), QStringLiteral("patch step failed: ") + QString::fromUtf8(err.what()));
    } catch (...) {
        debugLog(QStringLiteral("UpdateService"), QStringLiteral("patch step failed"));
    }

    if (e.versionCheckUrl.isEmpty()) {
        toastIf(showToast, QStringLiteral("未配置该平台的更新检查地址"));
        // Each way out after the flag was set has to clear it, or later checks would return at
        // once.
        checking() = false;
        co_return;
    }

    try {
        auto fetch = fetchBytes(QUrl(e.versionCheckUrl));
        const QByteArray body = co_await std::move(fetch);
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        if (!doc.isObject()) {
            toastIf(showToast, QStringLiteral("检查更新失败"));
        } else {
            const QJsonObject o = doc.object();
            // A document without a version counts as 1.0.0, so it offers an update only to
            // something older than that.
            const QString version = json::text(o.value(QLatin1String("version")), QStringLiteral("1.0.0"));
            const QString log = json::text(o.value(QLatin1String("log")));
            // Only a strictly newer release goes on; an equal or older one is reported as up to
            // date.
            if (compareVersions(version, e.appVersion) != 1) {
                toastIf(showToast, QStringLiteral("当前已是最新版本"));
            } else {
                QString url = json::text(o.value(QLatin1String("url")));
                if (url.isEmpty())
                    url = defaultInstallerUrl();
                // One update dialog at a time, whichever caller got there first.
                if (context && !openDialog()) {
                    // Created with an empty action because the real one needs a pointer to the
                    // dialog.
                    auto *dialog = new UpdateDialog(log, {}, context->window());
                    dialog->setAttribute(Qt::WA_DeleteOnClose);
                    QPointer<UpdateDialog> key(dialog);
                    // The guarded pointers are captured by value, since the click comes long after
                    // this coroutine has finished. runDetached is used because the button's
                    // callback cannot await the download.
                    dialog->setDownloadAction([context, key, url, version]() {
                        runDetached(downloadAndInstall(context, key, url, version),
                                    QStringLiteral("UpdateService.downloadAndInstall"));
                    });
                    openDialog() = dialog;
                    // Returns at once, so the check ends while the dialog is still open; from
                    // there on openDialog() is what prevents a second one.
                    dialog->open();
                }
            }
        }
    } catch (const std::exception &err) {
        debugLog(QStringLiteral("UpdateService"), QStringLiteral("check failed: ") + QString::fromUtf8(err.what()));
        toastIf(showToast, QStringLiteral("检查更新失败: ") + QString::fromUtf8(err.what()));
    }
    checking() = false;
}

// Runs once per click on the dialog's button. Failures do not leave it: they turn into a toast
// and, if the dialog still exists, a button ready for another try.
QCoro::Task<> UpdateService::downloadAndInstall(QWidget *contextWidget, QPointer<UpdateDialog> dialog, QString url,
                                                QString version)
{
    QPointer<QWidget> context(contextWidget);
    const Environment e = env();
    QString target;
    try {
        const QUrl address(url);
        // Installers come only over the accepted schemes (https in a release build).
        if (!address.isValid() || !e.installerSchemes.contains(address.scheme().toLower()))
            throw std::runtime_error("installer address refused");
        const QString extension = packageExtension(url);
        target = targetPath(version, extension);
        // Moves the bar to 2% at once, so something is visible before the first bytes arrive.
        if (dialog)
            dialog->state().updateProgress(0.02, QStringLiteral("正在连接服务器下载安装包..."));
        {
            auto task = downloadTo(address, target, dialog);
            co_await std::move(task);
        }

        // The signature is expected beside the package under the same address plus ".sig". If
        // fetching it fails the array stays empty, and verifyBytes rejects an empty signature, so
        // both cases end in the branch below.
        QByteArray signature;
        try {
            auto sigTask = fetchBytes(QUrl(url + QStringLiteral(".sig")));
            signature = co_await std::move(sigTask);
        } catch (const std::exception &err) {
            debugLog(QStringLiteral("UpdateService"), QStringLiteral("no signature: ") + QString::fromUtf8(err.what()));
        }
        // Must stay ahead of openFile, since nothing after this point checks the package again.
        // The file is removed on failure so that a rejected package does not remain in the temp
        // folder.
        if (!PackageVerifier::verifyFile(target, signature, e.publisherPublicKey)) {
            QFile::remove(target);
            debugLog(QStringLiteral("UpdateService"), QStringLiteral("package failed verification"));
            if (dialog)
                dialog->state().resetForRetry(QString::fromUtf8(kVerifyFailed));
            ToastUtil::show(QString::fromUtf8(kVerifyFailed));
            co_return;
        }

        if (dialog)
            dialog->state().updateProgress(1.0, QStringLiteral("下载完成，正在唤起安装..."));
        co_await Clock::current().sleep(kInstallPause);
        // packageExtension also knows .zip and .wgt, which are not installers the system can open,
        // so those stop here.
        if (extension != QLatin1String(".apk") && extension != QLatin1String(".exe")
            && extension != QLatin1String(".dmg")) {
            ToastUtil::show(QStringLiteral("错误：非冷更新类型不应调用此方法。"));
            co_return;
        }
        if (dialog)
            dialog->state().updateProgress(1.0, QStringLiteral("下载完成，正在唤起系统安装器..."));
        co_await Clock::current().sleep(kInstallerPause);
        // Accepted is the result that closeEvent lets through. Both pointers are tested again
        // because the pauses above give either widget time to disappear.
        if (context && dialog)
            dialog->done(QDialog::Accepted);
        ToastUtil::show(QStringLiteral("下载完成，正在唤起系统安装..."));
        // An unset openFile counts as a failure, just like one that returns false.
        const bool opened = e.openFile && e.openFile(target);
        debugLog(QStringLiteral("UpdateService"), QStringLiteral("open installer: ") + (opened ? "ok" : "failed"));
        // Throwing sends this case through the same handling as a failed download.
        if (!opened)
            throw std::runtime_error("the installer could not be opened");
    } catch (const std::exception &err) {
        debugLog(QStringLiteral("UpdateService"), QStringLiteral("install failed: ") + QString::fromUtf8(err.what()));
        // A failure is told as one, and the button comes back for another try.
        if (dialog) {
            dialog->state().resetForRetry(QString::fromUtf8(kDownloadFailed));
            if (!dialog->isVisible())
                dialog->open();
        }
        ToastUtil::show(QString::fromUtf8(kDownloadFailed));
    }
}

// Clears the patch flag and then ends the application through the environment's closeApplication,
// by default QCoreApplication::quit(). With no provider container or no callback, the step
// concerned is skipped.
void UpdateService::restartApp()
{
    try {
        if (ProviderContainer *ref = globalProviderContainer())
            ref->get<UpdateProviders>().patchReadyProvider.setValue(false);
        if (env().closeApplication)
            env().closeApplication();
    } catch (const std::exception &err) {
        debugLog(QStringLiteral("UpdateService"), QStringLiteral("restart failed: ") + QString::fromUtf8(err.what()));
    }
}
