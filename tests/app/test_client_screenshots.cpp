// The client's main window on a real (virtual) X display, held at its splash
// by a secure store that never answers, photographed from the X server in
// both themes. The pictures land under the build tree for a person to look at.
#include "app/main_window.h"
#include "app/my_app.h"
#include "app/splash_page.h"
#include "core/common/provider_container.h"
#include "core/network/secure_storage_helper.h"
#include "core/network/secure_store.h"
#include "core/theme/app_themes.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>

class TestClientScreenshots final : public QObject {
    Q_OBJECT

private slots:
    void splashInBothThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void splashInBothThemes()
    {
        QFETCH(bool, dark);
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        MemorySecureStore store;
        store.setHanging(true);
        SecureStorageHelper::setStore(&store);

        ProviderContainer container;
        MainWindow window;
        MyApp app(container, window);
        app.start();
        auto &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
        AppThemes::apply(*qApp, theme);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(qobject_cast<SplashPage *>(window.pageArea()->currentWidget()));
        QTest::qWait(300);
        QVERIFY(!app.isReady());

        const QPixmap shot = window.screen()->grabWindow(window.winId());
        QVERIFY(!shot.isNull());
        const QImage image = shot.toImage();
        // The page background is the theme's, and something (the logo) is drawn on it.
        const QColor corner = image.pixelColor(5, image.height() - 5);
        const QColor expected = theme.palette().color(QPalette::Window);
        QVERIFY2(qAbs(corner.lightness() - expected.lightness()) < 24,
                 qPrintable(corner.name() + QStringLiteral(" vs ") + expected.name()));
        bool varied = false;
        for (int y = 0; y < image.height() && !varied; y += 7)
            for (int x = 0; x < image.width() && !varied; x += 7)
                varied = image.pixelColor(x, y) != corner;
        QVERIFY(varied);

        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(image.save(QDir(dir).filePath(dark ? QStringLiteral("xvfb_splash_dark.png")
                                                    : QStringLiteral("xvfb_splash_light.png"))));
        window.hide();
        SecureStorageHelper::setStore(nullptr);
    }
};

int main(int argc, char *argv[])
{
    // A real X display, not the offscreen one the other widget tests use.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestClientScreenshots test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_client_screenshots.moc"
