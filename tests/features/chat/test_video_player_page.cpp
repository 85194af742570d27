/*
 * Drives the video player page against a real generated clip, a local fake service and a real mpv
 * player, with pure tables for duration text and picture geometry. A fresh Fixture per test or
 * data row holds the service, an empty cache and a window; its open method builds the page and the
 * tests then act on it through clicks, keys and its accessors. Playback runs on its own time, so
 * results that depend on it are awaited with LONG_VERIFY, while plain checks cover what must
 * already hold when a call returns. The Fixture also installs process-wide hooks for the cache,
 * toasts, save dialog, permissions and gallery, and clears most of them when it goes.
 */
#include "features/chat/models/video_player_rules.h"
#include "features/chat/pages/video_player_page.h"

#include "core/common/toast_util.h"
#include "shared/dialogs/save_path_dialog.h"
#include "shared/navigation/page_registry.h"
#include "shared/services/media_file_cache.h"
#include "shared/services/media_permissions.h"
#include "shared/services/mpv_player.h"
#include "shared/services/photo_gallery.h"
#include "shared/widgets/spinner.h"

#include "support/fake_service.h"
#include "support/video_clip.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A file that cannot be opened reads as empty, so comparing it with the clip's bytes fails the
// test instead of stopping it.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns an empty string when no toast is up, so callers can poll it without a null check.
QString toast()
{
    ToastWidget *t = ToastUtil::currentToast();
    return t ? t->message() : QString();
}

// Evaluates the expression again and again until it holds or 20 seconds pass, so it must be cheap
// and free of side effects. QVERIFY returns from the enclosing function on failure, which limits
// the macro to functions returning void.
#define LONG_VERIFY(expr) QVERIFY(::testing::turnUntil([&]() { return bool(expr); }, std::chrono::seconds(20)))

// A clip made once for the whole run, the service that serves it and a window to play in.
struct Fixture {
    FakeService service;
    // Must stay above the cache, whose initializer asks it for a path. Members are destroyed in
    // reverse order, so the directory is also removed only after the cache object is gone.
    QTemporaryDir dir;
    MediaFileCache cache{dir.filePath(QStringLiteral("cache"))};
    QWidget window;
    QString base;
    int pops = 0;

    // Points the process-wide hooks at this fixture's own objects, so a page built later finds
    // this cache, this window for its toasts and this gallery folder. The handler keeps its own
    // copy of the clip, as it is called long after the constructor returns.
    explicit Fixture(const QByteArray &clip)
    {
        base = service.httpUrl().toString();
        MediaFileCache::installInstance(&cache);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        ToastUtil::navigatorKey().attach(&window);
        PhotoGallery::setFolder(dir.filePath(QStringLiteral("gallery")));
        service.on("GET", QStringLiteral("/v/clip.webm"),
                   [clip](const FakeRequest &r) { return testing::rangedFile(r, clip, "video/webm"); });
    }
    // Pages go first, while the cache and hooks they may use are still in place. The hooks are
    // then reset so that the next fixture starts from the defaults, and the cache instance is
    // cleared before the cache member dies.
    ~Fixture()
    {
        qDeleteAll(window.findChildren<VideoPlayerPage *>(Qt::FindDirectChildrenOnly));
        SavePathDialog::setAsk({});
        MediaPermissions::setBackend({});
        PhotoGallery::setFolder({});
        MediaFileCache::installInstance(nullptr);
    }

    // Deletes the page opened before, so a pointer from an earlier call is dangling afterwards.
    // The own list names the files the user picked, the only local sources a caller can vouch for.
    // The size matters too: the default is wide enough for the desktop save dialog, while a narrow
    // window saves to the gallery.
    VideoPlayerPage *open(const QString &url, bool canSave = true, QStringList own = {}, QSize size = {900, 600})
    {
        qDeleteAll(window.findChildren<VideoPlayerPage *>(Qt::FindDirectChildrenOnly));
        PageNavigation nav;
        // Leaving the page only raises a counter; the page itself stays until the fixture or the
        // test deletes it.
        nav.pop = [this](const QVariant &) { ++pops; };
        nav.canPop = [] { return true; };
        auto *page = new VideoPlayerPage(url, canSave, std::move(own), nav);
        window.layout()->addWidget(page);
        window.resize(size);
        window.show();
        page->show();
        return page;
    }
    [[nodiscard]] QString remote() const { return base + QStringLiteral("/v/clip.webm"); }
    [[nodiscard]] int gets() const { return service.requestCount(QStringLiteral("/v/clip.webm")); }
};

} // namespace

