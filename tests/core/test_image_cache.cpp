/*
 * Fills a small cache past its limits on bytes and on count, and checks which images stay.
 */
#include "core/common/image_cache.h"

#include <QImage>
#include <QTest>

// The bounded image cache, on its own.
class TestImageCache final : public QObject {
    Q_OBJECT

private slots:
    void keepsItsBounds()
    {
        ImageCache cache;
        QImage small(10, 10, QImage::Format_ARGB32); // 400 bytes
        // Two images take 800 of the 1000 bytes, so it is the count of 2 that forces one out when
        // c arrives.
        cache.setLimits(1000, 2);
        cache.insert(QStringLiteral("a"), small);
        cache.insert(QStringLiteral("b"), small);
        QVERIFY(cache.find(QStringLiteral("a")).has_value()); // a is now the most recent
        cache.insert(QStringLiteral("c"), small);
        QCOMPARE(cache.count(), 2);
        QVERIFY(!cache.find(QStringLiteral("b")).has_value());
        // Lower limits apply at once: 800 bytes exceed 500, so one image goes.
        cache.setLimits(500, 10);
        QCOMPARE(cache.count(), 1);
        QVERIFY(cache.bytes() <= 500);
        QImage big(100, 100, QImage::Format_ARGB32);
        // At 40000 bytes it can never fit; it is not kept, and the image already there is not
        // thrown out for it.
        cache.insert(QStringLiteral("big"), big);
        QVERIFY(!cache.find(QStringLiteral("big")).has_value());
        QCOMPARE(cache.count(), 1);
        // 80 * 1024 * 1024 bytes, the default of the shared instance; the limits set above belong
        // to the local cache alone.
        QCOMPARE(ImageCache::instance().maxBytes(), qint64(83886080));
        QCOMPARE(ImageCache::instance().maxImages(), 100);
    }
};

QTEST_GUILESS_MAIN(TestImageCache)
#include "test_image_cache.moc"
