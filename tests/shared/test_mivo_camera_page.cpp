/*
 * Drives the camera page through opening, photos, clips, zoom, flash and camera switching without
 * any hardware. The page talks to a FakeCamera, which records what it was asked to do and writes
 * tiny files, and it leaves through a PageNavigation whose pop lands in a Result. Each test
 * therefore checks three sides: the page's own state, the calls the camera saw and the value
 * handed back. Tests about timing install a ManualClock before the page exists and move it by
 * hand, while recording length is fed in through onTick().
 */
#include "shared/pages/mivo_camera_page.h"

#include "core/theme/app_themes.h"

#include "support/manual_clock.h"
#include "support/pictures.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QToolButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A camera that writes small files into a temp folder and never waits for hardware.
class FakeCamera final : public CameraBackend {
public:
    // The page reads these while it opens, so a test sets them before it builds the page.
    bool granted = true;
    QStringList names{QStringLiteral("front")};
    bool failOpen = false;
    bool failFlash = false;
    QString folder;
    // Only opens that succeeded are listed, in order, so the list doubles as the history of camera
    // switches.
    QList<int> opened;
    QList<FlashMode> flashes;
    QList<double> zooms;
    bool recording = false;
    int stops = 0;
    int photo = 0;
    // Kept apart from the returned path so that a test can still find the file of a clip the page
    // has thrown away.
    QString lastClip;

    QCoro::Task<bool> requestPermissions() override { co_return granted; }
    QStringList cameras() override { return names; }
    QCoro::Task<> open(int index) override
    {
        // Thrown inside a coroutine, the error is stored in the task and reaches the page where it
        // awaits open(), not where it calls it.
        if (failOpen)
            throw std::runtime_error("busy");
        opened << index;
        co_return;
    }
    void release() override {}
    double minZoom() const override { return 1.0; }
    double maxZoom() const override { return 4.0; }
    void setZoom(double zoom) override { zooms << zoom; }
    QCoro::Task<> setFlashMode(FlashMode mode) override
    {
        // A refused mode is not recorded, and the error surfaces when the task is awaited.
        if (failFlash)
            throw std::runtime_error("no flash");
        flashes << mode;
        co_return;
    }
    QCoro::Task<QString> takePicture() override
    {
        // The counter goes up before it is used, so the first shot is photo1.jpg and no two shots
        // of one camera share a path.
        QString path = QStringLiteral("%1/photo%2.jpg").arg(folder).arg(++photo);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("jpg");
        co_return path;
    }
    // Above zero, startRecording() sleeps this long on the current Clock. Under a ManualClock it
    // then stays suspended until the test advances the time.
    int startDelayMs = 0;
    QCoro::Task<> startRecording() override
    {
        if (startDelayMs > 0)
            co_await Clock::current().sleep(std::chrono::milliseconds(startDelayMs));
        // Set only after the delay, so isRecording() stays false while the camera is still
        // starting.
        recording = true;
    }
    bool isRecording() const override { return recording; }
    QCoro::Task<QString> stopRecording() override
    {
        recording = false;
        ++stops;
        // stops has already been raised, so the first clip is clip1.mp4.
        lastClip = QStringLiteral("%1/clip%2.mp4").arg(folder).arg(stops);
        QFile f(lastClip);
        f.open(QIODevice::WriteOnly);
        f.write("mp4");
        QString path = lastClip;
        co_return path;
    }
    void playClip(const QString &) override {}
    void pauseClip() override {}
    void releaseClip() override {}
};

// Collects what the page hands back on leaving; pops tells "left once without a value" from "never
// left", which value alone cannot.
struct Result {
    int pops = 0;
    QVariant value;
    PageNavigation nav()
    {
        PageNavigation n;
        // The callback holds a pointer to this Result, so the Result must stay in place and
        // outlive the page. The tests declare it before the page, which destroys it after.
        n.pop = [this](const QVariant &v) {
            ++pops;
            value = v;
        };
        return n;
    }
};

} // namespace

