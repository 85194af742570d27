/*
 * Checks that icon names resolve exactly and that glyphs are drawn with the right size, place and
 * colour. The tests render into an image and measure the non-transparent pixels with `inkBounds`,
 * so they judge the drawn result rather than font metrics. Pixmaps are measured in device pixels,
 * which is why expected sizes are multiplied by the pixel ratio.
 */
#include "core/theme/app_icon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// The smallest rectangle holding every pixel that is not fully transparent.
QRect inkBounds(const QImage &image)
{
    // Starts as a null rectangle, and uniting with a null one yields the other, so the first inked
    // pixel sets the bounds. An image without ink returns the null rectangle, for which isEmpty()
    // is true.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

} // namespace

class TestAppIcon final : public QObject {
    Q_OBJECT

private slots:
    void namesFromTheFont_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        // Names the pages ask for, from both ends of the font's table, and near misses.
        QTest::newRow("volume up") << QStringLiteral("volume_up") << true;
        QTest::newRow("phone in talk") << QStringLiteral("phone_in_talk") << true;
        QTest::newRow("search off") << QStringLiteral("search_off") << true;
        QTest::newRow("person add disabled") << QStringLiteral("person_add_disabled") << true;
        QTest::newRow("broken image") << QStringLiteral("broken_image") << true;
        QTest::newRow("first in the table") << QStringLiteral("10k") << true;
        QTest::newRow("last letter") << QStringLiteral("zoom_out_map") << true;
        QTest::newRow("camel case") << QStringLiteral("volumeUp") << false;
        QTest::newRow("spaces") << QStringLiteral("volume up") << false;
        // A name must match whole: the beginning shared by several entries is not enough.
        QTest::newRow("prefix only") << QStringLiteral("volume") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void namesFromTheFont()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        QCOMPARE(AppIcon::has(name), known);
        const QPixmap pm = AppIcon::pixmap(name, 24, Qt::black, 1.0);
        // An unknown name gives a null pixmap, not a blank one, so callers can test for it, and
        // `has`, `pixmap` and `icon` must agree.
        QCOMPARE(pm.isNull(), !known);
        QCOMPARE(AppIcon::icon(name, 24, Qt::black).isNull(), !known);
        if (known)
            QVERIFY2(!inkBounds(pm.toImage()).isEmpty(), qPrintable(name));
    }

    void glyphFillsItsBoxInTheColourAsked_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("14 at 1x") << 14 << 1.0;
        QTest::newRow("24 at 1x") << 24 << 1.0;
        QTest::newRow("24 at 2x") << 24 << 2.0;
        QTest::newRow("64 at 1.5x") << 64 << 1.5;
    }

    void glyphFillsItsBoxInTheColourAsked()
    {
        QFETCH(int, size);
        QFETCH(qreal, ratio);
        const QColor colour(0x4F81FF);
        // A round glyph: its ink is centred and spans 20 of the grid's 24 units.
        const QPixmap pm = AppIcon::pixmap(QStringLiteral("circle"), size, colour, ratio);
        // The logical size stays as asked whatever the ratio; the pixel image below is larger by
        // that ratio.
        QCOMPARE(pm.deviceIndependentSize(), QSizeF(size, size));
        const QImage image = pm.toImage();
        const QRect ink = inkBounds(image);
        const qreal edge = size * ratio;
        const qreal unit = edge / 24;
        // For size 24 at ratio 2, edge is 48 and unit is 2, so the ink should span 40 pixels; 38
        // to 42 pass. The slack covers antialiased edges and rounding, which weigh most at size
        // 14.
        QVERIFY2(qAbs(ink.width() - 20 * unit) <= 2 && qAbs(ink.height() - 20 * unit) <= 2,
                 qPrintable(QStringLiteral("ink %1x%2 in %3").arg(ink.width()).arg(ink.height()).arg(edge)));
        // Converted to QRectF first because QRect::center() rounds to whole pixels, which would
        // eat into the tolerance.
        const QPointF centre = QRectF(ink).center();
        QVERIFY2(qAbs(centre.x() - edge / 2) <= 1.5 && qAbs(centre.y() - edge / 2) <= 1.5,
                 qPrintable(QStringLiteral("centre %1,%2 in %3").arg(centre.x()).arg(centre.y()).arg(edge)));
        const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
        // Full opacity is checked first: a partly covered pixel would make the colour comparison
        // unreliable.
        QCOMPARE(middle.alpha(), 255);
        QCOMPARE(middle.rgb(), colour.rgb());
    }

    void paintStaysInsideItsBox()
    {
        // Larger than the target box on all sides, so ink that spills over lands on the canvas and
        // is measured instead of being clipped away.
        QImage canvas(60, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.setPen(Qt::green);
        AppIcon::paint(p, QStringLiteral("square"), QRectF(30, 10, 20, 20), Qt::red);
        // The painter's own pen is left as it was.
        QCOMPARE(p.pen().color(), QColor(Qt::green));
        p.end();
        const QRect ink = inkBounds(canvas);
        QVERIFY2(QRect(30, 10, 20, 20).contains(ink), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(ink.x())
                                                                      .arg(ink.y()).arg(ink.width()).arg(ink.height())));
        // Containment alone would also accept a tiny speck, so the glyph must cover at least 14 of
        // the 20 pixels across.
        QVERIFY(ink.width() >= 14);
    }
};

int main(int argc, char *argv[])
{
    // QPixmap needs a QGuiApplication, so it has to exist before the tests run.
    QGuiApplication app(argc, argv);
    TestAppIcon test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app_icon.moc"
