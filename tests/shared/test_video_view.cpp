/*
 * Checks how a video view fits a frame into its area and how several views follow one renderer.
 * coverFit() tests the crop arithmetic alone, while viewsShareARenderer() presents a two-coloured
 * frame and samples pixels from the painted widgets.
 */
#include "core/webrtc/video_renderer.h"
#include "shared/widgets/video_view.h"

#include <QPainter>
#include <QTest>

namespace {

// Left half red, right half blue.
QImage halves(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    // The right part takes the remainder, so an odd width is filled too: 101 splits into 50 and
    // 51.
    p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), Qt::blue);
    return image;
}

} // namespace

class TestVideoView final : public QObject {
    Q_OBJECT

private slots:
    void coverFit_data()
    {
        QTest::addColumn<QSizeF>("source");
        QTest::addColumn<QSizeF>("target");
        QTest::addColumn<QRectF>("shown");
        // At 320 by 120 the full width of 640 needs 640 * 120 / 320 = 240 rows, so (480 - 240) / 2
        // = 120 are cut above and below.
        QTest::newRow("wider view crops top and bottom") << QSizeF(640, 480) << QSizeF(320, 120) << QRectF(0, 120, 640, 240);
        // Here the full height stays and 480 * 90 / 160 = 270 columns show, starting at (640 -
        // 270) / 2 = 185.
        QTest::newRow("taller view crops the sides") << QSizeF(640, 480) << QSizeF(90, 160) << QRectF(185, 0, 270, 480);
        QTest::newRow("same shape shows all") << QSizeF(640, 480) << QSizeF(320, 240) << QRectF(0, 0, 640, 480);
        QTest::newRow("no picture") << QSizeF() << QSizeF(320, 240) << QRectF();
    }
    void coverFit()
    {
        QFETCH(QSizeF, source);
        QFETCH(QSizeF, target);
        QFETCH(QRectF, shown);
        QCOMPARE(VideoView::coverSource(source, target), shown);
    }

    // Two views of one renderer both follow it, mirrored when it is.
    void viewsShareARenderer()
    {
        auto renderer = std::make_shared<webrtc::VideoRenderer>();
        VideoView big;
        VideoView card;
        big.resize(200, 100);
        card.resize(60, 120);
        big.setRenderer(renderer);
        card.setRenderer(renderer);
        renderer->present(halves(QSize(100, 100)));
        QTRY_VERIFY(renderer->hasStream());

        // Samples at mid-height, at a fraction of the width. Both crops are centred, so the colour
        // border stays in the middle of each view.
        const auto colourAt = [](VideoView &v, double x) {
            return v.grab().toImage().pixelColor(int(x * v.width()), v.height() / 2);
        };
        QCOMPARE(colourAt(big, 0.1), QColor(Qt::red));
        QCOMPARE(colourAt(big, 0.9), QColor(Qt::blue));
        QCOMPARE(colourAt(card, 0.1), QColor(Qt::red));
        QCOMPARE(colourAt(card, 0.9), QColor(Qt::blue));
        // Set on the renderer alone, yet both views must swap their colours.
        renderer->setMirror(true);
        QCOMPARE(colourAt(big, 0.1), QColor(Qt::blue));
        QCOMPARE(colourAt(card, 0.9), QColor(Qt::red));
    }
};

QTEST_MAIN(TestVideoView)
#include "test_video_view.moc"
