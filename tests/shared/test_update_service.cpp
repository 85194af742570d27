/*
 * Drives the update flow against a fake HTTP service: the version check, the dialog it may raise,
 * the download, the signature check and the hand-over to an installer. Before each test, init()
 * gives UpdateService an environment that points at the fake service, a temporary folder, a key
 * pair made for the run and hooks that record calls. A test then registers the replies it needs,
 * starts checkUpdate() and reads the outcome from the dialog, the toast text, the opened paths or
 * the request counts. UpdateService is reached through static calls, so its environment and
 * current dialog outlive a test unless cleanup() puts them back.
 */
#include "features/update/services/code_push_updater.h"
#include "features/update/services/package_verifier.h"
#include "features/update/widgets/update_dialog.h"
#include "features/update/widgets/update_service.h"

#include "core/common/provider_container.h"
#include "support/manual_clock.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// A publisher key pair made for the test run.
struct Publisher {
    // Ed25519 hashes the message as part of signing, which is why sign() passes no digest of its
    // own. The struct owns the key and frees it once, so use it in place: a copy would free the
    // same pointer again.
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    ~Publisher() { EVP_PKEY_free(key); }

    // Writes the public half as PEM text into a memory BIO, the form that the environment's
    // publisherPublicKey and PackageVerifier::verifyBytes() are given here.
    QByteArray publicPem() const
    {
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key);
        char *data = nullptr;
        // The pointer belongs to the BIO, so the bytes are copied into the QByteArray before
        // BIO_free() releases them.
        const long len = BIO_get_mem_data(bio, &data);
        QByteArray pem(data, int(len));
        BIO_free(bio);
        return pem;
    }

    // Returns a detached signature over the whole message. Ed25519 works only through the one-shot
    // EVP_DigestSign(), not through the update and final calls.
    QByteArray sign(const QByteArray &message) const
    {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        size_t len = 0;
        // With a null output buffer this call signs nothing and only reports the size needed, 64
        // bytes for Ed25519.
        EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(message.constData()),
                       size_t(message.size()));
        QByteArray sig(int(len), '\0');
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &len,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(ctx);
        // The second call stored the number of bytes really written in len, so the array is cut to
        // that.
        sig.resize(int(len));
        return sig;
    }
};

// Answers the patch check with a status the test sets beforehand and counts how often a download
// is asked for. Neither coroutine suspends on anything, so no timing enters the patch tests.
class FakeCodePush final : public CodePushUpdater {
public:
    // Starts as upToDate, so a test that is not about patches triggers no patch download.
    Status status = Status::upToDate;
    int downloads = 0;
    QCoro::Task<Status> checkForUpdate() override { co_return status; }
    QCoro::Task<> update() override
    {
        ++downloads;
        co_return;
    }
};

} // namespace

class TestUpdateService : public QObject {
    Q_OBJECT

    std::unique_ptr<RestFixture> fx;
    // Lives as long as the test object, not one test, so a file downloaded by one data row is
    // still there when the next row begins.
    QTemporaryDir temp;
    Publisher publisher;
    // Paths handed to the openFile hook, in call order. An empty list means that no installer was
    // launched.
    QStringList opened;
    // Shared with the environment, so a test can change the status after init() and the service
    // sees it at the next check.
    std::shared_ptr<FakeCodePush> codePush;
    std::unique_ptr<ProviderContainer> container;

    // Sets the reply to the version check. The handler runs later, from the event loop, so it
    // captures body, status and delay by value. A delay keeps the check in flight while the test
    // does something else.
    void useDocument(const QByteArray &body, int status = 200, int delayMs = 0)
    {
        fx->service.on("GET", QStringLiteral("/check/version/linux.json"), [=](const FakeRequest &) {
            return FakeResponse::text(body, "application/json", status).withDelay(delayMs);
        });
    }

    // Serves a package and, beside it, its signature at the same path plus ".sig". With nullopt
    // that second route is not registered at all, which is how the unsigned case is made.
    void servePackage(const QString &path, const QByteArray &bytes, std::optional<QByteArray> signature)
    {
        fx->service.on("GET", path, [=](const FakeRequest &) { return FakeResponse::text(bytes, "application/octet-stream"); });
        if (signature)
            fx->service.on("GET", path + QStringLiteral(".sig"),
                           [=](const FakeRequest &) { return FakeResponse::text(*signature, "application/octet-stream"); });
    }

