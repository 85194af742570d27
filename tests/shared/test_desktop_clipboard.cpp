/*
 * Runs the clipboard and screenshot helpers against the real QApplication clipboard, with pictures
 * of one solid colour so that a single pixel tells whether the right one arrived. The helpers
 * return tasks, which testing::waitFor runs to their result. QtTest calls init() before each test
 * and data row, so the shared clipboard starts empty. One test swaps environment variables and
 * another the capture facility; both undo this before they check results, because a failing check
 * returns from the function at once.
 */
#include "shared/services/desktop_clipboard_util.h"
#include "shared/services/desktop_screenshot_util.h"

#include "support/fake_service.h"
#include "support/pictures.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

QByteArray pngBytes(QColor color = Qt::red)
{
    return testing::solidPng({4, 3}, color);
}

// Returns the path it was given so that a call can sit inside an expression. Empty bytes still
// create the file, with length zero.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

class TestDesktopClipboard : public QObject {
    Q_OBJECT
private slots:
    void init() { QApplication::clipboard()->clear(); }

    // Files on the clipboard win over its image data; only non-empty image files count.
    void pasteFilesVersusData()
    {
        QTemporaryDir dir;
        const QString image = writeFile(dir.filePath(QStringLiteral("Photo.PNG")), pngBytes());
        const QString text = writeFile(dir.filePath(QStringLiteral("notes.txt")), "x");
        const QString empty = writeFile(dir.filePath(QStringLiteral("empty.jpg")), {});
        auto *mime = new QMimeData;
        // The image stands between two files that must be dropped, so taking just the first or the
        // last entry would fail.
        mime->setUrls({QUrl::fromLocalFile(text), QUrl::fromLocalFile(image), QUrl::fromLocalFile(empty)});
        // A decoy: had this data been used, the result would be a newly written file instead of
        // Photo.PNG.
        mime->setImageData(QImage(2, 2, QImage::Format_RGB32));
        // The clipboard takes ownership of mime, so it is not deleted here.
        QApplication::clipboard()->setMimeData(mime);

        QCOMPARE(testing::waitFor(DesktopClipboardUtil::getClipboardImages()), QStringList{image});
    }

