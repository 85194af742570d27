/*
 * Tests the ways a picture gets saved: the proposed file name, the permission questions, the write
 * into the gallery folder and the download to a chosen file. Phone, dialog and gallery folder are
 * replaced through static setters, MediaPermissions::setBackend(), SavePathDialog::setAsk() and
 * PhotoGallery::setFolder(). These settings belong to the whole process, so init() sets the
 * gallery folder and cleanup() resets all three after each test. The MediaSaver saves return the
 * message for the user, and the tests compare that text.
 */
#include "shared/dialogs/save_path_dialog.h"
#include "shared/services/file_download_util.h"
#include "shared/services/media_permissions.h"
#include "shared/services/media_saver.h"
#include "shared/services/photo_gallery.h"

#include "support/fake_service.h"
#include "support/pictures.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Status = MediaPermissions::Status;
using Kind = MediaPermissions::Kind;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A phone's answers: a status per kind, what a request grants, and which kinds were asked for.
struct Phone {
    // The field order counts: the tests fill a Phone by position, with status, photo answer,
    // storage answer and an empty log.
    Status photos = Status::granted;
    Status photosRequest = Status::denied;
    Status storageRequest = Status::denied;
    QList<Kind> asked;

    void install()
    {
        // Both callbacks hold a pointer to this Phone, so it must stay in place while installed,
        // and assigning new values to it changes the answers at once. The status of a kind other
        // than photos is denied here.
        MediaPermissions::setBackend({[this](Kind k) { return k == Kind::photos ? photos : Status::denied; },
                                      [this](Kind k) -> QCoro::Task<Status> {
                                          asked << k;
                                          co_return k == Kind::photos ? photosRequest : storageRequest;
                                      }});
    }
};

} // namespace

