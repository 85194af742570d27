// The moments pages of the discover tab in the running client on a virtual X display against
// the demo service: from the feed's camera a post with two pictures and one with a video are
// written in the publish dialog, their files picked in the client's own file dialog, and the
// feed shows both; a moments notice the service pushes raises the feed's pill, the notices page
// lists it and the pill is gone once back; the discover tab's "安全学院" pages its articles into
// the pane. Photographed in each theme.
#include "demo/demo_media.h"
#include "demo/demo_world.h"
#include "e2e_themes.h"
#include "e2e_two_clients.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The feed entry and the academy entry, cards below the discover tab's header.
const QPoint kFeedEntry(160, 90);
const QPoint kAcademyEntry(160, 330);
// The publish dialog: 560 by 680, centred in the window; its header is 40 high.
const QSize kDialog(560, 680);
constexpr int kGridTop = 40 + 64;
constexpr int kCell = 170;
constexpr int kCellStep = 178;
// The media sheet along the window's foot: its entries, 60 high, under the handle.
constexpr int kSheetHeight = 160;
constexpr int kSheetEntriesTop = 24;

// The feed's notices pill.
constexpr QRgb kPill = 0x333548;

// The two pictures' colours, far from the themes' and the avatars'.
constexpr QRgb kFirstPicture = 0xd1207a;
constexpr QRgb kSecondPicture = 0x1fa35c;

} // namespace

class TestMomentsPagesE2e final : public QObject {
    Q_OBJECT
public:
    explicit TestMomentsPagesE2e(bool switchTheme)
        : _switchTheme(switchTheme)
    {
    }

private:
    bool _switchTheme;
    e2e::Service _service;
    e2e::Client _client;
    e2e::Window _window;
    QString _theme;
    QTemporaryDir _files;
    QString _first;
    QString _second;
    QString _clip;

    void save(const QString &step)
    {
        QVERIFY2(e2e::saveScreen(QStringLiteral("e2e_moments_") + _theme + QLatin1Char('_') + step), qPrintable(step));
    }

    [[nodiscard]] QRect column() const { return e2e::paneColumn(_window); }
    [[nodiscard]] QPoint camera() const { return QPoint(column().right() - 10 - 18, column().top() + 28); }
    [[nodiscard]] QRect dialog() const
    {
        const QRect g = _window.geometry;
        return QRect(g.left() + (g.width() - kDialog.width()) / 2, g.top() + (g.height() - kDialog.height()) / 2,
                     kDialog.width(), kDialog.height());
    }
    [[nodiscard]] QPoint cell(int i) const
    {
        return dialog().topLeft() + QPoint(16 + i * kCellStep + kCell / 2, kGridTop + kCell / 2);
    }
    [[nodiscard]] QPoint publishButton() const { return QPoint(dialog().right() - 8 - 30, dialog().top() + 20); }
    [[nodiscard]] QPoint sheetEntry(int i) const
    {
        const QRect g = _window.geometry;
        return QPoint(g.center().x(), g.bottom() + 1 - kSheetHeight + kSheetEntriesTop + 30 + i * 60);
    }
    [[nodiscard]] QByteArray selfId() const { return QByteArray::number(demo::world().self.id); }
    // Whether the service took a post with so many pictures and videos.
    [[nodiscard]] bool postAdded(int pictures, int videos)
    {
        const QByteArray tail = ' ' + QByteArray::number(pictures) + ' ' + QByteArray::number(videos);
        for (const QByteArray &line : _service.out.all().split('\n'))
            if (line.startsWith("POST_ADDED ") && line.endsWith(tail))
                return true;
        return false;
    }
    [[nodiscard]] qsizetype feedPages() { return _service.out.all().count("MOMENTS_PAGE " + selfId() + " 1"); }

    // Notches of the wheel over the feed; down for positive.
    void wheel(int notches)
    {
        e2e::wheel(column().center(), notches);
        QTest::qWait(500);
    }

