// The password-reset page's caption reads on both themes' backgrounds.
#include "core/theme/app_themes.h"
#include "features/auth/pages/forgot_password_page.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

// Each row builds a fresh page under one theme and measures real rendered pixels, so a caption
// colour that suits only one background fails.
class TestPasswordResetLook final : public QObject {
    Q_OBJECT

private slots:
    void captionReadsOnBothThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void captionReadsOnBothThemes()
    {
        QFETCH(bool, dark);
        const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
        // Applied before the page exists, so nothing styled under the previous row's theme ends up
        // in the picture.
        AppThemes::apply(*qApp, theme);
        ForgotPasswordPage page{PageNavigation{}};
        page.resize(400, 720);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *caption = page.findChild<QLabel *>(QStringLiteral("resetCaption"));
        QVERIFY(caption);
        QCOMPARE(caption->text(), QStringLiteral("验证身份，设置新密码"));
        // grab() takes page coordinates, hence the mapTo(). Grabbing from the page keeps its
        // background behind the text.
        const QRect area(caption->mapTo(&page, QPoint(0, 0)), caption->size());
        const QImage shot = page.grab(area).toImage();
        // The caption's strongest ink against the page behind it.
        const QColor background = shot.pixelColor(0, 0);
        // Lightness runs from 0 to 255. Black on white scores 255; grey of lightness 190 on white
        // scores 65 and fails. The maximum is kept because softened glyph edges score lower than
        // full strokes.
        int contrast = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                contrast = std::max(contrast, qAbs(shot.pixelColor(x, y).lightness() - background.lightness()));
        QVERIFY2(contrast > 70, qPrintable(QStringLiteral("%1 on %2").arg(contrast).arg(background.name())));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestPasswordResetLook test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_password_reset_look.moc"