class TestMediaSaver : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(_gallery.isValid());
        PhotoGallery::setFolder(_gallery.path());
        // The temporary folder lasts for the whole test object, so pictures of the test before
        // have to go for the file counts to hold.
        for (const QString &name : QDir(_gallery.path()).entryList(QDir::Files))
            QFile::remove(_gallery.filePath(name));
    }
    void cleanup()
    {
        // desktopGrantsWithoutAsking() needs this: it runs with no backend set.
        MediaPermissions::setBackend({});
        SavePathDialog::setAsk({});
        PhotoGallery::setFolder({});
    }

    void proposedNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");
        const int web = int(MediaSaveSource::Kind::web);
        const int own = int(MediaSaveSource::Kind::ownFile);
        // A web name is taken from the last path segment if that has a dot; otherwise the name is
        // built from prefix, number and extension, here image_, 77 and .png.
        QTest::newRow("web name with a dot") << web << "https://x.test/p/a.jpg?sig=1" << "a.jpg";
        QTest::newRow("web segment without a dot") << web << "https://x.test/p/blob" << "orvane_image_77.png";
        QTest::newRow("web without a path") << web << "https://x.test" << "orvane_image_77.png";
        // %2F decodes to a slash, which makes ../../x.jpg, and just the part after the last slash
        // stays. In the next row %2E%2E decodes to two dots and leaves nothing to use.
        QTest::newRow("encoded separators") << web << "https://x.test/..%2F..%2Fx.jpg" << "x.jpg";
        QTest::newRow("nothing left but dots") << web << "https://x.test/%2E%2E" << "orvane_image_77.png";
        QTest::newRow("hidden name") << web << "https://x.test/.bashrc.jpg" << "bashrc.jpg";
        QTest::newRow("control characters") << web << "https://x.test/a%0Ab.png" << "a_b.png";
        QTest::newRow("own file") << own << "/home/u/Pictures/cat.webp" << "cat.webp";
    }
    void proposedNames()
    {
        QFETCH(int, kind);
        QFETCH(QString, location);
        QFETCH(QString, expected);
        const MediaSaveSource source{MediaSaveSource::Kind(kind), location};
        QCOMPARE(MediaSaver::proposedName(source, QStringLiteral("image_"), QStringLiteral(".png"), 77), expected);
    }

    // The narrow save's permission flow: which statuses save, and what is asked for on the way.
    void galleryPermission_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("photosRequest");
        QTest::addColumn<int>("storageRequest");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<int>("requests");
        QTest::newRow("granted asks nothing") << int(Status::granted) << 0 << 0 << true << 0;
        QTest::newRow("limited is no grant and asks nothing") << int(Status::limited) << 0 << 0 << false << 0;
        QTest::newRow("denied then granted") << int(Status::denied) << int(Status::granted) << 0 << true << 1;
        // Photos are asked for first, then storage, and one grant is enough.
        QTest::newRow("photos denied, storage granted")
            << int(Status::denied) << int(Status::denied) << int(Status::granted) << true << 2;
        // Limited is no grant as the answer to a request either: both are asked and the save is
        // refused.
        QTest::newRow("restricted, storage limited")
            << int(Status::restricted) << int(Status::limited) << int(Status::limited) << false << 2;
        QTest::newRow("permanently denied, all refused")
            << int(Status::permanentlyDenied) << int(Status::permanentlyDenied) << int(Status::denied) << false << 2;
    }
    void galleryPermission()
    {
        QFETCH(int, photos);
        QFETCH(int, photosRequest);
        QFETCH(int, storageRequest);
        QFETCH(bool, allowed);
        QFETCH(int, requests);
        Phone phone{Status(photos), Status(photosRequest), Status(storageRequest), {}};
        phone.install();
        QCOMPARE(testing::waitFor(MediaPermissions::ensureGalleryAccess()), allowed);
        QCOMPARE(phone.asked.size(), requests);
    }

    void desktopGrantsWithoutAsking() { QVERIFY(testing::waitFor(MediaPermissions::ensureGalleryAccess())); }

    // Two saves in one millisecond keep both pictures; the extension follows the bytes.
    void galleryNeverOverwrites()
    {
        const QByteArray png = testing::solidPng({3, 3}, Qt::red);
        QImage jpgImage(4, 4, QImage::Format_RGB32);
        jpgImage.fill(Qt::blue);
        QByteArray jpg;
        QBuffer buffer(&jpg);
        buffer.open(QIODevice::WriteOnly);
        jpgImage.save(&buffer, "JPEG");
        // A file with a name of the gallery's own form, whose content must outlive the three
        // saves.
        const QString taken = _gallery.filePath(PhotoGallery::stem(QStringLiteral("image_"), 5) + QStringLiteral(".png"));
        QFile f(taken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mine");
        f.close();
        const PhotoGallery::Result a = testing::waitFor(PhotoGallery::saveImage(png));
        // Same bytes, most likely within the same millisecond, so a name made from the time alone
        // could repeat.
        const PhotoGallery::Result b = testing::waitFor(PhotoGallery::saveImage(png));
        const PhotoGallery::Result c = testing::waitFor(PhotoGallery::saveImage(jpg, QStringLiteral("qrcode_")));
        QVERIFY(a.isSuccess && b.isSuccess && c.isSuccess);
        QVERIFY(a.filePath != b.filePath);
        for (const QString &p : {a.filePath, b.filePath})
            QCOMPARE(readAll(p), png);
        QVERIFY(QFileInfo(a.filePath).fileName().startsWith(QStringLiteral("orvane_image_")));
        QVERIFY(QFileInfo(c.filePath).fileName().startsWith(QStringLiteral("orvane_qrcode_")));
        // saveImage() was given bytes and a prefix but no extension, so .jpg has to come from the
        // content.
        QVERIFY(c.filePath.endsWith(QStringLiteral(".jpg")));
        QCOMPARE(readAll(taken), QByteArray("mine"));

        // An error page is no picture, so it is refused and no file is written: the four counted
        // are the planted one and a, b and c.
        const PhotoGallery::Result page = testing::waitFor(PhotoGallery::saveImage("<html>404</html>"));
        QVERIFY(!page.isSuccess);
        QCOMPARE(QDir(_gallery.path()).entryList(QDir::Files).size(), 4);
    }

    // A download that fails half-way leaves the chosen file as it was, and the save says why.
    void failedDownloadLeavesNoFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        QTest::newRow("not found") << 404 << QStringLiteral("保存失败: HTTP 404");
        QTest::newRow("server error") << 500 << QStringLiteral("保存失败: HTTP 500");
    }
    void failedDownloadLeavesNoFile()
    {
        QFETCH(int, status);
        QFETCH(QString, toast);
        FakeService service;
        service.on("GET", QStringLiteral("/a.jpg"),
                   [status](const FakeRequest &) { return FakeResponse::text("gone", "text/plain", status); });
        QTemporaryDir dir;
        const QString chosen = dir.filePath(QStringLiteral("a.jpg"));
        // Takes the dialog's place and answers at once with the chosen path, which is captured by
        // value.
        SavePathDialog::setAsk([chosen](QWidget *, QString, QString) -> QCoro::Task<QString> { co_return chosen; });
        int started = 0;
        const MediaSaveSource source{MediaSaveSource::Kind::web, service.httpUrl().toString() + QStringLiteral("/a.jpg")};
        QCOMPARE(testing::waitFor(MediaSaver::saveToChosenFile(nullptr, source, QStringLiteral("a.jpg"),
                                                               [&started] { ++started; })),
                 toast);
        QCOMPARE(started, 1);
        QVERIFY(!QFileInfo::exists(chosen));
    }

    // The narrow road end to end: bytes from the service into the gallery, or the reason they are not.
    void narrowSaveToTheGallery()
    {
        FakeService service;
        const QByteArray png = testing::solidPng({6, 6}, Qt::green);
        service.on("GET", QStringLiteral("/p.png"), [png](const FakeRequest &) { return FakeResponse::text(png, "image/png"); });
        service.on("GET", QStringLiteral("/page"), [](const FakeRequest &) { return FakeResponse::text("<html/>", "text/html"); });
        // The longest way to a yes: photos denied, the photo request denied, then storage granted.
        Phone phone{Status::denied, Status::denied, Status::granted, {}};
        phone.install();
        const QString base = service.httpUrl().toString();
        int started = 0;
        const auto save = [&](const QString &path) {
            return testing::waitFor(MediaSaver::saveImageToGallery({MediaSaveSource::Kind::web, base + path},
                                                                   QStringLiteral("image_"), [&started] { ++started; }));
        };
        QCOMPARE(save(QStringLiteral("/p.png")), QStringLiteral("保存成功"));
        const QStringList saved = QDir(_gallery.path()).entryList(QDir::Files);
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.first().startsWith(QStringLiteral("orvane_image_")));
        QCOMPARE(readAll(_gallery.filePath(saved.first())), png);
        // The page arrives but its bytes are no picture, hence a failure without an HTTP code;
        // nothing is registered for /none, so the service answers 404.
        QCOMPARE(save(QStringLiteral("/page")), QStringLiteral("保存失败"));
        QCOMPARE(save(QStringLiteral("/none")), QStringLiteral("保存失败: HTTP 404"));
        // Each of the three saves reached its download, the failed ones included.
        QCOMPARE(started, 3);

        // The installed callbacks point at this object, so no second install() is needed. Limited
        // ends the flow although both requests would be granted.
        phone = Phone{Status::limited, Status::granted, Status::granted, {}};
        QCOMPARE(save(QStringLiteral("/p.png")), QStringLiteral("没有保存图片的权限"));
        // Still three: the refusal comes before the start callback, and the service sees no fourth
        // request.
        QCOMPARE(started, 3);
        QVERIFY(phone.asked.isEmpty());
        QCOMPARE(service.requests().size(), 3);
    }

private:
    QTemporaryDir _gallery;
};

QTEST_MAIN(TestMediaSaver)
#include "test_media_saver.moc"