    void pasteImageDataWritesNewFiles()
    {
        QImage image(5, 5, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QApplication::clipboard()->setImage(image);

        const QStringList first = testing::waitFor(DesktopClipboardUtil::getClipboardImages());
        const QStringList second = testing::waitFor(DesktopClipboardUtil::getClipboardImages());
        QCOMPARE(first.size(), 1);
        QCOMPARE(second.size(), 1);
        // Two pastes in the same millisecond must not share a file.
        QVERIFY(first.first() != second.first());
        for (const QString &path : first + second) {
            QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("pasted_img_")));
            QVERIFY(path.endsWith(QStringLiteral(".png")));
            QCOMPARE(QImage(path).size(), QSize(5, 5));
            // No temporary folder of this test holds these files, so they are removed by hand.
            QFile::remove(path);
        }
    }

    void pasteNothing()
    {
        QApplication::clipboard()->setText(QStringLiteral("hello"));
        QVERIFY(testing::waitFor(DesktopClipboardUtil::getClipboardImages()).isEmpty());
    }

    void copyLocalSources_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("expected");
        QTest::newRow("file url in temp") << "fileUrl" << true;
        QTest::newRow("plain path in temp") << "path" << true;
        QTest::newRow("missing file") << "missing" << false;
        QTest::newRow("not an image") << "garbage" << false;
        QTest::newRow("outside our folders") << "outside" << false;
        QTest::newRow("empty source") << "empty" << false;
    }
    void copyLocalSources()
    {
        QFETCH(QString, kind);
        QFETCH(bool, expected);
        // The folder is made inside tempFolder() because a source elsewhere would be refused,
        // whatever its content. QTemporaryDir replaces the XXXXXX with random letters and deletes
        // the folder at the end.
        QTemporaryDir dir(DesktopClipboardUtil::tempFolder() + QStringLiteral("/orvane_clip_XXXXXX"));
        const QString image = writeFile(dir.filePath(QStringLiteral("a.png")), pngBytes(Qt::green));
        QString source;
        if (kind == QLatin1String("fileUrl"))
            source = QUrl::fromLocalFile(image).toString();
        else if (kind == QLatin1String("path"))
            source = image;
        else if (kind == QLatin1String("missing"))
            source = dir.filePath(QStringLiteral("nope.png"));
        else if (kind == QLatin1String("garbage"))
            source = writeFile(dir.filePath(QStringLiteral("b.png")), "not an image");
        else if (kind == QLatin1String("outside"))
            source = QStringLiteral("/etc/hostname");
        QCOMPARE(testing::waitFor(DesktopClipboardUtil::copyImageToClipboard(source)), expected);
        // init() cleared the clipboard, so a green pixel here can only come from this copy.
        if (expected)
            QCOMPARE(QApplication::clipboard()->image().pixelColor(0, 0), QColor(Qt::green));
    }

    // Copies one path twice with just allowUserPickedFile() in between, so the change from refused
    // to allowed is due to that call.
    void copyPickedFileOutsideTemp()
    {
        // The picked folder must lie outside the client's temp and cache folders wherever the build tree is.
        QTemporaryDir base;
        const QByteArray oldTmp = qgetenv("TMPDIR");
        const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
        QDir(base.path()).mkpath(QStringLiteral("tmp"));
        QDir(base.path()).mkpath(QStringLiteral("cache"));
        QDir(base.path()).mkpath(QStringLiteral("picked"));
        // Both variables now point at siblings of the picked folder, so p.png lies under neither.
        qputenv("TMPDIR", base.filePath(QStringLiteral("tmp")).toUtf8());
        qputenv("XDG_CACHE_HOME", base.filePath(QStringLiteral("cache")).toUtf8());
        const QString image = writeFile(base.filePath(QStringLiteral("picked/p.png")), pngBytes());
        // The outcomes are stored rather than verified at once: a failing QVERIFY would return
        // here and leave later tests with the changed environment.
        const bool refused = !testing::waitFor(DesktopClipboardUtil::copyImageToClipboard(image));
        DesktopClipboardUtil::allowUserPickedFile(image);
        const bool allowed = testing::waitFor(DesktopClipboardUtil::copyImageToClipboard(image));
        qputenv("TMPDIR", oldTmp);
        qputenv("XDG_CACHE_HOME", oldCache);
        // qgetenv gives an empty array for an unset variable, and putting that back would leave
        // the variable set but empty, so it is unset instead.
        if (oldTmp.isEmpty())
            qunsetenv("TMPDIR");
        if (oldCache.isEmpty())
            qunsetenv("XDG_CACHE_HOME");
        QVERIFY(refused);
        QVERIFY(allowed);
    }

    void copyDownloads()
    {
        FakeService service;
        service.on("GET", QStringLiteral("/img.png"),
                   [](const FakeRequest &) { return FakeResponse::text(pngBytes(Qt::yellow), "image/png"); });
        service.on("GET", QStringLiteral("/page.html"),
                   [](const FakeRequest &) { return FakeResponse::text("<html>", "text/html"); });
        const QString base = service.httpUrl().toString();

        QVERIFY(testing::waitFor(DesktopClipboardUtil::copyImageToClipboard(base + QStringLiteral("/img.png"))));
        // The mime data belongs to the clipboard and may go when its content changes, so the path
        // is copied into kept before the next copy.
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        QCOMPARE(mime->urls().size(), 1);
        const QString kept = mime->urls().first().toLocalFile();
        QVERIFY(QFileInfo(kept).fileName().startsWith(QStringLiteral("copy_img_")));
        QVERIFY(QFileInfo(kept).size() > 0);
        QFile::remove(kept);
        QVERIFY(!service.requests().first().hasHeader("authorization"));

        // No handler is registered for /missing.png, and /page.html answers with HTML; neither may
        // count as a copied picture.
        QVERIFY(!testing::waitFor(DesktopClipboardUtil::copyImageToClipboard(base + QStringLiteral("/missing.png"))));
        QVERIFY(!testing::waitFor(DesktopClipboardUtil::copyImageToClipboard(base + QStringLiteral("/page.html"))));
    }

    void screenshot_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("returnsPath");
        QTest::newRow("captured") << "captured" << true;
        QTest::newRow("cancelled") << "cancelled" << false;
        QTest::newRow("empty file") << "empty" << false;
        QTest::newRow("capture fails") << "throws" << false;
    }
    void screenshot()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, returnsPath);
        QApplication::clipboard()->clear();
        QString target;
        // The lambda holds references to locals, so it is uninstalled before they go out of scope.
        // It sets target ahead of the outcome checks, which lets the file name be verified for
        // failed shots too.
        DesktopScreenshotUtil::setCaptureFacility([&](QString path) -> QCoro::Task<std::optional<QString>> {
            target = path;
            // Thrown inside a coroutine, this surfaces when the returned task is awaited, and
            // captureScreen() must turn it into an empty result.
            if (outcome == QLatin1String("throws"))
                throw std::runtime_error("no display");
            if (outcome == QLatin1String("cancelled"))
                co_return std::nullopt;
            if (outcome == QLatin1String("captured")) {
                QImage image(8, 8, QImage::Format_RGB32);
                image.fill(Qt::magenta);
                image.save(path, "PNG");
            }
            // The "empty" row gets here as well: a path comes back although nothing was written to
            // it.
            co_return path;
        });
        const std::optional<QString> result = testing::waitFor(DesktopScreenshotUtil::captureScreen());
        DesktopScreenshotUtil::setCaptureFacility({});
        QVERIFY(QFileInfo(target).fileName().startsWith(QStringLiteral("screenshot_")));
        QCOMPARE(result.has_value(), returnsPath);
        if (returnsPath) {
            QCOMPARE(*result, target);
            QCOMPARE(QApplication::clipboard()->image().pixelColor(1, 1), QColor(Qt::magenta));
            QFile::remove(target);
        } else {
            // Nothing of a failed or cancelled shot is left behind.
            QVERIFY(!QFileInfo::exists(target));
        }
    }
};

QTEST_MAIN(TestDesktopClipboard)
#include "test_desktop_clipboard.moc"
