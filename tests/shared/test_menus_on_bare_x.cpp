// The app's menus on an X server without a compositing window manager, where a
// translucent window has nothing to blend with: each must still paint its rows.
#include "core/theme/app_themes.h"
#include "shared/widgets/app_menu.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

class TestMenusOnBareX final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip raised in initTestCase skips the whole test class, so on other platforms neither
        // theme row runs.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
    }

    void menuPaintsWithoutACompositor_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void menuPaintsWithoutACompositor()
    {
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        QWidget window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AppMenu menu(44, 22, &window);
        menu.addEntry(QIcon(), QStringLiteral("复制"));
        menu.addEntry(QIcon(), QStringLiteral("删除"), true);
        menu.popup(window.mapToGlobal(QPoint(40, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // Exposure says only that the menu's window is on screen; the pause gives its rows time to
        // be painted before the pixels are read.
        QTest::qWait(300);
        const QRect area = menu.geometry();
        // Window 0 stands for the whole screen, so this reads what the X server really shows at
        // the menu's place. Rendering the widget into an image would miss a menu that goes wrong
        // only on screen.
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                         area.height()).toImage();
        QVERIFY(!shot.isNull());
        int black = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                black += qGray(shot.pixel(x, y)) < 8 ? 1 : 0;
        // The picture is saved before the check, so a failing run leaves it behind too.
        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        shot.save(dir + (dark ? QStringLiteral("/menu_bare_x_dark.png") : QStringLiteral("/menu_bare_x_light.png")));
        // Fewer than a quarter of the pixels may be darker than gray 8: a 100 by 40 menu has 4000
        // pixels and fails from 1000 black ones on.
        QVERIFY2(black < shot.width() * shot.height() / 4,
                 qPrintable(QStringLiteral("%1 of %2 pixels black").arg(black).arg(shot.width() * shot.height())));
    }
};

QTEST_MAIN(TestMenusOnBareX)
#include "test_menus_on_bare_x.moc"
