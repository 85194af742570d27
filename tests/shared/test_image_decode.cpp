/*
 * Checks that pictures are decoded on a thread pool at a size fitted to the asked box and handed
 * back through the event loop, first with ImageDecoder alone, then through NetworkImageLoader and
 * AvatarWidget. The loader takes bytes from a FakeService or a local file and keeps the decoded
 * picture under a key made of source and size. ImageCache is one instance for the whole process,
 * so cleanup() empties it after each test. Tests with widgets install their loader as the shared
 * instance first and uninstall it at the end.
 */
#include "core/common/image_cache.h"
#include "core/common/image_decoder.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/network_image_loader.h"
#include "support/fake_service.h"
#include "support/pictures.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <memory>

namespace {

QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

class TestImageDecode final : public QObject {
    Q_OBJECT

    // Lets every decode end and every delivery that is still due arrive.
    static void drainDecodes()
    {
        // The order matters: a job that has just ended may have posted its delivery, so the pool
        // is emptied first and the queued events are handled after it. The wait is capped at 10
        // seconds.
        QVERIFY(ImageDecoder::pool().waitForDone(10000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

private slots:
    void cleanup() { ImageCache::instance().clear(); }

    void decodesAtTheAskedSize_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("decoded");
        // The scale is the larger of the two side ratios, capped at 1. For 400x200 in an 80x80 box
        // that is max(0.2, 0.4) = 0.4, which gives 160x80: the box is covered and the longer side
        // overhangs.
        QTest::newRow("wide picture covers a square") << QSize(400, 200) << QSize(80, 80) << QSize(160, 80);
        QTest::newRow("tall picture covers a square") << QSize(200, 400) << QSize(50, 50) << QSize(50, 100);
        // A zero side sets no demand in that direction, so 50 / 200 = 0.25 alone decides and gives
        // 100x50.
        QTest::newRow("height only") << QSize(400, 200) << QSize(0, 50) << QSize(100, 50);
        QTest::newRow("never enlarged") << QSize(100, 60) << QSize(400, 400) << QSize(100, 60);
        QTest::newRow("empty box keeps the original") << QSize(300, 120) << QSize() << QSize(300, 120);
    }
    void decodesAtTheAskedSize()
    {
        QFETCH(QSize, original);
        QFETCH(QSize, box);
        QFETCH(QSize, decoded);
        const QByteArray bytes = testing::solidPng(original, Qt::red);

        // Holds the thread the callback ran on. It is null until then, so it also marks the
        // arrival.
        QThread *decodedOn = nullptr;
        DecodedImage delivered;
        // Declared after the variables the callback writes to, so it is destroyed before them and
        // no late delivery can reach dead locals.
        QObject receiver;
        ImageDecoder::decodeFor(bytes, box, &receiver, [&](const DecodedImage &result) {
            delivered = result;
            decodedOn = QThread::currentThread();
        });
        QTRY_VERIFY(decodedOn);
        // Delivered on the receiver's thread, decoded elsewhere.
        QCOMPARE(decodedOn, receiver.thread());
        QVERIFY(delivered.ok());
        QVERIFY(delivered.error.isEmpty());
        QCOMPARE(delivered.image.size(), decoded);
        QCOMPARE(delivered.image.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(ImageDecoder::decode(bytes, box).image.size(), decoded);
    }

    void failureIsReported_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a picture") << QByteArrayLiteral("<html>not found</html>");
        // A PNG begins with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes in all. Cutting
        // at 40 keeps the picture's size readable but loses the pixels, so a good header alone
        // must not count as success.
        QTest::newRow("truncated png") << testing::solidPng(QSize(64, 64), Qt::blue).left(40);
    }
    void failureIsReported()
    {
        QFETCH(QByteArray, bytes);
        std::optional<DecodedImage> delivered;
        QObject receiver;
        ImageDecoder::decodeFor(bytes, QSize(32, 32), &receiver, [&](const DecodedImage &r) { delivered = r; });
        QTRY_VERIFY(delivered);
        QVERIFY(!delivered->ok());
        QVERIFY(delivered->image.isNull());
        QVERIFY(!delivered->error.isEmpty());
    }

    void goneReceiverGetsNothing()
    {
        const QByteArray bytes = testing::solidPng(QSize(1200, 900), Qt::green);
        int goneCalls = 0;
        int liveCalls = 0;
        auto gone = std::make_unique<QObject>();
        QObject live;
        // Both receivers get the same work in turns. The live one proves that deliveries do
        // arrive, which gives the zero count for the other its meaning.
        for (int i = 0; i < 8; ++i) {
            ImageDecoder::decodeFor(bytes, QSize(100, 100), gone.get(), [&](const DecodedImage &) { ++goneCalls; });
            ImageDecoder::decodeFor(bytes, QSize(100, 100), &live, [&](const DecodedImage &) { ++liveCalls; });
        }
        // Deliveries come through the event loop, so none can have reached it yet.
        gone.reset();
        drainDecodes();
        QTRY_COMPARE(liveCalls, 8);
        QCOMPARE(goneCalls, 0);
    }

    void loaderDecodesOffTheUiThread()
    {
        FakeService service;
        service.on("GET", QStringLiteral("/p.png"), [](const FakeRequest &) {
            return FakeResponse::text(testing::solidPng(QSize(600, 300), Qt::red), "image/png");
        });
        // The reply claims to be a PNG, so the failure has to come from the bytes and not from the
        // content type.
        service.on("GET", QStringLiteral("/bad.png"),
                   [](const FakeRequest &) { return FakeResponse::text("garbage", "image/png"); });
        QTemporaryDir dir;
        NetworkImageLoader loader(dir.path());
        const QString url = service.httpUrl().toString() + QStringLiteral("/p.png");

        // Each size is its own entry in the cache.
        const auto big = testing::waitFor(loader.load(url, QSize(100, 100)));
        const auto small = testing::waitFor(loader.load(url, QSize(20, 20)));
        QVERIFY(big && small);
        // 600x300 covers a 100x100 box at a scale of 1/3, giving 200x100, and a 20x20 box at 1/15,
        // giving 40x20.
        QCOMPARE(big->size(), QSize(200, 100));
        QCOMPARE(small->size(), QSize(40, 20));
        QCOMPARE(loader.cached(url, QSize(100, 100))->size(), QSize(200, 100));
        QCOMPARE(loader.cached(url, QSize(20, 20))->size(), QSize(40, 20));

        // Bytes that are no picture give nothing, and nothing is cached for them.
        const QString bad = service.httpUrl().toString() + QStringLiteral("/bad.png");
        QVERIFY(!testing::waitFor(loader.load(bad, QSize(20, 20))));
        QVERIFY(!loader.cached(bad, QSize(20, 20)));
        QVERIFY(!loader.isLoading(bad, QSize(20, 20)));

        // A picture over the cap is dropped before it is decoded; one at the cap is taken.
        const qsizetype pngSize = testing::solidPng(QSize(600, 300), Qt::red).size();
        NetworkImageLoader capped(dir.path() + QStringLiteral("/capped"));
        capped.setMaxDownloadBytes(pngSize - 1);
        QVERIFY(!testing::waitFor(capped.load(url, QSize(10, 10))));
        QVERIFY(!capped.isLoading(url, QSize(10, 10)));
        capped.setMaxDownloadBytes(pngSize);
        // Size 11 has not been asked for before in this test, so no cached entry can answer and
        // the picture has to pass the cap itself.
        QVERIFY(testing::waitFor(capped.load(url, QSize(11, 11))));

        // The widget is not handed a loader, so it depends on the installed instance. As loader is
        // a local, it is uninstalled again before the function ends.
        NetworkImageLoader::installInstance(&loader);
        AvatarWidget failing(bad, QString(), QStringLiteral("b"), 40);
        QTRY_VERIFY(failing.hasFailed());
        QVERIFY(!failing.hasPicture());
        NetworkImageLoader::installInstance(nullptr);
    }

    // A picture file of the account's own: read and decoded on the pool, upright as its camera
    // recorded it, into the same cache; a relative or missing path gives nothing.
    void loaderReadsLocalFilesOffTheUiThread()
    {
        QTemporaryDir dir;
        const QString landscape = dir.filePath(QStringLiteral("wide.png"));
        QVERIFY(solid(QSize(600, 300), Qt::red).save(landscape));
        const QString turned = dir.filePath(QStringLiteral("turned.jpg"));
        {
            // The rotation is recorded in the file while the stored pixels stay 60x20. The inner
            // scope ends the writer before the file is read.
            QImageWriter writer(turned, "jpeg");
            writer.setTransformation(QImageIOHandler::TransformationRotate90);
            QVERIFY(writer.write(solid(QSize(60, 20), Qt::blue)));
        }
        NetworkImageLoader loader(dir.filePath(QStringLiteral("cache")));
        QSignalSpy finished(&loader, &NetworkImageLoader::finished);

        const auto wide = testing::waitFor(loader.loadFile(landscape, QSize(100, 100)));
        QVERIFY(wide);
        QCOMPARE(wide->size(), QSize(200, 100));
        QCOMPARE(loader.cached(landscape, QSize(100, 100))->size(), QSize(200, 100));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), NetworkImageLoader::cacheKey(landscape, QSize(100, 100)));

        // Upright, the picture is 20x60, which fits a 10x30 box exactly at a scale of 0.5. Were
        // the rotation ignored, 60x20 would need enlarging to reach a height of 30 and would come
        // back as 60x20.
        const auto upright = testing::waitFor(loader.loadFile(turned, QSize(10, 30)));
        QVERIFY(upright);
        QCOMPARE(upright->size(), QSize(10, 30));

        // wide.png does exist in dir, but its bare name is a relative path and must not be looked
        // up anywhere.
        for (const QString &nothing : {dir.filePath(QStringLiteral("gone.png")), QStringLiteral("wide.png"), QString()}) {
            QVERIFY2(!testing::waitFor(loader.loadFile(nothing, QSize(20, 20))), qPrintable(nothing));
            QVERIFY(!loader.cached(nothing, QSize(20, 20)));
            QVERIFY(!loader.isLoading(nothing, QSize(20, 20)));
        }
    }