class TestVideoPlayerPage : public QObject {
    Q_OBJECT
private slots:
    // The clip is encoded once, because doing it for each test would be slow, and its bytes are
    // kept as the reference for cached and saved copies. A skip here skips every test in the
    // class, since they share the clip.
    void initTestCase()
    {
        QVERIFY(_clipDir.isValid());
        // Two and a half seconds at 30 frames a second.
        _clip = testing::makeClip(_clipDir.path(), 75);
        if (_clip.isEmpty())
            QSKIP("GStreamer's test source and VP8 encoder are not installed (tools/install-deps)");
        _bytes = readAll(_clip);
    }
    // QTest calls this before each test and each data row, so cached files, request counts and
    // pops never carry over.
    void init() { f = std::make_unique<Fixture>(_bytes); }
    void cleanup() { f.reset(); }

    void formatDuration_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("65 s") << qint64(65'000) << "01:05";
        // Part seconds are cut off: 3,599,999 ms is 3,599 whole seconds, 59:59, where rounding
        // would give 1:00:00.
        QTest::newRow("last second of the hour") << qint64(3'599'999) << "59:59";
        // 3,723 s is 1 h, 2 min and 3 s. The hour is not padded, and it appears only from one hour
        // on.
        QTest::newRow("an hour and a bit") << qint64(3'723'000) << "1:02:03";
        QTest::newRow("ten hours") << qint64(36'000'000) << "10:00:00";
        QTest::newRow("negative") << qint64(-5) << "00:00";
    }
    void formatDuration()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(VideoPlayerRules::formatDuration(ms), text);
    }

    void aspect_data()
    {
        QTest::addColumn<QSize>("video");
        QTest::addColumn<QRect>("frame");
        // With no usable size the picture is taken as 16:9: 800 wide gives 450 high, and the spare
        // 50 pixels split into 25 above and below.
        QTest::newRow("unknown") << QSize(0, 0) << QRect(0, 25, 800, 450);
        QTest::newRow("height 0") << QSize(320, 0) << QRect(0, 25, 800, 450);
        // Height limits here: 500 * 320 / 240 is 666.7, rounded to 667, and the spare 133 pixels
        // put the left edge at 66.
        QTest::newRow("4:3 pillarboxed") << QSize(320, 240) << QRect(66, 0, 667, 500);
        QTest::newRow("tall") << QSize(720, 1280) << QRect(259, 0, 281, 500);
    }
    void aspect()
    {
        QFETCH(QSize, video);
        QFETCH(QRect, frame);
        QCOMPARE(VideoPlayerRules::videoRect(QSize(800, 500), video), frame);
    }

    // A file of the user's own plays: its length is known and its position moves on.
    void localClipPlays()
    {
        VideoPlayerPage *page = f->open(_clip, true, {_clip});
        QVERIFY(page->isInitialized());
        // The first frame may already be up when this runs, so either state is accepted.
        QVERIFY(page->loadingSpinner()->isVisible() || page->framesShown() > 0);
        LONG_VERIFY(page->lengthMs() > 0 && page->positionMs() > 0);
        // The clip lasts 2.5 s; the wide bounds leave room for how the container reports its
        // length.
        QVERIFY2(page->lengthMs() > 2000 && page->lengthMs() < 3000, qPrintable(QString::number(page->lengthMs())));
        const qint64 first = page->positionMs();
        LONG_VERIFY(page->positionMs() > first);
        QVERIFY(page->framesShown() > 0);
        QVERIFY(page->isPlaying());
        QCOMPARE(page->player().videoSize(), QSize(320, 240));
        // An X display draws through OpenGL; the offscreen platform has none.
        QCOMPARE(page->player().renderer() == MpvPlayer::Renderer::openGl,
                 QGuiApplication::platformName() == QLatin1String("xcb"));
    }

    // The picture read back from OpenGL is the software renderer's, the right way up.
    void openGlDrawsTheSoftwarePicture()
    {
        // Opens the clip paused, so the picture stays on its first frame, and draws it into an
        // image whenever the player signals one. A null image means that opening failed or no
        // frame came in time. The renderer actually in use is passed back, as it can differ from
        // the one asked for.
        const auto firstFrame = [this](MpvPlayer::Renderer renderer, MpvPlayer::Renderer &used) {
            MpvPlayer player;
            QImage image(320, 240, QImage::Format_RGBX8888);
            image.fill(Qt::magenta);
            bool drawn = false;
            QObject::connect(&player, &MpvPlayer::frameReady, &player, [&] { drawn = player.render(image); });
            if (player.open(_clip, {{"pause", "yes"}}, renderer))
                return QImage();
            used = player.renderer();
            ::testing::turnUntil([&] { return drawn; }, std::chrono::seconds(20));
            return drawn ? image : QImage();
        };
        // Starting from software makes a failed OpenGL opening end in the skip below, since the
        // lambda then leaves this value untouched.
        MpvPlayer::Renderer used = MpvPlayer::Renderer::software;
        const QImage gl = firstFrame(MpvPlayer::Renderer::openGl, used);
        if (used != MpvPlayer::Renderer::openGl)
            QSKIP("no OpenGL on this platform");
        const QImage software = firstFrame(MpvPlayer::Renderer::software, used);
        QVERIFY(!gl.isNull() && !software.isNull());
        QCOMPARE(used, MpvPlayer::Renderer::software);
        // The test pattern's full bars above and its white and black blocks below tell the
        // picture's way up. The renderers mix the colours a little apart, so only which
        // channels are lit is compared.
        const QList<QPoint> probes{{22, 40}, {160, 40}, {251, 40}, {297, 120}, {85, 225}, {230, 225}};
        // Reduces a colour to three on or off flags: (190, 190, 10) and (180, 185, 20) both become
        // on, on, off, so small differences between the renderers do not count.
        const auto lit = [](QColor c) { return QList<bool>{c.red() > 128, c.green() > 128, c.blue() > 128}; };
        for (const QPoint &p : probes)
            QVERIFY2(lit(gl.pixelColor(p)) == lit(software.pixelColor(p)),
                     qPrintable(QStringLiteral("%1,%2: %3 against %4")
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(gl.pixelColor(p).name(), software.pixelColor(p).name())));
    }

    // At the end the controls come back; the toggle plays again from the start once the seek is done.
    void endShowsControlsAndReplays()
    {
        VideoPlayerPage *page = f->open(_clip, true, {_clip});
        LONG_VERIFY(page->isPlaying());
        // Hides the controls first, otherwise finding them visible at the end would prove nothing.
        // The tap has to wait for playback, because on a paused video it would toggle play
        // instead.
        page->tapVideo();
        QVERIFY(!page->controlsVisible());
        LONG_VERIFY(page->player().isEofReached());
        QVERIFY(page->controlsVisible());
        QVERIFY(!page->isPlaying());
        QVERIFY(page->centreButton()->isVisible());
        QTest::mouseClick(page->centreButton(), Qt::LeftButton);
        // The seek is already the last command when the click returns, so it can be checked
        // without waiting.
        QVERIFY(page->player().commands().last().startsWith(QStringLiteral("seek 0.000")));
        QVERIFY(!page->controlsVisible());
        // A position under 1500 ms shows that playback restarted, as the end of the clip lies near
        // 2500.
        LONG_VERIFY(page->isPlaying() && page->positionMs() < 1500);
    }

    // A tap while playing shows or hides the controls; while paused, and a double tap, it toggles.
    void tapsAndKeys()
    {
        VideoPlayerPage *page = f->open(_clip, true, {_clip});
        LONG_VERIFY(page->isPlaying());
        QVERIFY(page->controlsVisible());
        page->tapVideo();
        QVERIFY(!page->controlsVisible());
        page->tapVideo();
        QVERIFY(page->controlsVisible());
        QTest::keyClick(page, Qt::Key_Space);
        // The key only asks the player to pause; the page's state follows later, hence the wait.
        LONG_VERIFY(!page->isPlaying());
        QVERIFY(page->controlsVisible());
        // On a paused video the same tap resumes playback and hides the controls in one go.
        page->tapVideo();
        LONG_VERIFY(page->isPlaying());
        QVERIFY(!page->controlsVisible());
        // The point is the middle of the default 900 by 600 window. QTest sends a full single
        // click ahead of the double one, so the page must still end up paused after both.
        QTest::mouseDClick(page, Qt::LeftButton, {}, QPoint(450, 300));
        LONG_VERIFY(!page->isPlaying());
        QTest::keyClick(page, Qt::Key_Escape);
        QCOMPARE(f->pops, 1);
    }

    // A web video plays from the address and fills the cache; the second opening plays the
    // cached file and asks the service nothing.
    void secondOpeningPlaysTheCachedFile()
    {
        VideoPlayerPage *page = f->open(f->remote());
        QCOMPARE(page->source(), f->remote());
        LONG_VERIFY(page->positionMs() > 0);
        // The file counts as cached only some time after playback starts, and the second opening
        // depends on it.
        LONG_VERIFY(f->cache.cachedFile(f->remote()).has_value());
        QCOMPARE(readAll(*f->cache.cachedFile(f->remote())), _bytes);
        delete page;
        // The count is taken after the first page is gone and compared with itself later. Its
        // value is not fixed, because the player and the cache fill can each ask for the same
        // address.
        const int gets = f->gets();
        page = f->open(f->remote());
        QCOMPARE(page->source(), *f->cache.cachedFile(f->remote()));
        LONG_VERIFY(page->positionMs() > 0);
        QCOMPARE(f->gets(), gets);
    }

    // Before the length is known the slider stands at 0 and seeks there.
    void sliderBeforeTheLength()
    {
        // A response that stalls keeps the video loading, so its length stays at 0 for the whole
        // test.
        f->service.on("GET", QStringLiteral("/v/slow.webm"), [](const FakeRequest &) { return FakeResponse::stall(); });
        VideoPlayerPage *page = f->open(f->base + QStringLiteral("/v/slow.webm"));
        QVERIFY(page->isInitialized());
        QCOMPARE(page->lengthMs(), 0);
        // Any share of a length of 0 is 0, so the slider falls back to the start and the seek goes
        // to 0.000, not to some made-up time.
        page->slider()->setValue(600);
        QCOMPARE(page->slider()->value(), 0);
        QCOMPARE(page->player().commands().last(), QStringLiteral("seek 0.000 absolute+exact"));
        QCOMPARE(page->timeText(), QStringLiteral("00:00 / 00:00"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not found") << "404";
        QTest::newRow("garbage") << "garbage";
    }
    void failures()
    {
        QFETCH(QString, kind);
        QString url = f->base + QStringLiteral("/v/none.webm");
        if (kind == QLatin1String("garbage")) {
            f->service.on("GET", QStringLiteral("/v/junk.webm"), [](const FakeRequest &r) {
                // The reply itself succeeds and claims to be a video; only decoding can find the
                // fault, which is a different path from the 404.
                return testing::rangedFile(r, QByteArray(20000, 'j'), "video/webm");
            });
            url = f->base + QStringLiteral("/v/junk.webm");
        }
        VideoPlayerPage *page = f->open(url);
        LONG_VERIFY(page->hasError());
        QCOMPARE(toast(), QStringLiteral("视频加载失败"));
        QVERIFY(!page->loadingSpinner()->isVisible());
        QVERIFY(!page->centreButton()->isVisible());
        // After a failure the page must still paint its black background, checked near a corner
        // away from any control.
        const QImage shot = page->grab().toImage();
        QVERIFY(shot.pixelColor(5, 5) == QColor(Qt::black));
    }

    // Nothing but a web address, a cached file or the user's own file reaches the player.
    void refusedSources_data()
    {
        // A vouched row lists the address itself among the user's own files, which shows that
        // vouching does not help a scheme or a relative name. CLIP stands for the real clip, so
        // those rows are refused although the file exists.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("vouched");
        QTest::newRow("a route's local path") << "CLIP" << false;
        QTest::newRow("a route's file url") << "file://CLIP" << false;
        QTest::newRow("own file url of a missing file") << "file:///nowhere/x.webm" << true;
        QTest::newRow("av") << "av://lavfi:testsrc" << true;
        QTest::newRow("lavfi") << "lavfi://testsrc" << true;
        QTest::newRow("edl") << "edl://CLIP" << true;
        QTest::newRow("memory") << "memory://abc" << true;
        QTest::newRow("bare name") << "clip.webm" << true;
        QTest::newRow("relative") << "v/clip.webm" << true;
        QTest::newRow("empty") << "" << false;
    }
    void refusedSources()
    {
        QFETCH(QString, url);
        QFETCH(bool, vouched);
        url.replace(QStringLiteral("CLIP"), _clip);
        VideoPlayerPage *page = f->open(url, true, vouched ? QStringList{url} : QStringList());
        // Checked without waiting: the refusal happens while the page is being opened, before the
        // player gets a single command.
        QVERIFY(page->hasError());
        QVERIFY(page->player().commands().isEmpty());
        QVERIFY(!page->player().isOpen());
        QCOMPARE(toast(), QStringLiteral("视频加载失败"));
    }

    // The handle is started hardened: read back from it.
    void hardenedHandle()
    {
        VideoPlayerPage *page = f->open(f->remote());
        QVERIFY(page->player().isOpen());
        // Values are read back from the running player, not from the options passed in, so an
        // option that mpv ignored would show up here. The property name doubles as the failure
        // message.
        for (const auto &[name, value] : {std::pair{"ytdl", "no"}, std::pair{"load-scripts", "no"}, std::pair{"config", "no"},
                                          std::pair{"input-default-bindings", "no"}, std::pair{"input-vo-keyboard", "no"},
                                          std::pair{"osc", "no"}, std::pair{"load-unsafe-playlists", "no"},
                                          std::pair{"keep-open", "yes"}, std::pair{"load-auto-profiles", "no"}})
            QVERIFY2(page->player().property(name) == QLatin1String(value), name);
        QVERIFY(page->player().property("stream-lavf-o").contains(QStringLiteral("http,https,tcp,tls,crypto")));
        QVERIFY(page->player().property("demuxer-lavf-o").contains(QStringLiteral("http,https,tcp,tls,crypto")));
        // This call deletes the remote page, so only the new one may be used from here on. A local
        // file is held to the file protocol alone, which keeps it from reaching the network.
        VideoPlayerPage *local = f->open(_clip, true, {_clip});
        QCOMPARE(local->player().property("demuxer-lavf-o"), QStringLiteral("protocol_whitelist=file"));
    }

    // A playlist on the service naming a file on this machine does not open that file.
    void remotePlaylistCannotNameLocalFiles()
    {
        // The list names the real clip twice, as a bare path and as a file address. Had either
        // been opened, there would be a length of about 2500 ms and frames on screen.
        const QByteArray list = "#EXTM3U\n" + _clip.toUtf8() + "\nfile://" + _clip.toUtf8() + "\n";
        f->service.on("GET", QStringLiteral("/v/list.m3u"),
                      [list](const FakeRequest &r) { return testing::rangedFile(r, list, "audio/x-mpegurl"); });
        VideoPlayerPage *page = f->open(f->base + QStringLiteral("/v/list.m3u"));
        // An error, an end of file or a length can each settle the matter, so the wait accepts all
        // three; the comparisons below then allow only a zero length.
        LONG_VERIFY(page->hasError() || page->player().isEofReached() || page->player().durationMs() > 0);
        QCOMPARE(page->player().durationMs(), 0);
        QCOMPARE(page->framesShown(), 0);
    }

    void routeCanSave_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QVariant>("extra");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("query false") << "/video_player?url=x&canSave=false" << QVariant() << false;
        QTest::newRow("no query") << "/video_player?url=x" << QVariant() << true;
        QTest::newRow("extra true wins") << "/video_player?url=x&canSave=false" << QVariant(QVariantMap{{"canSave", true}})
                                         << true;
        // Only a real boolean counts in the extra: the text "true" turns saving off instead of
        // being converted.
        QTest::newRow("extra text") << "/video_player?url=x" << QVariant(QVariantMap{{"canSave", "true"}}) << false;
    }
    void routeCanSave()
    {
        QFETCH(QString, location);
        QFETCH(QVariant, extra);
        QFETCH(bool, canSave);
        PageRegistry registry;
        registerVideoPlayerRoute(registry);
        const RouteState state = RouteState::parse(location, extra);
        std::unique_ptr<QWidget> built(registry.build(state.path, registry.find(state.path)->arguments(state, RouteContext{})));
        auto *page = qobject_cast<VideoPlayerPage *>(built.get());
        QVERIFY(page);
        QCOMPARE(page->canSave(), canSave);
        // Without permission to save, the button is not created at all, so callers must expect
        // null from saveButton.
        QCOMPARE(page->saveButton() != nullptr, canSave);
    }

    // A web video never fetched is downloaded into the cache, then copied whole.
    void desktopSaveOfARemoteVideo()
    {
        f->service.on("GET", QStringLiteral("/v/stall.webm"), [](const FakeRequest &) { return FakeResponse::stall(); });
        const QString url = f->base + QStringLiteral("/v/clip.webm");
        const QString chosen = f->dir.filePath(QStringLiteral("saved.webm"));
        QString proposed;
        // The dialog is replaced by a coroutine that answers at once. It notes the proposed name
        // by reference, so the test can check that it is the last part of the address.
        SavePathDialog::setAsk([&proposed, chosen](QWidget *, QString, QString name) -> QCoro::Task<QString> {
            proposed = name;
            co_return chosen;
        });
        VideoPlayerPage *page = f->open(url);
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        LONG_VERIFY(toast() == QStringLiteral("保存成功"));
        QCOMPARE(proposed, QStringLiteral("clip.webm"));
        QCOMPARE(readAll(chosen), _bytes);
        // The download also stays in the cache, so a later opening can play it from there.
        QVERIFY(f->cache.cachedFile(url).has_value());
        QVERIFY(!page->isSaving());
    }

    void saveOfAMissingOwnFile()
    {
        const QString gone = f->dir.filePath(QStringLiteral("gone.webm"));
        QFile::copy(_clip, gone);
        const QString chosen = f->dir.filePath(QStringLiteral("never.webm"));
        SavePathDialog::setAsk([chosen](QWidget *, QString, QString) -> QCoro::Task<QString> { co_return chosen; });
        VideoPlayerPage *page = f->open(gone, true, {gone});
        // Removed only after the page has opened, since a file already gone would be refused at
        // opening and the save would never be reached.
        QFile::remove(gone);
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        LONG_VERIFY(toast() == QStringLiteral("本地文件不存在"));
        // The failed save must not leave an empty or partial file at the chosen path.
        QVERIFY(!QFileInfo::exists(chosen));
        QVERIFY(!page->isSaving());
        QVERIFY(!page->saveButton()->icon().isNull());
        QVERIFY(!page->savingSpinner()->isVisible());
    }

    void narrowSaveGoesToTheGallery()
    {
        // The first callable reports limited access and the awaited second one would grant it. The
        // save is still turned down, so limited access is not enough here.
        MediaPermissions::setBackend({[](MediaPermissions::Kind) { return MediaPermissions::Status::limited; },
                                      [](MediaPermissions::Kind) -> QCoro::Task<MediaPermissions::Status> {
                                          co_return MediaPermissions::Status::granted;
                                      }});
        VideoPlayerPage *page = f->open(_clip, true, {_clip}, QSize(400, 700));
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        LONG_VERIFY(toast() == QStringLiteral("没有保存视频的权限"));
        MediaPermissions::setBackend({});
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        LONG_VERIFY(toast() == QStringLiteral("保存成功"));
        const QStringList files = QDir(PhotoGallery::folder()).entryList(QDir::Files);
        // Exactly one file shows that the refused attempt before it wrote nothing.
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().startsWith(QStringLiteral("orvane_video_")));
        QVERIFY(files.first().endsWith(QStringLiteral(".webm")));
        QCOMPARE(readAll(QDir(PhotoGallery::folder()).filePath(files.first())), _bytes);
    }

    // Closing while it loads, while the cache fills or while a save runs leaves nothing behind.
    void closingMidway()
    {
        f->service.on("GET", QStringLiteral("/v/slow.webm"), [](const FakeRequest &) { return FakeResponse::stall(); });
        delete f->open(f->base + QStringLiteral("/v/slow.webm"));
        VideoPlayerPage *page = f->open(f->remote());
        // Makes sure the cache fill has begun before the page is deleted; on a fast machine it may
        // already be finished, which is accepted as well.
        LONG_VERIFY(f->cache.isDownloading(f->remote()) || f->cache.cachedFile(f->remote()));
        delete page;
        const QString chosen = f->dir.filePath(QStringLiteral("late.webm"));
        SavePathDialog::setAsk([chosen](QWidget *, QString, QString) -> QCoro::Task<QString> { co_return chosen; });
        page = f->open(_clip, true, {_clip});
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        // The save is under way when its page goes, so it must not touch the page afterwards. It
        // still has to finish, with its toast and a whole file.
        delete page;
        LONG_VERIFY(toast() == QStringLiteral("保存成功"));
        QCOMPARE(readAll(chosen), _bytes);
    }

private:
    // Holds the clip for the whole run and removes it from disk at the end, so the path in _clip
    // is valid only while this member lives.
    QTemporaryDir _clipDir;
    QString _clip;
    QByteArray _bytes;
    std::unique_ptr<Fixture> f;
};

// Widgets, clicks and grabs need a full application, hence the ordinary main and not the guiless
// one.
QTEST_MAIN(TestVideoPlayerPage)
#include "test_video_player_page.moc"