    QString base() const { return fx->service.httpUrl().toString(); }

private slots:
    // The fixture comes first because base() reads its address, and the provider container is made
    // global before any check can look for it.
    void init()
    {
        fx = std::make_unique<RestFixture>();
        container = std::make_unique<ProviderContainer>();
        setGlobalProviderContainer(container.get());
        codePush = std::make_shared<FakeCodePush>();
        opened.clear();
        UpdateService::Environment e = UpdateService::defaultEnvironment();
        e.versionCheckUrl = base() + QStringLiteral("/check/version/linux.json");
        e.downloadBaseUrl = base() + QStringLiteral("/downloads/linux");
        // The installed version that checks compare with: 2.0.2, 3 and 9 count as newer, 2.0.1
        // does not.
        e.appVersion = QStringLiteral("2.0.1");
        e.platform = QStringLiteral("linux");
        e.tempFolder = temp.path();
        e.publisherPublicKey = publisher.publicPem();
        // The fake service speaks plain http on 127.0.0.1.
        e.installerSchemes = {QStringLiteral("http"), QStringLiteral("https")};
        // Records the path in place of launching anything, and returns true to report success. It
        // captures this, so cleanup() must replace the environment while the test object still
        // lives.
        e.openFile = [this](const QString &path) {
            opened << path;
            return true;
        };
        // Does nothing, so the hand-over to the installer leaves the test process running.
        e.closeApplication = [] {};
        e.codePush = codePush;
        UpdateService::setEnvironment(e);
    }

    // Undoes init() with the dependants first: the dialog is a child of the fixture's window, so
    // it goes while that window exists.
    void cleanup()
    {
        if (UpdateDialog *dialog = UpdateService::currentDialog())
            delete dialog;
        fx.reset();
        // The global pointer does not own the container, so it is cleared before the container is
        // destroyed and never dangles.
        setGlobalProviderContainer(nullptr);
        container.reset();
        UpdateService::setEnvironment(UpdateService::defaultEnvironment());
    }