    void pictureWidgetGoneBeforeDelivery()
    {
        FakeService service;
        service.on("GET", QStringLiteral("/slow.png"), [](const FakeRequest &) {
            return FakeResponse::text(testing::solidPng(QSize(800, 800), Qt::blue), "image/png").withDelay(30);
        });
        QTemporaryDir dir;
        NetworkImageLoader loader(dir.path());
        NetworkImageLoader::installInstance(&loader);
        const QString url = service.httpUrl().toString() + QStringLiteral("/slow.png");
        QSignalSpy finished(&loader, &NetworkImageLoader::finished);

        auto doomed = std::make_unique<AvatarWidget>(url, QString(), QStringLiteral("d"), 40);
        // Same address and same size as the doomed widget, so both share one load: finished is
        // expected once, and losing one widget must not cancel it for the other.
        AvatarWidget survivor(url, QString(), QStringLiteral("s"), 40);
        QVERIFY(loader.isLoading(url, doomed->decodeSize()));
        doomed.reset();
        QTRY_COMPARE(finished.count(), 1);
        QTRY_VERIFY(survivor.hasPicture());
        // Lets anything still due come in while the test runs, so a delivery to the destroyed
        // widget would show up here.
        drainDecodes();
        NetworkImageLoader::installInstance(nullptr);
    }
};

QTEST_MAIN(TestImageDecode)
#include "test_image_decode.moc"
