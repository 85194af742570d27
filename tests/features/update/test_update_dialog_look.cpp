// The update dialog in both themes: the accent gradient across its header and
// button, and a progress bar filled in the same gradient over a faint track.
#include "core/theme/app_themes.h"
#include "features/update/widgets/update_dialog.h"
#include "support/pictures.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

// Hue distance on the colour wheel.
int hueGap(const QColor &a, const QColor &b)
{
    const int d = qAbs(a.hslHue() - b.hslHue()) % 360;
    return std::min(d, 360 - d);
}

} // namespace

class TestUpdateDialogLook final : public QObject {
    Q_OBJECT

private slots:
    void accentAndProgress_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void accentAndProgress()
    {
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        const QList<QColor> accent = AppThemes::accentGradient();
        UpdateDialog dialog(QStringLiteral("1. 新的图标/2. 更快的启动"), []() {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString tag = QString::fromLatin1(dark ? "dark" : "light");

        QImage shot = dialog.grab().toImage();
        // The header runs from the gradient's first colour to its last.
        const int y = 20 * shot.devicePixelRatio();
        QVERIFY(hueGap(shot.pixelColor(4, y), accent.first()) < 15);
        QVERIFY(hueGap(shot.pixelColor(shot.width() - 5, y), accent.last()) < 15);
        QPushButton *button = dialog.actionButton();
        const QImage face = button->grab().toImage();
        const int mid = face.height() / 2;
        QVERIFY(hueGap(face.pixelColor(face.width() / 8, mid), accent.first()) < 20);
        QVERIFY(hueGap(face.pixelColor(face.width() * 7 / 8, mid), accent.last()) < 20);
        QVERIFY(testing::saveScreenshot(dialog, QStringLiteral("update_dialog_idle_") + tag));

        dialog.state().updateProgress(0.4, QStringLiteral("资源下载中, 请稍后..."));
        QCOMPARE(dialog.percentText(), QStringLiteral("40%"));
        auto *bar = dialog.findChild<QProgressBar *>();
        QVERIFY(bar && bar->isVisible());
        QVERIFY(bar->height() <= 10);
        const QImage track = bar->grab().toImage();
        const int row = track.height() / 2;
        // Filled up to 40 % in the accent gradient, the faint track past the fill.
        const QColor filled = track.pixelColor(track.width() / 10, row);
        const QColor empty = track.pixelColor(track.width() * 8 / 10, row);
        const bool inGradient =
            filled.hslHue() >= accent.first().hslHue() - 10 && filled.hslHue() <= accent.last().hslHue() + 10;
        QVERIFY2(inGradient && filled.hslSaturation() > 120, qPrintable(filled.name()));
        QVERIFY2(empty.hslSaturation() < 60, qPrintable(empty.name()));
        QVERIFY(testing::saveScreenshot(dialog, QStringLiteral("update_dialog_downloading_") + tag));
        dialog.done(QDialog::Accepted);
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestUpdateDialogLook test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_update_dialog_look.moc"