    // An extension is matched without regard to case, and one that is not known, such as .deb,
    // falls back to exe.
    void packageNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("upper-case exe") << "https://x/Orvane.EXE" << "2.0.2" << "orvane_linux_v2.0.2.exe";
        QTest::newRow("unknown extension") << "https://x/pkg.deb" << "3" << "orvane_linux_v3.exe";
        QTest::newRow("zip") << "https://x/a.zip" << "3" << "orvane_linux_v3.zip";
        // Slashes and the space are dropped while dots stay: "../../etc/cron.d/x y" becomes
        // "....etccron.dxy". With no separator left, the version cannot lead out of the temporary
        // folder.
        QTest::newRow("hostile version") << "https://x/a.exe" << "../../etc/cron.d/x y" << "orvane_linux_v....etccron.dxy.exe";
    }
    void packageNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, version);
        QFETCH(QString, fileName);
        const QString path = UpdateService::targetPath(version, UpdateService::packageExtension(url));
        const QFileInfo info(path);
        QCOMPARE(info.fileName(), fileName);
        // The folder is compared as well as the name, so a version that smuggled in a subfolder
        // would fail here even with the right last part.
        QCOMPARE(info.absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
    }

    // The base address gives the same URL with or without a slash at its end, not a doubled slash.
    void defaultInstallerUrl()
    {
        QCOMPARE(UpdateService::defaultInstallerUrl(), base() + QStringLiteral("/downloads/linux/orvane.exe"));
        // environment() is copied, edited and set again; changing the copy alone has no effect on
        // the service.
        UpdateService::Environment e = UpdateService::environment();
        e.downloadBaseUrl += QLatin1Char('/');
        UpdateService::setEnvironment(e);
        QCOMPARE(UpdateService::defaultInstallerUrl(), base() + QStringLiteral("/downloads/linux/orvane.exe"));
    }

    // Each row expects a dialog, a toast or neither. With showToast off, the "same version" reply
    // that would give a toast gives nothing.
    void checkOutcomes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("showToast");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QString>("toast");
        QTest::newRow("same version") << QByteArray(R"({"version":"2.0.1"})") << 200 << true << false << "当前已是最新版本";
        QTest::newRow("silent") << QByteArray(R"({"version":"2.0.1"})") << 200 << false << false << "";
        // A document without a version counts as no update and not as a failure.
        QTest::newRow("no version field") << QByteArray(R"({"log":"x"})") << 200 << true << false << "当前已是最新版本";
        // A JSON number is accepted as a version too: 3 compares as newer than 2.0.1.
        QTest::newRow("numeric newer version") << QByteArray(R"({"version":3})") << 200 << true << true << "";
        QTest::newRow("newer") << QByteArray(R"({"version":"2.0.2","log":"a/b"})") << 200 << true << true << "";
        // Valid JSON that is not an object gives the bare failure text, while an HTTP error adds
        // its status code.
        QTest::newRow("not an object") << QByteArray("[1]") << 200 << true << false << "检查更新失败";
        QTest::newRow("server error") << QByteArray("{}") << 500 << true << false << "检查更新失败: HTTP 500";
    }
    void checkOutcomes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, showToast);
        QFETCH(bool, dialog);
        QFETCH(QString, toast);
        useDocument(body, status);
        testing::waitFor(UpdateService::checkUpdate(&fx->window, showToast));
        QCOMPARE(UpdateService::currentDialog() != nullptr, dialog);
        QCOMPARE(RestFixture::toastText(), toast);
    }

    // Without an address for the version check the user is told so, and no reply has to be
    // registered because nothing is asked of the fake service.
    void missingCheckLocation()
    {
        UpdateService::Environment e = UpdateService::environment();
        e.versionCheckUrl.clear();
        UpdateService::setEnvironment(e);
        testing::waitFor(UpdateService::checkUpdate(&fx->window, true));
        QCOMPARE(RestFixture::toastText(), QStringLiteral("未配置该平台的更新检查地址"));
    }

    void checkWhileOneRunsReturnsAtOnce()
    {
        // The 300 ms delay keeps the first check waiting for its reply while the second is
        // started.
        useDocument(R"({"version":"2.0.1"})", 200, 300);
        auto first = UpdateService::checkUpdate(&fx->window, false);
        testing::waitFor(UpdateService::checkUpdate(&fx->window, true));
        // The second check asked for toasts, so had it run to its end the "already newest" text
        // would show. No text means it returned early.
        QCOMPARE(RestFixture::toastText(), QString());
        // The first task is awaited too, so that it ends before cleanup() tears down the fixture
        // it uses. A task can only be moved, not copied.
        testing::waitFor(std::move(first));
        QCOMPARE(fx->service.requestCount(QStringLiteral("/check/version/linux.json")), 1);
    }

    // While a dialog is open, another check that finds a newer version keeps that dialog and adds
    // none to the window.
    void secondCheckDoesNotStackDialogs()
    {
        useDocument(R"({"version":"9"})");
        testing::waitFor(UpdateService::checkUpdate(&fx->window, false));
        UpdateDialog *first = UpdateService::currentDialog();
        QVERIFY(first);
        testing::waitFor(UpdateService::checkUpdate(&fx->window, true));
        QCOMPARE(UpdateService::currentDialog(), first);
        QCOMPARE(fx->window.findChildren<UpdateDialog *>().size(), 1);
        // Saves a picture of the dialog only when the variable names a folder that can be made. It
        // does not affect the test's result.
        const QString shots = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
        if (!shots.isEmpty() && QDir().mkpath(shots))
            first->grab().save(shots + QStringLiteral("/update_dialog.png"));
    }

    void disposedPageGetsNoDialog()
    {
        useDocument(R"({"version":"9"})", 200, 200);
        // The page is deleted during the 200 ms wait for the reply, so the check resumes with its
        // parent gone. It must end without a dialog or a toast, although version 9 is newer.
        auto *page = new QWidget(&fx->window);
        auto task = UpdateService::checkUpdate(page, true);
        delete page;
        testing::waitFor(std::move(task));
        QVERIFY(!UpdateService::currentDialog());
        QCOMPARE(RestFixture::toastText(), QString());
    }

    // The enum travels as an int, a column type that needs no registration, and is cast back in
    // the test. Only newerPatchAvailable may start a download.
    void codePushPatchSetsFlag_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ready");
        QTest::newRow("newer patch") << int(CodePushUpdater::Status::newerPatchAvailable) << true;
        QTest::newRow("up to date") << int(CodePushUpdater::Status::upToDate) << false;
        QTest::newRow("restart required") << int(CodePushUpdater::Status::restartRequired) << false;
        QTest::newRow("unavailable") << int(CodePushUpdater::Status::unavailable) << false;
    }
    void codePushPatchSetsFlag()
    {
        QFETCH(int, status);
        QFETCH(bool, ready);
        codePush->status = CodePushUpdater::Status(status);
        // Same version as installed, so no full-update dialog mixes with the patch result.
        useDocument(R"({"version":"2.0.1"})");
        testing::waitFor(UpdateService::checkUpdate(&fx->window, false));
        QCOMPARE(container->get<UpdateProviders>().patchReadyProvider.value(), ready);
        QCOMPARE(codePush->downloads, ready ? 1 : 0);
        // restartApp() clears the flag where it was set and leaves it false in the other rows.
        UpdateService::restartApp();
        QVERIFY(!container->get<UpdateProviders>().patchReadyProvider.value());
    }

    // The base class, used without an override, reports that code push is unavailable.
    void platformLayerHasNoPatch()
    {
        CodePushUpdater plain;
        QCOMPARE(testing::waitFor(plain.checkForUpdate()), CodePushUpdater::Status::unavailable);
    }

    // Only a signature by the configured key over exactly the served bytes opens the installer.
    void installerVerification_data()
    {
        QTest::addColumn<QString>("signing");
        QTest::addColumn<bool>("opens");
        QTest::newRow("signed") << "signed" << true;
        QTest::newRow("no signature") << "none" << false;
        QTest::newRow("tampered") << "tampered" << false;
        QTest::newRow("other publisher") << "stranger" << false;
    }
    void installerVerification()
    {
        QFETCH(QString, signing);
        QFETCH(bool, opens);
        // The pauses before the installer opens pass only when the test advances this clock, so
        // each step between them can be checked.
        ManualClock clock;
        const QByteArray package(64 * 1024, 'p');
        std::optional<QByteArray> signature;
        if (signing == QLatin1String("signed"))
            signature = publisher.sign(package);
        else if (signing == QLatin1String("tampered"))
            signature = publisher.sign(package + "x");
        else if (signing == QLatin1String("stranger"))
            signature = Publisher().sign(package);
        servePackage(QStringLiteral("/downloads/linux/orvane.exe"), package, signature);
        useDocument(R"({"version":"2.0.2","url":""})");
        testing::waitFor(UpdateService::checkUpdate(&fx->window, false));
        // The dialog goes away by itself after a successful hand-over, so a QPointer is held,
        // which turns null if the dialog is deleted.
        QPointer<UpdateDialog> dialog = UpdateService::currentDialog();
        QVERIFY(dialog);
        dialog->actionButton()->click();
        // Compared at once, without waiting: the click itself switches the state before the event
        // loop runs again.
        QCOMPARE(dialog->state().status(), int(UpdateDialogState::downloading));

        const QString target = QDir(temp.path()).filePath(QStringLiteral("orvane_linux_v2.0.2.exe"));
        if (opens) {
            QTRY_COMPARE(dialog->statusText(), QStringLiteral("下载完成，正在唤起安装..."));
            clock.advance(UpdateService::kInstallPause);
            QCOMPARE(dialog->statusText(), QStringLiteral("下载完成，正在唤起系统安装器..."));
            // The first pause changes only the text. The file is opened after the second one.
            QVERIFY(opened.isEmpty());
            clock.advance(UpdateService::kInstallerPause);
            QTRY_COMPARE(opened, QStringList{target});
            QTRY_VERIFY(!dialog || !dialog->isVisible());
            QCOMPARE(RestFixture::toastText(), QStringLiteral("下载完成，正在唤起系统安装..."));
            QVERIFY(QFileInfo::exists(target));
        } else {
            QTRY_COMPARE(RestFixture::toastText(), QString::fromUtf8(UpdateService::kVerifyFailed));
            // The signed row ran earlier and left a file at this very path in the shared folder,
            // so a rejected package must leave neither its own bytes nor that older file behind.
            QVERIFY(!QFileInfo::exists(target));
            QVERIFY(opened.isEmpty());
            // The button is back, so the user can try again.
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(dialog->state().status(), int(UpdateDialogState::idle));
            QCOMPARE(dialog->buttonText(), QStringLiteral("立即全量升级"));
        }
    }

    void failedDownloadOffersRetry_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("not found") << "/downloads/linux/gone.exe";
        QTest::newRow("plain http refused in a release") << "http-only";
    }
    // "http-only" is a marker, not a path: it selects the branch that allows only https and builds
    // its own address.
    void failedDownloadOffersRetry()
    {
        QFETCH(QString, url);
        QString address = base() + url;
        if (url == QLatin1String("http-only")) {
            UpdateService::Environment e = UpdateService::environment();
            e.installerSchemes = {QStringLiteral("https")};
            UpdateService::setEnvironment(e);
            address = base() + QStringLiteral("/downloads/linux/orvane.exe");
            // The package is served with a valid signature, so the scheme is the only reason left
            // for the download to fail.
            servePackage(QStringLiteral("/downloads/linux/orvane.exe"), "x", publisher.sign("x"));
        }
        const QByteArray doc = QJsonDocument(QJsonObject{{"version", "2.0.2"}, {"url", address}}).toJson();
        useDocument(doc);
        testing::waitFor(UpdateService::checkUpdate(&fx->window, false));
        QPointer<UpdateDialog> dialog = UpdateService::currentDialog();
        QVERIFY(dialog);
        dialog->actionButton()->click();
        QTRY_COMPARE(RestFixture::toastText(), QString::fromUtf8(UpdateService::kDownloadFailed));
        QCOMPARE(dialog->state().status(), int(UpdateDialogState::idle));
        QVERIFY(opened.isEmpty());
        // A count of zero shows that the address was refused before any request went out.
        if (url == QLatin1String("http-only"))
            QCOMPARE(fx->service.requestCount(QStringLiteral("/downloads/linux/orvane.exe")), 0);
    }

    // A verified zip is not handed to the installer: after the first pause the dialog shows an
    // error toast, stays in its finished state and offers a restart.
    void nonInstallerPackageStaysFinished()
    {
        ManualClock clock;
        const QByteArray package("zip");
        servePackage(QStringLiteral("/p.zip"), package, publisher.sign(package));
        const QByteArray doc = QJsonDocument(QJsonObject{{"version", "2.0.2"}, {"url", base() + "/p.zip"}}).toJson();
        useDocument(doc);
        testing::waitFor(UpdateService::checkUpdate(&fx->window, false));
        QPointer<UpdateDialog> dialog = UpdateService::currentDialog();
        dialog->actionButton()->click();
        QTRY_COMPARE(dialog->statusText(), QStringLiteral("下载完成，正在唤起安装..."));
        clock.advance(UpdateService::kInstallPause);
        QCOMPARE(RestFixture::toastText(), QStringLiteral("错误：非冷更新类型不应调用此方法。"));
        QCOMPARE(dialog->state().status(), int(UpdateDialogState::finished));
        QCOMPARE(dialog->buttonText(), QStringLiteral("安装完成 点击重启"));
        QVERIFY(opened.isEmpty());
    }

    // Works on a dialog with no service behind it. An update without text keeps the last text, and
    // 1.7 is clamped to 1.0, which also marks the download as finished.
    void progressWithoutLengthStaysAtTwoPercent()
    {
        UpdateDialog dialog(QString(), {});
        dialog.state().updateProgress(0.02, QStringLiteral("正在连接服务器下载安装包..."));
        QCOMPARE(dialog.percentText(), QStringLiteral("2%"));
        dialog.state().updateProgress(0.5);
        QCOMPARE(dialog.statusText(), QStringLiteral("正在连接服务器下载安装包..."));
        dialog.state().updateProgress(1.7);
        QCOMPARE(dialog.state().progress(), 1.0);
        QCOMPARE(dialog.state().status(), int(UpdateDialogState::finished));
    }

    void verifierRejectsWithoutKey()
    {
        const QByteArray data("d");
        // The accepted case comes first, to prove that the data, signature and key fit together.
        // The next two each take away one of them and must be refused.
        QVERIFY(PackageVerifier::verifyBytes(data, publisher.sign(data), publisher.publicPem()));
        QVERIFY(!PackageVerifier::verifyBytes(data, publisher.sign(data), QByteArray()));
        QVERIFY(!PackageVerifier::verifyBytes(data, QByteArray(), publisher.publicPem()));
    }
};

// Supplies main() with the Qt application object. The .moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestUpdateService)
#include "test_update_service.moc"
