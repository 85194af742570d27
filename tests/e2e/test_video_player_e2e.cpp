// The video player in the running client on a virtual X display against the demo service: in
// 李娜's chat a tap on the rally's poster opens the player in the desktop dialog, which streams
// the clip while it fills the client's cache; a tap on the video hides the controls, the end
// brings them back over the last frame and the centre button plays it again. Opened once more it
// plays from the cache without asking the service, the save button's dialog writes the very
// bytes the service serves, a video whose file is broken says so, and in a narrow window the
// same tap pushes the player as a page. Every step is photographed, once in each theme.
#include "demo/demo_world.h"
#include "e2e_themes.h"
#include "e2e_two_clients.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

const demo::Person &videoSender()
{
    return *demo::world().person(10010);
}
const demo::Clip &rally()
{
    return *demo::world().clip(QStringLiteral("rally"));
}
const demo::Clip &broken()
{
    return *demo::world().clip(QStringLiteral("old-match"));
}

// The player's dialog: inset 40 from the window's edges, at most 850 by 520, in its middle.
QRect dialogOf(const e2e::Window &w)
{
    const QSize size(std::min(w.geometry.width() - 80, 850), std::min(w.geometry.height() - 80, 520));
    return QRect(w.geometry.center() - QPoint(size.width() / 2, size.height() / 2) + QPoint(1, 1), size);
}

// A decoded frame is near its source's colours, not equal to them.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

template<typename Test>
int countWhere(const QImage &shot, const QRect &area, Test test)
{
    int n = 0;
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += test(shot.pixel(x, y)) ? 1 : 0;
    return n;
}

int countNear(const QImage &shot, const QRect &area, QRgb colour, int tolerance = 28)
{
    return countWhere(shot, area, [&](QRgb c) { return near(c, colour, tolerance); });
}

int countWhite(const QImage &shot, const QRect &area)
{
    return countWhere(shot, area, [](QRgb c) {
        const int low = std::min({qRed(c), qGreen(c), qBlue(c)});
        const int high = std::max({qRed(c), qGreen(c), qBlue(c)});
        return low >= 190 && high - low <= 30;
    });
}

std::optional<QPoint> centreOfNear(const QImage &shot, const QRect &area, QRgb colour, int minPixels)
{
    qint64 sx = 0;
    qint64 sy = 0;
    int n = 0;
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (near(shot.pixel(x, y), colour, 40)) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n < minPixels)
        return std::nullopt;
    return QPoint(int(sx / n), int(sy / n));
}

// A colour under the centre button's disk, 55 % black.
QRgb underDisk(QRgb c)
{
    const auto dim = [](int v) { return v * 115 / 255; };
    return qRgb(dim(qRed(c)), dim(qGreen(c)), dim(qBlue(c)));
}

} // namespace

class TestVideoPlayerE2e final : public QObject {
    Q_OBJECT
public:
    explicit TestVideoPlayerE2e(bool switchTheme)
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
    // The clip as the service serves it.
    QByteArray _served;
    // The poster's pixels in its bubble, before anything covers it.
    int _inBubble = 0;
    // Whether the whole window was once seen drawn black while a player opened.
    bool _blanked = false;