    // The camera opens the dialog; some text goes in and the add tile opens the sheet's entry.
    void startPost(const QString &text, int sheetEntryIndex)
    {
        e2e::click(camera());
        QTest::qWait(900);
        e2e::click(dialog().topLeft() + QPoint(120, 40 + 20));
        QTest::qWait(200);
        e2e::typeText(text);
        QTest::qWait(300);
        e2e::click(cell(0));
        QTest::qWait(600);
        save(sheetEntryIndex == 0 ? QStringLiteral("media_menu") : QStringLiteral("media_menu_video"));
        e2e::click(sheetEntry(sheetEntryIndex));
    }

    // The client's file dialog takes the typed names.
    void choose(const QString &typed)
    {
        QString box;
        QTRY_VERIFY_WITH_TIMEOUT(!(box = e2e::dialogWindowOf(_client.process.processId())).isEmpty(), 10000);
        QTest::qWait(800);
        e2e::chooseInDialog(_client.process.processId(), box, typed);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::dialogWindowOf(_client.process.processId()).isEmpty(), 10000);
        QTest::qWait(800);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_files.isValid());
        const auto picture = [this](const QString &name, QRgb colour) {
            QImage image(800, 600, QImage::Format_RGB32);
            image.fill(colour);
            const QString path = _files.filePath(name);
            return image.save(path, "PNG") ? path : QString();
        };
        _first = picture(QStringLiteral("harbour.png"), kFirstPicture);
        _second = picture(QStringLiteral("meadow.png"), kSecondPicture);
        QVERIFY(!_first.isEmpty() && !_second.isEmpty());
        const QByteArray clip = demo::clipWebm(0x2a6fdb, 0xf2c230, QSize(320, 240), 45);
        if (!clip.isEmpty()) {
            QFile file(_files.filePath(QStringLiteral("kite.webm")));
            if (file.open(QIODevice::WriteOnly) && file.write(clip) == clip.size())
                _clip = file.fileName();
        }
        e2e::startAtTheList(_service, _client, QStringLiteral("e2e-moments"), _switchTheme, _window, _theme);
        if (QTest::currentTestFailed())
            return;
        e2e::click(e2e::railItem(_window, 2).center());
        QTest::qWait(500);
        e2e::click(e2e::listColumn(_window).topLeft() + kFeedEntry);
        QTRY_VERIFY2_WITH_TIMEOUT(feedPages() == 1, _service.out.all().constData(), 10000);
        QTest::qWait(800);
    }

    void cleanupTestCase() { _service.stop(); }

    // Two pictures picked together in the file dialog, uploaded one after the other, then the post.
    void postWithTwoPictures()
    {
        startPost(QStringLiteral("gang kou he cao di"), 0);
        choose(QStringLiteral("\"%1\" \"%2\"").arg(_first, _second));
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(shot = e2e::grabScreen(), dialog(), kSecondPicture) > kCell * kCell / 2, 10000);
        QVERIFY(e2e::countColour(shot, dialog(), kFirstPicture) > kCell * kCell / 2);
        save(QStringLiteral("publish_pictures"));
        const qsizetype pagesBefore = feedPages();
        e2e::click(publishButton());
        QTest::qWait(1200);
        save(QStringLiteral("publish_progress"));
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.all().count("UPLOADED /image/upload") == 2, _service.out.all().constData(), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(postAdded(2, 0), _service.out.all().constData(), 15000);
        // The dialog closes with the post made, and the feed reads its first page again.
        QTRY_VERIFY_WITH_TIMEOUT(feedPages() > pagesBefore, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(shot = e2e::grabScreen(), column(), kFirstPicture) > 2000
                                     && e2e::countColour(shot, column(), kSecondPicture) > 2000,
                                 10000);
        QTest::qWait(600);
        save(QStringLiteral("feed_pictures"));
    }

    // One video, probed and looping in the dialog's square, uploaded, then the post.
    void postWithAVideo()
    {
        if (_clip.isEmpty())
            QSKIP("GStreamer's test source or VP8 encoder is missing");
        startPost(QStringLiteral("yi duan shi pin"), 1);
        choose(_clip);
        // The clip's test pattern stands in the square, neither the grey of no player nor black.
        const QRect square(dialog().topLeft() + QPoint(16, kGridTop), QSize(180, 180));
        const auto pictured = [&square] {
            const QImage shot = e2e::grabScreen();
            return square.width() * square.height() - e2e::countColour(shot, square, 0x000000)
                - e2e::countColour(shot, square, 0x9e9e9e) > 20000;
        };
        QTRY_VERIFY_WITH_TIMEOUT(pictured(), 10000);
        save(QStringLiteral("publish_video"));
        const qsizetype pagesBefore = feedPages();
        e2e::click(publishButton());
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.all().contains("UPLOADED /video/upload"), _service.out.all().constData(), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(postAdded(0, 1), _service.out.all().constData(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(feedPages() > pagesBefore, 10000);
        QTest::qWait(1200);
        // Both posts are in the feed: the video on top, the pictures under it.
        save(QStringLiteral("feed_video"));
        bool both = false;
        for (int i = 0; i < 8 && !both; ++i) {
            wheel(1);
            both = e2e::countColour(e2e::grabScreen(), column(), kFirstPicture) > 2000;
        }
        QVERIFY(both);
        save(QStringLiteral("feed_both"));
        wheel(-10);
    }

    // A notice the service pushes raises the feed's pill; the pill opens the notices page, which
    // lists it and has the service clear them; back on the feed the pill is gone.
    void noticeRaisesThePill()
    {
        wheel(-10);
        QTest::qWait(500);
        const QRect band(column().left(), column().top() + 280, column().width(), 64);
        const int unread = demo::world().momentsUnread.at(0) + 1;
        QVERIFY(_service.process.write("MOMENTS_NOTICE\n") > 0);
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("MOMENTS_NOTICE_PUSHED " + QByteArray::number(unread)),
                                  _service.out.all().constData(), 5000);
        std::optional<QPoint> pill;
        QTRY_VERIFY_WITH_TIMEOUT((pill = e2e::colourIn(e2e::grabScreen(), band, kPill, 4000)).has_value(), 10000);
        QTest::qWait(400);
        save(QStringLiteral("notices_pill"));
        e2e::click(*pill);
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("MOMENTS_NOTICES_PAGE " + selfId() + " 1 " + QByteArray::number(unread)),
                                  _service.out.all().constData(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("MOMENTS_NOTICES_CLEARED " + selfId()), _service.out.all().constData(), 10000);
        QTest::qWait(1200);
        save(QStringLiteral("notices_page"));
        QVERIFY(_service.out.all().count("MOMENTS_NOTICES_CLEARED " + selfId()) == 1);
        e2e::keys({QStringLiteral("Escape")});
        QTest::qWait(800);
        if (!e2e::colourIn(e2e::grabScreen(), column().adjusted(0, 0, 0, -column().height() + 56), kPill, 10)) {
            // Not back on the feed yet: the page's back chevron, at the top left of its column.
            const QRect g = _window.geometry;
            e2e::click(QPoint(g.center().x() - 210 + 28, g.top() + 26));
        }
        // The feed asks the service again; nothing is unread, so the pill goes.
        QTRY_VERIFY_WITH_TIMEOUT(!e2e::colourIn(e2e::grabScreen(), band, kPill, 4000), 10000);
        QTest::qWait(400);
        save(QStringLiteral("notices_cleared"));
    }

    // The discover tab's "安全学院" opens the academy in the pane; scrolling to the end pages in
    // the rest; a tap unfolds a card.
    void academyPagesIn()
    {
        e2e::click(e2e::listColumn(_window).topLeft() + kAcademyEntry);
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("SAFETY_SCHOOL_PAGE 1"), _service.out.all().constData(), 10000);
        QTest::qWait(1200);
        save(QStringLiteral("academy"));
        for (int i = 0; i < 12 && !_service.out.has("SAFETY_SCHOOL_PAGE 2"); ++i)
            wheel(4);
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("SAFETY_SCHOOL_PAGE 2"), _service.out.all().constData(), 10000);
        QTest::qWait(800);
        save(QStringLiteral("academy_end"));
        wheel(-30);
        e2e::click(QPoint(column().center().x(), column().top() + 120));
        QTest::qWait(800);
        save(QStringLiteral("academy_unfolded"));
    }
};

int main(int argc, char *argv[])
{
    return e2e::runInBothThemes<TestMomentsPagesE2e>(argc, argv);
}

#include "test_moments_pages_e2e.moc"
