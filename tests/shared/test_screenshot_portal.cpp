// The screenshot tool on a private session bus: with a desktop portal there it
// asks the portal for the screen, without one it grabs the screen itself; both
// end on the same region picker.
#include "shared/services/desktop_screenshot_util.h"
#include "shared/services/screenshot_portal.h"
#include "shared/services/screenshot_region_overlay.h"

#include "support/wait_for.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// Three distinct opaque colours, so a single pixel of the result tells which source it came from
// and which half of the portal's picture.
constexpr QRgb kPortalLeft = 0xffc800c8;
constexpr QRgb kPortalRight = 0xff00c8c8;
constexpr QRgb kOnScreen = 0xff20a040;

// Where a portal announces the answer to a request: the sender's unique name
// without its colon and with underscores for dots, then the handle token.
QString requestPath(QString sender, const QString &token)
{
    // The sender ":1.42" with the token "t" gives a path ending in /1_42/t.
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
}

// How the fake portal answers a screenshot request.
enum class Answer { Picture, OwnRequestPath, Cancelled, Failed, WebAddress };

} // namespace
// Lets the enum be a column of the data table. It stands outside the unnamed namespace because the
// macro needs global scope.
Q_DECLARE_METATYPE(Answer)

// The portal's Screenshot interface on a connection of its own, as the
// desktop's portal process would serve it.
class FakeScreenshotPortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version)
public:
    // A QDBusConnection is a handle to a shared connection, so the copy kept here sends over the
    // same one that the object is registered on.
    FakeScreenshotPortal(QDBusConnection bus, QString picture)
        : _bus(std::move(bus))
        , _picture(std::move(picture))
    {
    }

    // Exported together with the slots, so a caller can read it over the bus as the interface's
    // version property.
    [[nodiscard]] uint version() const { return 2; }

    // Has to be set before the request arrives; respond() reads it again when the answer is sent.
    Answer answer = Answer::Picture;
    int calls = 0;
    QVariantMap lastOptions;

public slots:
    // The slot's name is the D-Bus method's name. QtDBus fills in the trailing message itself, so
    // it is no argument of the call, and it supplies the caller's unique name.
    QDBusObjectPath Screenshot(const QString &, const QVariantMap &options, const QDBusMessage &message)
    {
        ++calls;
        lastOptions = options;
        QString path = requestPath(message.service(), options.value(QStringLiteral("handle_token")).toString());
        // The answer will come on a path the caller could not work out beforehand, so it has to
        // listen on the one in the reply.
        if (answer == Answer::OwnRequestPath)
            path = requestPath(message.service(), QStringLiteral("chosen_by_the_portal"));
        // The answer follows the reply, as a portal's dialog would.
        QTimer::singleShot(0, this, [this, path]() { respond(path); });
        return QDBusObjectPath(path);
    }

private:
    // Sends the outcome as a signal of its own, on the path that was returned to the caller.
    void respond(const QString &path)
    {
        uint code = 0;
        QVariantMap results;
        switch (answer) {
        case Answer::Picture:
        case Answer::OwnRequestPath:
            results.insert(QStringLiteral("uri"), QUrl::fromLocalFile(_picture).toString());
            break;
        case Answer::WebAddress:
            // The code stays 0, so the request looks successful and only the kind of address can
            // make the caller refuse it.
            results.insert(QStringLiteral("uri"), QStringLiteral("https://127.0.0.1/shot.png"));
            break;
        case Answer::Cancelled:
            code = 1;
            break;
        case Answer::Failed:
            code = 2;
            break;
        }
        // The signal belongs to the request object and so carries the Request interface, not the
        // Screenshot one that the method was called on.
        QDBusMessage signal = QDBusMessage::createSignal(path, QString::fromLatin1(ScreenshotPortal::kRequestInterface),
                                                         QStringLiteral("Response"));
        // The order is fixed by the signal's signature: first the code, then the map of results,
        // which is empty unless the code is 0.
        signal << code << results;
        _bus.send(signal);
    }

    QDBusConnection _bus;
    QString _picture;
};