    // The service's fetches of the clip so far.
    [[nodiscard]] qsizetype clipFetches()
    {
        return _service.out.all().count("VIDEO_GET /media/" + rally().name.toUtf8() + ".webm");
    }
    // The client's cached copy of the clip, once it is whole.
    [[nodiscard]] QString cachedClip() const
    {
        QDirIterator it(_client.home.path(), {QStringLiteral("*.webm")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (QFileInfo(file).size() == _served.size())
                return file;
        }
        return {};
    }

    void save(const QString &step)
    {
        QVERIFY2(e2e::saveScreen(QStringLiteral("e2e_video_player_") + _theme + QLatin1Char('_') + step), qPrintable(step));
    }

    // What the player shows, read from the screen: the video's middle, the centre button's disk
    // beside its glyph, the glyph's own middle, the bottom bar's shade over the video's foot and the
    // close mark at the top left.
    [[nodiscard]] QRect video() const
    {
        const QRect d = dialogOf(_window);
        const QSize s = QSize(rally().width, rally().height).scaled(d.size(), Qt::KeepAspectRatio);
        return QRect(d.topLeft() + QPoint((d.width() - s.width()) / 2, (d.height() - s.height()) / 2), s);
    }
    [[nodiscard]] QRect middle() const { return QRect(video().center() - QPoint(300, 140), QSize(600, 280)); }
    [[nodiscard]] QList<QRect> disk() const
    {
        const QPoint c = dialogOf(_window).center();
        return {QRect(c + QPoint(-2, -32), QSize(5, 5)), QRect(c + QPoint(-2, 28), QSize(5, 5)),
                QRect(c + QPoint(-32, -2), QSize(5, 5)), QRect(c + QPoint(28, -2), QSize(5, 5))};
    }
    [[nodiscard]] QRect glyphMiddle() const { return QRect(dialogOf(_window).center() - QPoint(2, 2), QSize(5, 5)); }
    [[nodiscard]] QRect shade() const
    {
        const QRect v = video();
        return QRect(v.left() + 8, v.bottom() - 6, v.width() - 16, 3);
    }
    [[nodiscard]] QRect closeMark() const
    {
        const QRect d = dialogOf(_window);
        return QRect(d.left() + 16 + 7, d.top() + 10 + 7, 26, 26);
    }

    [[nodiscard]] bool fills(const QImage &shot) const
    {
        return countNear(shot, middle(), rally().ground) > middle().width() * middle().height() * 8 / 10;
    }
    [[nodiscard]] int diskPixels(const QImage &shot, QRgb colour) const
    {
        int n = 0;
        for (const QRect &r : disk())
            n += countNear(shot, r, colour, 20);
        return n;
    }
    [[nodiscard]] int bareFoot(const QImage &shot) const { return countNear(shot, shade(), rally().ground, 16); }
    // The controls over the video: the disk darkens the ground beside the glyph, the bar's shade the
    // video's foot.
    [[nodiscard]] bool controlsShown(const QImage &shot) const
    {
        return fills(shot) && diskPixels(shot, underDisk(rally().ground)) >= 40
               && bareFoot(shot) < shade().width() * shade().height() / 20;
    }
    // Gone, not half faded: the foot is the video's own and nothing white stays at the close mark.
    [[nodiscard]] bool controlsHidden(const QImage &shot) const
    {
        return fills(shot) && diskPixels(shot, rally().ground) >= 40
               && bareFoot(shot) > shade().width() * shade().height() * 3 / 4 && countWhite(shot, closeMark()) == 0;
    }
    // The close mark in full white, not the faint one of translucent controls.
    [[nodiscard]] bool fullStrength(const QImage &shot) const
    {
        return countWhere(shot, closeMark(), [](QRgb c) { return std::min({qRed(c), qGreen(c), qBlue(c)}) >= 245; }) >= 20;
    }
    // The end: the controls back, the glyph the play mark, whose triangle covers its middle (the pause
    // mark's two bars leave it dark).
    [[nodiscard]] bool ended(const QImage &shot) const
    {
        return controlsShown(shot) && countWhite(shot, glyphMiddle()) >= 15;
    }
    // The rail beside the dialog in pure black: nothing of the window drawn at all.
    [[nodiscard]] bool blank(const QImage &shot) const
    {
        const QRect rail(_window.geometry.left() + 4, _window.geometry.top() + 300, 50, 200);
        return countWhere(shot, rail, [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) < 6; })
               == rail.width() * rail.height();
    }
    // A picture of the screen, noting a window drawn blank.
    [[nodiscard]] QImage grabNoting()
    {
        QImage shot = e2e::grabScreen();
        if (!_blanked && blank(shot)) {
            _blanked = true;
            // One colour is the point of this picture, which saveScreen reports as a failure.
            (void)e2e::saveScreen(QStringLiteral("e2e_video_player_") + _theme + QStringLiteral("_blank"));
        }
        return shot;
    }
    // The dialog's letterbox above the video: pure black, darker than anything the barrier dims, in a
    // window drawn around it.
    [[nodiscard]] bool dialogShown(const QImage &shot) const
    {
        const QRect d = dialogOf(_window);
        const QRect strip(d.center().x() - 200, d.top() + 5, 400, 4);
        return !blank(shot)
               && countWhere(shot, strip, [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) < 6; })
                      > strip.width() * strip.height() * 9 / 10;
    }
    [[nodiscard]] bool dialogShown() const { return dialogShown(e2e::grabScreen()); }
    [[nodiscard]] std::optional<QPoint> ball(const QImage &shot) const
    {
        return centreOfNear(shot, dialogOf(_window).adjusted(0, 60, 0, -90), rally().ball, 400);
    }
    [[nodiscard]] bool closed() const
    {
        return !dialogShown() && countNear(e2e::grabScreen(), dialogOf(_window), rally().ground) < 2 * _inBubble;
    }

    // Where the poster of that clip shows in the chat, wheeling the messages up until it does.
    [[nodiscard]] std::optional<QPoint> posterOf(const demo::Clip &clip)
    {
        const QRect pane = e2e::detailPane(_window);
        const QRect messages(pane.left(), pane.top() + 80, pane.width(), pane.height() - 260);
        std::optional<QPoint> at;
        for (int turn = 0; turn < 12 && !(at = e2e::colourIn(e2e::grabScreen(), messages, clip.ground, 8000)); ++turn) {
            e2e::moveTo(messages.center());
            e2e::xdotool({QStringLiteral("click"), QStringLiteral("4")});
            QTest::qWait(400);
        }
        if (!at)
            return std::nullopt;
        QTest::qWait(600);
        return e2e::colourIn(e2e::grabScreen(), messages, clip.ground, 8000);
    }

    // Her chat in the pane, opened unless a poster of hers shows already (a step run on its own).
    void ensureChat()
    {
        const QImage shot = e2e::grabScreen();
        const QRect pane = e2e::detailPane(_window);
        if (!e2e::colourIn(shot, pane, rally().ground, 8000) && !e2e::colourIn(shot, pane, broken().ground, 8000))
            openChat();
    }

    void openChat()
    {
        const std::optional<QPoint> row = e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), videoSender().colour);
        QVERIFY(row);
        e2e::click(*row + QPoint(80, 0));
        QTRY_VERIFY_WITH_TIMEOUT(
            e2e::colourIn(e2e::grabScreen(), e2e::detailPane(_window), rally().ground, 8000).has_value(), 10000);
        QTest::qWait(800);
    }

    // Opens the rally and waits until it plays; a picture of the dialog before it does.
    void openRally(const QString &loadingStep)
    {
        const std::optional<QPoint> poster = posterOf(rally());
        QVERIFY(poster);
        e2e::click(*poster);
        if (!loadingStep.isEmpty()) {
            // As early as the dialog shows: the spinner, unless the first frame is quicker.
            QTRY_VERIFY_WITH_TIMEOUT(dialogShown(grabNoting()), 5000);
            save(loadingStep);
        }
        // The pointer waits where the tap will land, away from the centre button.
        e2e::moveTo(dialogOf(_window).center() + QPoint(-220, -80));
        QTRY_VERIFY_WITH_TIMEOUT(fills(grabNoting()), 15000);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(_saved.isValid());
        QVERIFY(_service.start({QStringLiteral("demo")}));
        const QString settings = e2e::demoSettings(_service);
        QVERIFY(!settings.isEmpty());
        _served = e2e::fetch(_service.http() + QStringLiteral("/media/") + rally().name + QStringLiteral(".webm"));
        QVERIFY2(_served.startsWith("\x1a\x45\xdf\xa3"), "the service serves no WebM clip");
        QVERIFY(_client.start(_switchTheme ? QStringLiteral("e2e-video-switched") : QStringLiteral("e2e-video"), _service,
                              settings));
        e2e::signInAtLeft(_client.process, _service, _switchTheme, _window);
        if (QTest::currentTestFailed())
            return;
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(e2e::findColour(shot = e2e::grabScreen(), videoSender().colour).has_value(), 20000);
        _theme = e2e::themeAt(shot, e2e::detailPane(_window).center());
    }

    // A step that failed with the player open leaves it closed for the next.
    void cleanup()
    {
        if (QTest::currentTestFailed() && dialogShown()) {
            e2e::keys({QStringLiteral("Escape")});
            QTRY_VERIFY_WITH_TIMEOUT(!dialogShown(), 5000);
        }
    }

    void cleanupTestCase()
    {
        e2e::stop(_client.process);
        _service.stop();
    }

    // Streamed the first time: the controls hide on a tap, come back at the end over the last frame,
    // and the centre button plays the clip again from its start.
    void playTapEndAndReplay()
    {
        openChat();
        save(QStringLiteral("chat"));
        _inBubble = countNear(e2e::grabScreen(), e2e::detailPane(_window), rally().ground);
        QVERIFY(_inBubble > 8000);
        const qsizetype before = clipFetches();
        openRally(QStringLiteral("loading"));
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(controlsShown(shot = e2e::grabScreen()), 5000);
        // Read now, judged at the end, so the rest of the road runs either way.
        const bool strongAtOpen = fullStrength(shot);
        save(QStringLiteral("playing"));
        QVERIFY2(clipFetches() > before, _service.out.all().constData());

        // A single click on the video, taken as a tap once no second click followed.
        e2e::xdotool({QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(controlsHidden(shot = e2e::grabScreen()), 5000);
        const std::optional<QPoint> moving = ball(shot);
        save(QStringLiteral("controls_hidden"));

        // At the end the last frame stays, under the controls, back in full, and the play mark.
        QTRY_VERIFY_WITH_TIMEOUT(ended(shot = e2e::grabScreen()) && fullStrength(shot), 10000);
        const std::optional<QPoint> last = ball(shot);
        QVERIFY(last);
        QVERIFY2(moving != last, "the ball stood still while the clip played");
        QTest::qWait(400);
        QVERIFY(ended(shot = e2e::grabScreen()));
        QVERIFY2(ball(shot) == last, "the last frame did not stay");
        save(QStringLiteral("ended"));

        // The centre button plays it again: the controls go, the ball moves off its last place, and it ends again.
        e2e::click(dialogOf(_window).center());
        QTRY_VERIFY_WITH_TIMEOUT(controlsHidden(shot = e2e::grabScreen()) && ball(shot) != last, 5000);
        save(QStringLiteral("replaying"));
        QTRY_VERIFY_WITH_TIMEOUT(ended(shot = e2e::grabScreen()), 10000);
        QVERIFY2(ball(shot) == last, "the replay ended elsewhere");

        // The first viewing filled the cache beside the stream.
        QTRY_VERIFY2_WITH_TIMEOUT(!cachedClip().isEmpty(), _service.out.all().constData(), 20000);
        QFile cached(cachedClip());
        QVERIFY(cached.open(QIODevice::ReadOnly));
        QCOMPARE(cached.readAll(), _served);
        e2e::keys({QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(closed(), 5000);
        QTest::qWait(400);
        save(QStringLiteral("closed"));
        QStringList faults;
        if (_blanked)
            faults << QStringLiteral("the whole window went black while the player opened (see the blank picture)");
        if (!strongAtOpen)
            faults << QStringLiteral("the controls of a freshly opened player are drawn translucent, not in full");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // Opened again, the clip plays from the cache: the service is not asked for it again, not even
    // for saving it through the save button's dialog.
    void secondViewingAndSaveComeFromTheCache()
    {
        ensureChat();
        const qsizetype before = clipFetches();
        openRally(QString());
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(ended(shot = e2e::grabScreen()), 10000);
        QTest::qWait(300);
        save(QStringLiteral("cached_ended"));
        const bool strongAtEnd = fullStrength(e2e::grabScreen());
        QVERIFY2(clipFetches() == before, _service.out.all().constData());

        // The save button: 40 square, 16 from the right and 10 below the top.
        const QRect dialog = dialogOf(_window);
        const QString target = _saved.filePath(QStringLiteral("rally-%1.webm").arg(_theme));
        e2e::click(QPoint(dialog.right() - 16 - 20, dialog.top() + 10 + 20));
        QString chooser;
        QTRY_VERIFY_WITH_TIMEOUT(!(chooser = e2e::dialogWindowOf(_client.process.processId())).isEmpty(), 10000);
        QTest::qWait(800);
        save(QStringLiteral("save_dialog"));
        e2e::chooseInDialog(_client.process.processId(), chooser, target);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() == _served.size(), 10000);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), _served);
        QTest::qWait(500);
        save(QStringLiteral("saved"));
        QVERIFY2(clipFetches() == before, _service.out.all().constData());

        e2e::keys({QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(closed(), 5000);
        QVERIFY2(strongAtEnd, "the controls of a player that was never tapped are drawn translucent, not in full");
    }

    // A video whose file is no video: the spinner goes and the player says so, white on black.
    void aBrokenVideoSaysItFailed()
    {
        ensureChat();
        const std::optional<QPoint> poster = posterOf(broken());
        QVERIFY(poster);
        QTest::qWait(300);
        save(QStringLiteral("broken_in_chat"));
        e2e::click(*poster);
        QTRY_VERIFY_WITH_TIMEOUT(dialogShown(), 5000);
        save(QStringLiteral("broken_loading"));
        const QPoint c = dialogOf(_window).center();
        // The spinner's ring of 270 degrees always crosses the middle's top or foot, where the line
        // does not reach; the line reaches out beyond the ring at the sides.
        const auto ring = [&](const QImage &shot) {
            return countWhite(shot, QRect(c.x() - 3, c.y() - 20, 7, 6)) + countWhite(shot, QRect(c.x() - 3, c.y() + 14, 7, 6));
        };
        const auto text = [&](const QImage &shot) {
            return countWhite(shot, QRect(c.x() - 45, c.y() - 8, 20, 16)) + countWhite(shot, QRect(c.x() + 25, c.y() - 8, 20, 16));
        };
        const QRect around(c.x() - 120, c.y() - 60, 240, 120);
        const auto dark = [&](const QImage &shot) {
            return countWhere(shot, around, [](QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) < 60; })
                   > around.width() * around.height() * 9 / 10;
        };
        // Given up: the spinner gone from a dialog that stays black.
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(ring(shot = e2e::grabScreen()) == 0 && dark(shot) && dialogShown(shot), 15000);
        QTest::qWait(300);
        save(QStringLiteral("failed"));
        QVERIFY2(text(e2e::grabScreen()) > 12, "the player does not show its own 视频加载失败 line");
        QVERIFY2(!_service.out.startingWith("VIDEO_GET /media/" + broken().name.toUtf8() + ".webm").isEmpty(),
                 _service.out.all().constData());
        e2e::keys({QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(
            e2e::countColour(e2e::grabScreen(), e2e::detailPane(_window), broken().ground) > 8000, 5000);
    }

    // Narrow, the player is a page pushed over the chat, playing from the cache; Escape goes back.
    void narrowWindowPushesThePage()
    {
        e2e::resize(_window, QSize(560, _window.geometry.height()));
        QTest::qWait(1500);
        std::optional<e2e::Window> narrow = _client.window();
        QVERIFY(narrow);
        const QRect screen = narrow->geometry;
        const auto posterShown = [&] { return e2e::colourIn(e2e::grabScreen(), screen, rally().ground, 8000); };
        if (!posterShown()) {
            // The list first: 李娜's row opens her chat over it.
            const std::optional<QPoint> row = e2e::colourIn(e2e::grabScreen(), screen, videoSender().colour);
            if (row) {
                e2e::click(*row + QPoint(80, 0));
                QTest::qWait(1500);
            }
            for (int turn = 0; turn < 12 && !posterShown(); ++turn) {
                e2e::moveTo(QPoint(screen.center().x(), screen.top() + screen.height() / 2 - 60));
                e2e::xdotool({QStringLiteral("click"), turn < 6 ? QStringLiteral("5") : QStringLiteral("4")});
                QTest::qWait(400);
            }
        }
        QTest::qWait(600);
        const std::optional<QPoint> poster = posterShown();
        QVERIFY2(poster, "the rally's poster is not on the narrow screen");
        const int inBubble = e2e::countColour(e2e::grabScreen(), screen, rally().ground);
        save(QStringLiteral("narrow_chat"));
        const qsizetype before = clipFetches();
        e2e::click(*poster);
        // The page is the window: the clip spans its width.
        const QRect band(screen.left() + 40, screen.center().y() - 80, screen.width() - 80, 160);
        QTRY_VERIFY_WITH_TIMEOUT(countNear(e2e::grabScreen(), band, rally().ground) > band.width() * band.height() * 7 / 10,
                                 15000);
        QTest::qWait(500);
        save(QStringLiteral("narrow_page"));
        QVERIFY2(clipFetches() == before, _service.out.all().constData());
        e2e::keys({QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(countNear(e2e::grabScreen(), screen, rally().ground) < 2 * inBubble, 5000);
        QTest::qWait(500);
        save(QStringLiteral("narrow_back"));
    }
};

int main(int argc, char *argv[])
{
    return e2e::runInBothThemes<TestVideoPlayerE2e>(argc, argv);
}

#include "test_video_player_e2e.moc"
