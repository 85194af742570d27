// The photo viewer in the running client on a virtual X display against the demo service: in the
// family group's chat a tap on 爸爸's sunset opens the chat's two pictures in the desktop dialog;
// the arrow keys and the arrow buttons page between them, the wheel zooms in, the save button's
// dialog writes the very bytes the service serves, and Escape closes it. In a narrow window the
// same tap pushes the viewer as a page. Every step is photographed, once in each theme.
#include "demo/demo_world.h"
#include "e2e_themes.h"
#include "e2e_two_clients.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

const demo::Group &family()
{
    return demo::world().groups.at(2);
}

// The gallery dialog: inset 40 from the window's edges, at most 960 by 720, in its middle.
QRect dialogOf(const e2e::Window &w)
{
    const QSize size(std::min(w.geometry.width() - 80, 960), std::min(w.geometry.height() - 80, 720));
    return QRect(w.geometry.center() - QPoint(size.width() / 2, size.height() / 2) + QPoint(1, 1), size);
}

bool isBlack(QRgb c)
{
    return qRed(c) < 16 && qGreen(c) < 16 && qBlue(c) < 16;
}

} // namespace

class TestPhotoViewerE2e final : public QObject {
    Q_OBJECT
public:
    explicit TestPhotoViewerE2e(bool switchTheme)
        : _switchTheme(switchTheme)
    {
    }

private:
    bool _switchTheme;
    e2e::Service _service;
    e2e::Client _client;
    e2e::Window _window;
    QString _theme;
    QTemporaryDir _saved;
    // The pictures as the service serves them, and the solid colour of each one's deepest hill.
    QHash<QString, QByteArray> _served;
    QHash<QString, QRgb> _hill;

    [[nodiscard]] QRgb hillOf(const QString &name) const { return _hill.value(name); }

    void save(const QString &step)
    {
        QVERIFY2(e2e::saveScreen(QStringLiteral("e2e_photo_viewer_") + _theme + QLatin1Char('_') + step), qPrintable(step));
    }

    // Where the picture of that name shows in the area, once it shows.
    [[nodiscard]] std::optional<QPoint> pictureIn(const QRect &area, const QString &name, int minPixels = 300)
    {
        return e2e::colourIn(e2e::grabScreen(), area, hillOf(name), minPixels);
    }
    [[nodiscard]] int pixelsOf(const QRect &area, const QString &name)
    {
        return e2e::countColour(e2e::grabScreen(), area, hillOf(name));
    }