class TestScreenshotPortal final : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QString _picture;

    // Finds the region picker among the application's windows. Hidden ones are passed over, so
    // null means that none is on screen.
    static ScreenshotRegionOverlay *shownOverlay()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *overlay = qobject_cast<ScreenshotRegionOverlay *>(w); overlay && overlay->isVisible())
                return overlay;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // The fake claims the portal's own service name, so the test needs a bus where no real
        // portal holds it.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs under a private session bus");
        QVERIFY(_dir.isValid());
        // Twice the screen's size, as a portal on a scaled screen hands it over.
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QImage picture(screen * 2, QImage::Format_RGB32);
        QPainter p(&picture);
        // The halves are split in picture pixels. On a screen 800 wide the picture is 1600 wide
        // and the left colour ends at 800, which is 400 on the screen.
        p.fillRect(QRect(QPoint(), QSize(screen.width(), screen.height() * 2)), QColor::fromRgb(kPortalLeft));
        p.fillRect(QRect(QPoint(screen.width(), 0), QSize(screen.width(), screen.height() * 2)),
                   QColor::fromRgb(kPortalRight));
        // Painting has to be finished before the image is saved.
        p.end();
        _picture = _dir.filePath(QStringLiteral("portal.png"));
        QVERIFY(picture.save(_picture));
    }

    void chooses_data()
    {
        QTest::addColumn<bool>("portal");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("picks");
        QTest::addColumn<QRgb>("colour");
        // In pixels of the picture used: the same selection gives 100 x 50 from the screen and 200
        // x 100 from the portal's doubled picture.
        QTest::addColumn<QSize>("size");
        // The selection below is 100 x 50 logical pixels.
        QTest::newRow("no portal: the screen itself") << false << Answer::Picture << true << kOnScreen << QSize(100, 50);
        QTest::newRow("portal: its picture, in its pixels") << true << Answer::Picture << true << kPortalLeft
                                                            << QSize(200, 100);
        QTest::newRow("portal: a request path of its own") << true << Answer::OwnRequestPath << true << kPortalLeft
                                                           << QSize(200, 100);
        // With no picture to pick from, the colour and size are placeholders that the test never
        // compares.
        QTest::newRow("portal: the user refuses") << true << Answer::Cancelled << false << QRgb() << QSize();
        QTest::newRow("portal: fails") << true << Answer::Failed << false << QRgb() << QSize();
        QTest::newRow("portal: a web address") << true << Answer::WebAddress << false << QRgb() << QSize();
    }
    void chooses()
    {
        QFETCH(bool, portal);
        QFETCH(Answer, answer);
        QFETCH(bool, picks);
        QFETCH(QRgb, colour);
        QFETCH(QSize, size);

        // A second, named connection has its own unique name, so the tool's calls cross the bus as
        // they would to another process.
        QDBusConnection portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
        FakeScreenshotPortal fake(portalBus, _picture);
        fake.answer = answer;
        // Runs on every way out, a failed check included, and frees the service name for the next
        // row. As it is declared after the connection and the fake, it runs before they are
        // destroyed.
        const auto unregister = qScopeGuard([&portalBus]() {
            portalBus.unregisterObject(QString::fromLatin1(ScreenshotPortal::kPath));
            portalBus.unregisterService(QString::fromLatin1(ScreenshotPortal::kService));
            QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        });
        if (portal) {
            // The object is registered before the name, so whoever sees the service can already
            // call it.
            QVERIFY(portalBus.registerObject(QString::fromLatin1(ScreenshotPortal::kPath), &fake,
                                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
            QVERIFY(portalBus.registerService(QString::fromLatin1(ScreenshotPortal::kService)));
        }
        // Confirms the starting point of the row: the portal counts as available exactly when the
        // fake is registered.
        QCOMPARE(testing::waitFor(ScreenshotPortal().isAvailable()), portal);

        // What the screen grab finds where the selection goes.
        QWidget onScreen(nullptr, Qt::FramelessWindowHint);
        // Covers the later selection from (20, 30) to (120, 80), so the screen grab finds a known
        // colour there.
        onScreen.setGeometry(0, 0, 300, 200);
        onScreen.setAutoFillBackground(true);
        QPalette palette = onScreen.palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(kOnScreen));
        onScreen.setPalette(palette);
        onScreen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&onScreen));

        // Only started here. The task cannot finish until the region is dragged below, so waiting
        // for it at once would never end in the rows that pick.
        auto capture = DesktopScreenshotUtil::captureScreen();
        if (picks) {
            ScreenshotRegionOverlay *overlay = nullptr;
            // Runs the event loop until the picker appears, which also lets the portal's reply and
            // signal through.
            QTRY_VERIFY((overlay = shownOverlay()) != nullptr);
            // Hidden only now: the picker is up, the screen has been captured, and the window is
            // no longer needed.
            onScreen.hide();
            // The drag runs from 20 to 120 across and from 30 to 80 down, which makes the 100 x 50
            // selection.
            QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(20, 30));
            QTest::mouseMove(overlay, QPoint(120, 80));
            QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(120, 80));
        }
        const std::optional<QString> saved = testing::waitFor(std::move(capture));
        // Without a registered portal the fake must not be reached; with one, a single request has
        // to do, even after a refusal.
        QCOMPARE(fake.calls, portal ? 1 : 0);
        if (portal)
            // Our own picker follows, so the portal must not show one of its own.
            QCOMPARE(fake.lastOptions.value(QStringLiteral("interactive")), QVariant(false));
        QCOMPARE(saved.has_value(), picks);
        // The picker has to be gone however the capture ended.
        QVERIFY(!shownOverlay());
        if (!picks)
            return;
        // The image is read into memory here, so the file can be deleted before the checks.
        const QImage shot(*saved);
        QFile::remove(*saved);
        QCOMPARE(shot.size(), size);
        // Opposite corners are compared. With the portal the cut starts at (40, 60) in the picture
        // and ends at (239, 159), all within the left colour, so a misplaced or unscaled cut has a
        // chance to show.
        QCOMPARE(shot.pixel(0, 0), colour);
        QCOMPARE(shot.pixel(shot.width() - 1, shot.height() - 1), colour);
    }
};

QTEST_MAIN(TestScreenshotPortal)
#include "test_screenshot_portal.moc"