class TestMivoCameraPage : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Builds a page and waits until it has either opened its camera or popped, at most 20 turns of
    // 5 ms. It does not report which happened, so a test that cares must check for itself. The
    // camera stays reachable through the caller's raw pointer.
    std::unique_ptr<MivoCameraPage> openPage(FakeCamera *camera, Result &result)
    {
        camera->folder = dir.path();
        auto page = std::make_unique<MivoCameraPage>(result.nav(), camera);
        // The fakes answer at once: one turn of the event loop opens the camera.
        for (int i = 0; i < 20 && !page->isInitialised() && result.pops == 0; ++i)
            QTest::qWait(5);
        return page;
    }

private slots:
    void openingFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("toast");
        QTest::newRow("permission refused") << "permission" << QStringLiteral("拍摄功能需要相机和麦克风权限");
        QTest::newRow("no camera") << "none" << QStringLiteral("未检测到摄像头");
    }
    void openingFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, toast);
        RestFixture fx;
        auto *camera = new FakeCamera;
        if (fault == QLatin1String("permission"))
            camera->granted = false;
        else
            camera->names.clear();
        Result result;
        auto page = openPage(camera, result);
        QCOMPARE(result.pops, 1);
        // The page leaves with an invalid QVariant, so its opener cannot mistake this for a
        // capture.
        QVERIFY(!result.value.isValid());
        QCOMPARE(RestFixture::toastText(), toast);
    }

    // When open() throws, the page neither pops nor counts as initialised. openPage() would wait
    // out all its turns here, as neither of its end conditions comes true, so the page is built
    // directly.
    void controllerFailureKeepsSpinner()
    {
        auto *camera = new FakeCamera;
        camera->failOpen = true;
        camera->folder = dir.path();
        Result result;
        MivoCameraPage page(result.nav(), camera);
        QTest::qWait(50);
        QVERIFY(!page.isInitialised());
        QCOMPARE(result.pops, 0);
    }

    void photoConfirmAndDiscard()
    {
        auto *camera = new FakeCamera;
        Result result;
        auto page = openPage(camera, result);
        testing::waitFor(page->takePicture());
        QVERIFY(page->isPreviewing());
        // The path is read before the discard, while the preview still holds it.
        const QString first = page->capturedFile();
        page->discardPreview();
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(!page->isPreviewing());
        // This shot gets photo2.jpg, so the file deleted above cannot influence the checks below.
        testing::waitFor(page->takePicture());
        page->confirmCapture();
        const QVariantMap map = result.value.toMap();
        QCOMPARE(map.value(QStringLiteral("type")).toString(), QStringLiteral("image"));
        QCOMPARE(map.value(QStringLiteral("path")).toString(), page->capturedFile());
        // Confirming leaves the file on disk, because the popped map carries only its path.
        QVERIFY(QFileInfo::exists(page->capturedFile()));
    }

    void holdLengths_data()
    {
        // Ticks of recorded time, 100 ms each: 4 ticks make 0.4 s and 10 make exactly 1 s, the
        // shortest clip that is kept.
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("kept");
        QTest::newRow("0.4 s is too short") << 4 << false;
        QTest::newRow("exactly 1 s keeps the clip") << 10 << true;
    }
    void holdLengths()
    {
        QFETCH(int, ticks);
        QFETCH(bool, kept);
        // Comes before the page so that the page's waits run on this clock, which moves only
        // through advance().
        ManualClock clock;
        RestFixture fx;
        auto *camera = new FakeCamera;
        Result result;
        auto page = openPage(camera, result);
        // 500 is the height at which the finger went down; handleZoom() measures the slide from
        // it.
        testing::waitFor(page->startVideoRecording(500));
        QVERIFY(page->isRecording());
        // A tap while recording takes no photo.
        testing::waitFor(page->takePicture());
        QCOMPARE(camera->photo, 0);
        for (int i = 0; i < ticks; ++i)
            page->onTick();
        // The task is held, not awaited, because a short recording leaves it suspended until the
        // clock moves. Waiting for it here would never end.
        auto stop = page->stopVideoRecording();
        if (!kept) {
            // The camera is never stopped sooner than 1.1 s after it started.
            clock.advance(std::chrono::milliseconds(1100 - 1 - ticks * MivoCameraPage::kTickMs));
            QCOMPARE(camera->stops, 0);
            clock.advance(std::chrono::milliseconds(1));
        }
        testing::waitFor(std::move(stop));
        // Both cases stop the camera exactly once; they differ in what becomes of the clip.
        QCOMPARE(camera->stops, 1);
        QCOMPARE(page->isPreviewing(), kept);
        if (kept) {
            QVERIFY(page->capturedIsVideo());
            page->confirmCapture();
            QCOMPARE(result.value.toMap().value(QStringLiteral("type")).toString(), QStringLiteral("video"));
        } else {
            QCOMPARE(RestFixture::toastText(), QStringLiteral("录制时间太短"));
            QVERIFY(!QFileInfo::exists(camera->lastClip));
        }
    }

    void fifteenSecondLimitStopsByItself()
    {
        auto *camera = new FakeCamera;
        Result result;
        auto page = openPage(camera, result);
        testing::waitFor(page->startVideoRecording(500));
        // 150 ticks of 100 ms reach the limit of 15000 ms. The stop starts from within a tick and
        // gives the test no task to await, hence the polling below.
        for (int i = 0; i < 150; ++i)
            page->onTick();
        QTRY_VERIFY(page->isPreviewing());
        QCOMPARE(page->elapsedMs(), 15000);
        // The test never calls stopVideoRecording(), so this single stop is the page's own.
        QCOMPARE(camera->stops, 1);
        // Discarding a clip deletes its file.
        const QString clip = page->capturedFile();
        page->discardPreview();
        QVERIFY(!QFileInfo::exists(clip));
    }

    // The finger lifts while the camera is still starting. The stop request returns without
    // touching the camera, and the pending start carries out the stop later: it begins at 100 ms,
    // must still record at 1099 ms and stops at 1100 ms.
    void liftedBeforeStartDiscards()
    {
        ManualClock clock;
        RestFixture fx;
        auto *camera = new FakeCamera;
        camera->startDelayMs = 100;
        Result result;
        auto page = openPage(camera, result);
        // Held so that the start stays suspended in the camera's 100 ms delay while the next line
        // asks for a stop.
        auto start = page->startVideoRecording(500);
        testing::waitFor(page->stopVideoRecording());
        QCOMPARE(camera->stops, 0);
        clock.advance(std::chrono::milliseconds(camera->startDelayMs)); // the camera has started
        clock.advance(std::chrono::milliseconds(999));
        QCOMPARE(camera->stops, 0);
        clock.advance(std::chrono::milliseconds(1)); // a second later it stops
        // The start task ends only once the late stop and the discard are done, so the checks
        // follow it.
        testing::waitFor(std::move(start));
        QCOMPARE(camera->stops, 1);
        QCOMPARE(RestFixture::toastText(), QStringLiteral("录制时间太短"));
        QVERIFY(!page->isPreviewing());
    }

    void slideUpZooms()
    {
        auto *camera = new FakeCamera;
        Result result;
        auto page = openPage(camera, result);
        testing::waitFor(page->startVideoRecording(500));
        // The zoom runs from 1.0 to 4.0 over 150 px, so 500 - 425 = 75 px gives 1 + 3 * 75 / 150 =
        // 2.5.
        page->handleZoom(425); // 75 px up: half the range
        QCOMPARE(page->zoom(), 2.5);
        // 400 px up would come to 9.0, so the upper bound applies; the camera is sent the clamped
        // value too.
        page->handleZoom(100); // past the top: clamped
        QCOMPARE(page->zoom(), 4.0);
        QCOMPARE(camera->zooms, (QList<double>{2.5, 4.0}));
    }

    void flashCycle()
    {
        RestFixture fx;
        auto *camera = new FakeCamera;
        Result result;
        auto page = openPage(camera, result);
        QStringList toasts;
        // Three toggles go through on, auto and off, back to the starting mode. Each toast is read
        // before the next toggle can replace it.
        for (int i = 0; i < 3; ++i) {
            testing::waitFor(page->toggleFlash());
            toasts << RestFixture::toastText();
        }
        QCOMPARE(toasts, (QStringList{QStringLiteral("闪光灯已开启"), QStringLiteral("自动闪光灯"), QStringLiteral("闪光灯已关闭")}));
        // The mode is off again at this point. A toggle the camera refuses must leave it there, so
        // the page may not keep a mode the camera did not accept.
        camera->failFlash = true;
        testing::waitFor(page->toggleFlash());
        QCOMPARE(page->flashMode(), CameraBackend::FlashMode::off);
    }

    // Every round button shows an icon of the set (no text glyph) and a Chinese tooltip;
    // the flash button's icon and tip follow the mode. Pictures in both themes.
    void controlsAreIcons_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void controlsAreIcons()
    {
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        RestFixture fx;
        auto *camera = new FakeCamera;
        // The switch button exists only with more than one camera, so two names bring it under the
        // checks as well.
        camera->names = {QStringLiteral("front"), QStringLiteral("back")};
        Result result;
        auto page = openPage(camera, result);
        page->resize(390, 760);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        const auto buttons = page->findChildren<QToolButton *>();
        // Guards the loop below, which would pass without checking anything if no buttons were
        // found.
        QVERIFY(buttons.size() >= 5);
        static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
        for (const QToolButton *b : buttons) {
            QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
            QVERIFY2(b->text().isEmpty(), qPrintable(b->objectName() + QStringLiteral(": ") + b->text()));
            QVERIFY2(b->toolTip().contains(chinese), qPrintable(b->objectName() + QStringLiteral(": ") + b->toolTip()));
        }
        const QString tag = QString::fromLatin1(dark ? "dark" : "light");
        QVERIFY(testing::saveScreenshot(*page, QStringLiteral("camera_live_") + tag));

        auto *flash = page->findChild<QToolButton *>(QStringLiteral("cameraFlash"));
        QVERIFY(flash);
        // Sets drop duplicates, so a size of 3 after three toggles means that no icon key and no
        // tip came up twice.
        QSet<qint64> icons;
        QSet<QString> tips;
        for (int i = 0; i < 3; ++i) {
            testing::waitFor(page->toggleFlash());
            icons << flash->icon().cacheKey();
            tips << flash->toolTip();
        }
        QCOMPARE(icons.size(), 3);
        QCOMPARE(tips.size(), 3);

        testing::waitFor(page->takePicture());
        QVERIFY(page->isPreviewing());
        QVERIFY(testing::saveScreenshot(*page, QStringLiteral("camera_preview_") + tag));
        page->discardPreview();
    }

    void cameraSwitching_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("indexes");
        // With a single camera, switching must not open it again: the list keeps only the first
        // open.
        QTest::newRow("one camera") << 1 << QList<int>{0};
        // Three switches after the first open step through 1 and 2 and wrap round to 0.
        QTest::newRow("three cameras") << 3 << QList<int>{0, 1, 2, 0};
    }
    void cameraSwitching()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, indexes);
        auto *camera = new FakeCamera;
        camera->names.clear();
        for (int i = 0; i < count; ++i)
            camera->names << QString::number(i);
        Result result;
        auto page = openPage(camera, result);
        QCOMPARE(page->hasSwitchButton(), count > 1);
        for (int i = 0; i < 3; ++i)
            testing::waitFor(page->switchCamera());
        QCOMPARE(camera->opened, indexes);
    }
};

QTEST_MAIN(TestMivoCameraPage)
#include "test_mivo_camera_page.moc"
