// The screen share on X11: ximagesrc reads the whole virtual screen (tests/support/with-xvfb
// runs it at 1280x800), live, at the screen's own size.
#include "core/webrtc/gst_engine.h"
#include "support/wait_for.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>

#include <memory>

using namespace webrtc;
using testing::turnUntil;

namespace {

// A window over the whole screen in one colour.
class Backdrop final : public QRasterWindow {
public:
    QColor colour;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(QPoint(), size()), colour);
    }
};

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

} // namespace

class TestDisplayCaptureX11 final : public QObject {
    Q_OBJECT

private slots:
    void capturesTheWholeScreen()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "runs on an X server");
        qputenv("XDG_SESSION_TYPE", "x11");
        qunsetenv("WAYLAND_DISPLAY");
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QCOMPARE(screen, QSize(1280, 800));

        Backdrop backdrop;
        backdrop.colour = QColor(0x20, 0xa0, 0x40);
        backdrop.setFlags(Qt::FramelessWindowHint);
        backdrop.setGeometry(QRect(QPoint(), screen));
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));

        GstEngine engine{GstEngineOptions{.testMedia = false}};
        {
            std::shared_ptr<MediaStream> share = testing::waitFor(engine.getDisplayMedia({{"video", true}, {"audio", true}}));
            QCOMPARE(share->tracks().size(), std::size_t(1));
            QCOMPARE(share->tracks().front()->kind(), MediaKind::Video);
            const std::shared_ptr<VideoRenderer> preview = share->renderer();
            // Off the middle, where the pointer is.
            const auto sampled = [&] {
                const QImage frame = preview->frame();
                return frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 4, frame.height() / 4);
            };
            QVERIFY(turnUntil([&] { return preview->framesReceived() >= 5 && near(sampled(), backdrop.colour); }));
            const QImage frame = preview->frame();
            QCOMPARE(frame.size(), screen);
            // The pointer is drawn in: X starts it in the middle of the screen.
            bool pointer = false;
            for (int y = frame.height() / 2 - 8; y < frame.height() / 2 + 8; ++y)
                for (int x = frame.width() / 2 - 8; x < frame.width() / 2 + 8; ++x)
                    pointer = pointer || !near(frame.pixelColor(x, y), backdrop.colour);
            QVERIFY(pointer);

            // Live: what changes on the screen changes in the share.
            backdrop.colour = QColor(0xc0, 0x30, 0x30);
            backdrop.update();
            QVERIFY(turnUntil([&] { return near(sampled(), backdrop.colour); }));

            share->tracks().front()->stop();
        }
        QCOMPARE(GstEngine::livePipelines(), 0);
    }
};

QTEST_MAIN(TestDisplayCaptureX11)
#include "test_display_capture_x11.moc"