    void openFamilyChat()
    {
        const std::optional<QPoint> row = e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), family().colour);
        QVERIFY(row);
        e2e::click(*row + QPoint(80, 0));
        QTRY_VERIFY_WITH_TIMEOUT(pictureIn(e2e::detailPane(_window), QStringLiteral("sunset")).has_value(), 10000);
        QTest::qWait(800);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(_saved.isValid());
        QVERIFY(_service.start({QStringLiteral("demo")}));
        const QString settings = e2e::demoSettings(_service);
        QVERIFY(!settings.isEmpty());
        for (const QString &name : {QStringLiteral("sunset"), QStringLiteral("garden")}) {
            _served.insert(name,
                           e2e::fetch(_service.http() + QStringLiteral("/media/") + name + QStringLiteral(".png")));
            QImage picture;
            QVERIFY(picture.loadFromData(_served.value(name)));
            _hill.insert(name, picture.pixel(5, picture.height() - 3) & 0xffffff);
        }
        QVERIFY(_hill.value(QStringLiteral("sunset")) != _hill.value(QStringLiteral("garden")));
        QVERIFY(_client.start(_switchTheme ? QStringLiteral("e2e-viewer-switched") : QStringLiteral("e2e-viewer"), _service,
                              settings));
        e2e::signInAtLeft(_client.process, _service, _switchTheme, _window);
        if (QTest::currentTestFailed())
            return;
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(e2e::findColour(shot = e2e::grabScreen(), family().colour).has_value(), 20000);
        _theme = e2e::themeAt(shot, e2e::detailPane(_window).center());
    }

    void cleanupTestCase()
    {
        e2e::stop(_client.process);
        _service.stop();
    }

    void pageZoomSaveAndCloseInTheDialog()
    {
        openFamilyChat();
        save(QStringLiteral("chat"));
        const QRect dialog = dialogOf(_window);
        const int inBubble = pixelsOf(dialog, QStringLiteral("sunset"));
        const std::optional<QPoint> sunset = pictureIn(e2e::detailPane(_window), QStringLiteral("sunset"));
        QVERIFY(sunset);
        e2e::click(*sunset);
        // Shown at its fit: wider than the bubble, with black above and below.
        QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(dialog, QStringLiteral("sunset")) > 4 * inBubble, 10000);
        QTest::qWait(500);
        save(QStringLiteral("counter_arrows"));
        const QPoint foot(dialog.center().x(), dialog.bottom() - 3);
        QVERIFY(isBlack(e2e::grabScreen().pixel(foot)));

        // The keys: Right shows 妈妈's garden, Left the sunset again; the arrow buttons likewise.
        e2e::keys({QStringLiteral("Right")});
        QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(dialog, QStringLiteral("garden")) > 4 * inBubble, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!pictureIn(dialog, QStringLiteral("sunset"), 50), 3000);
        e2e::keys({QStringLiteral("Left")});
        QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(dialog, QStringLiteral("sunset")) > 4 * inBubble, 5000);
        e2e::click(QPoint(dialog.right() - 16 - 22, dialog.center().y()));
        QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(dialog, QStringLiteral("garden")) > 4 * inBubble, 5000);
        QTest::qWait(500);
        save(QStringLiteral("second"));
        e2e::click(QPoint(dialog.left() + 16 + 22, dialog.center().y()));
        QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(dialog, QStringLiteral("sunset")) > 4 * inBubble, 5000);
        QTest::qWait(500);

        // Three wheel notches at the middle: the picture covers the dialog.
        e2e::moveTo(dialog.center());
        for (int i = 0; i < 3; ++i) {
            e2e::xdotool({QStringLiteral("click"), QStringLiteral("4")});
            QTest::qWait(150);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!isBlack(e2e::grabScreen().pixel(foot)), 5000);
        QTest::qWait(300);
        save(QStringLiteral("zoomed"));

        // The save button opens the save dialog; the chosen file gets the served bytes.
        const QString target = _saved.filePath(QStringLiteral("sunset-%1.png").arg(_theme));
        e2e::click(QPoint(dialog.right() - 10 - 22, dialog.top() + 28));
        QString chooser;
        QTRY_VERIFY_WITH_TIMEOUT(!(chooser = e2e::dialogWindowOf(_client.process.processId())).isEmpty(), 10000);
        QTest::qWait(800);
        save(QStringLiteral("save_dialog"));
        e2e::chooseInDialog(_client.process.processId(), chooser, target);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() > 0, 10000);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), _served.value(QStringLiteral("sunset")));
        QTest::qWait(500);
        save(QStringLiteral("saved"));

        // Escape closes the dialog: the chat's bubble is all that shows of the picture again.
        e2e::keys({QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(dialog, QStringLiteral("sunset")) < 2 * inBubble, 5000);
        QVERIFY(!isBlack(e2e::grabScreen().pixel(foot)) || pixelsOf(dialog, QStringLiteral("sunset")) > 0);
        save(QStringLiteral("closed"));
    }

    // Narrow, the viewer is a page pushed over the chat, and Escape goes back.
    void narrowWindowPushesThePage()
    {
        e2e::resize(_window, QSize(560, _window.geometry.height()));
        QTest::qWait(1500);
        std::optional<e2e::Window> narrow = _client.window();
        QVERIFY(narrow);
        // Narrow, the list comes first: the family's row opens its chat over it.
        if (!pictureIn(narrow->geometry, QStringLiteral("sunset"))) {
            // Its row is below the fold: the wheel brings it up.
            const QRect list = narrow->geometry.adjusted(0, 110, 0, -90);
            std::optional<QPoint> row;
            for (int turn = 0; turn < 8 && !(row = e2e::colourIn(e2e::grabScreen(), list, family().colour)); ++turn) {
                e2e::moveTo(list.center());
                e2e::xdotool({QStringLiteral("click"), QStringLiteral("5")});
                QTest::qWait(400);
            }
            QVERIFY(row);
            QTest::qWait(500);
            row = e2e::colourIn(e2e::grabScreen(), list, family().colour);
            QVERIFY(row);
            e2e::click(*row + QPoint(80, 0));
            QTRY_VERIFY_WITH_TIMEOUT(pictureIn(narrow->geometry, QStringLiteral("sunset")).has_value(), 10000);
            QTest::qWait(800);
        }
        const int inBubble = pixelsOf(narrow->geometry, QStringLiteral("sunset"));
        const std::optional<QPoint> sunset = pictureIn(narrow->geometry, QStringLiteral("sunset"));
        QVERIFY2(sunset, "the chat's picture is not on the narrow screen");
        save(QStringLiteral("narrow_chat"));
        e2e::click(*sunset);
        QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(narrow->geometry, QStringLiteral("sunset")) > 2 * inBubble, 10000);
        QTest::qWait(800);
        save(QStringLiteral("narrow_page"));
        e2e::keys({QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(narrow->geometry, QStringLiteral("sunset")) < 2 * inBubble, 5000);
        QTest::qWait(500);
        save(QStringLiteral("narrow_back"));
    }
};

int main(int argc, char *argv[])
{
    return e2e::runInBothThemes<TestPhotoViewerE2e>(argc, argv);
}

#include "test_photo_viewer_e2e.moc"
