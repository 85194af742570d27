/*
 * Exercises voice messages from end to end: a chat list is filled with audio rows, bubbles are
 * clicked, and the outcome is read from the bubble, the player manager, the playing-id provider,
 * the toast and the request counts of a fake HTTP service. Two real AAC clips are generated once
 * and served to the cases that need sound, while init and cleanup give every case a new fixture
 * and an empty cache folder. A typical case calls serveClips, open and show in that order, then
 * tap. Playback, cache folder and toast host are static state outside the fixture, so cleanup has
 * to put them back by hand. Time moves only where a case advances the fixture's clock, although
 * real audio still needs event-loop turns to start.
 */
#include "chat_fixture.h"

#include "core/common/app_env.h"
#include "core/common/toast_util.h"
#include "features/chat/providers/playing_audio_id_notifier.h"
#include "features/chat/services/voice_cache_manager.h"
#include "features/chat/services/voice_player_manager.h"
#include "features/chat/widgets/chat_bubble.h"
#include "features/chat/widgets/chat_message_list.h"
#include "features/chat/widgets/voice_bubble_play_widget.h"
#include "features/message/providers/voice_play_mode_notifier.h"
#include "shared/widgets/windowed_list_view.h"
#include "support/rows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Passed both to the list and to the messages in show(), so the rows belong to the conversation
// the list displays.
const QString kPrivate = QStringLiteral("p2p_7_42");
// Timestamp of the first row passed to show(); later rows add one second each, so the third row
// gets 1709286002000.
const qint64 kNewest = 1709286000000;

// Builds the JSON body of an audio message. The localPath key is left out altogether when no path
// is given, so such a row must be played from its url.
QString voiceContent(const QString &url, int seconds, const QString &localPath = {})
{
    QJsonObject o{{QStringLiteral("url"), url}, {QStringLiteral("duration"), seconds}};
    if (!localPath.isEmpty())
        o.insert(QStringLiteral("localPath"), localPath);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

// Runs beside the private sound server of tests/support/with-pulseaudio, whose
// output discards what it plays.
class TestVoicePlayback final : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;
    // Owns page and list through Qt parenting, so those two raw pointers must not be deleted. It
    // is declared after the fixture and is therefore destroyed before it, even without cleanup(),
    // which matters because the list was built from the fixture's ref.
    std::unique_ptr<QWidget> window;
    QWidget *page = nullptr;
    ChatMessageList *list = nullptr;
    // Holds the generated clips, the own_*.m4a files and the voice cache, and is removed with
    // everything in it when the test object dies.
    QTemporaryDir dir;
    // Encoded once in initTestCase and then shared by all cases; handlers read them when a request
    // comes in.
    QByteArray clipA;
    QByteArray clipB;

    // Returns an empty string when no toast is showing, so a comparison with expected text fails
    // normally instead of dereferencing null.
    [[nodiscard]] static QString toast()
    {
        ToastWidget *t = ToastUtil::currentToast();
        return t ? t->message() : QString();
    }
    [[nodiscard]] QString url(const QString &path) const { return f->service().httpUrl().toString() + path; }

    // A few seconds of tone as AAC in ".m4a", or nothing when the tools are missing.
    QByteArray makeClip(const QString &name, int freq)
    {
        const QString file = dir.filePath(name);
        QProcess p;
        // The arguments go straight to the process without a shell, so "!" needs no quoting.
        // num-buffers makes the source end by itself; without it the tone would run on until the
        // timeout, and the muxer completes its file only at end of stream. 130 buffers of the
        // default 1024 samples last about 3 seconds at 44.1 kHz.
        p.start(QStringLiteral("gst-launch-1.0"),
                {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=130"),
                 QStringLiteral("freq=") + QString::number(freq), QStringLiteral("!"), QStringLiteral("audioconvert"),
                 QStringLiteral("!"), QStringLiteral("voaacenc"), QStringLiteral("!"), QStringLiteral("mp4mux"),
                 QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + file});
        // waitForFinished is also false when the program could not be started, so a missing tool
        // and a failed pipeline both give an empty array, which the size check in initTestCase
        // turns into a failure.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return {};
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Shows an empty list in a real window. Call it before show() and tap(), which use the list
    // created here. A failed QVERIFY in this helper marks the test as failed but returns only from
    // the helper.
    void open()
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The list sits in a page inside the window, not directly in the window, so a case can
        // hide the page while the window stays visible.
        page = new QWidget(window.get());
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        list = new ChatMessageList(f->ref(), kPrivate, page);
        pageLayout->addWidget(list);
        layout->addWidget(page);
        window->resize(480, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Gives toasts a window to appear in; cleanup() detaches it before the window is
        // destroyed.
        ToastUtil::navigatorKey().attach(window.get());
    }

    struct Row {
        QString id;
        QString content;
        bool own = false;
    };
    // Replaces the whole message list. Rows are given oldest first and reversed by prepending,
    // because setMessages takes newest first: {a, b} becomes b with id 2, then a with id 1.
    // Calling it again without a row removes that row.
    void show(const QList<Row> &rows)
    {
        QList<MessageEntity> newestFirst;
        for (int i = 0; i < rows.size(); ++i) {
            MessageEntity m = rows::message(f->me, rows.at(i).id, kPrivate,
                                            {.type = QStringLiteral("audio"), .content = rows.at(i).content,
                                             .timestamp = kNewest + i * 1000, .isSelf = rows.at(i).own});
            m.id = i + 1;
            newestFirst.prepend(m);
        }
        list->setMessages(newestFirst);
        // Lets posted layout and row-building work run, so that callers can look up bubbles and
        // measure them straight away.
        QCoreApplication::processEvents();
    }
    // Finds the bubble by message id through the model's row. It is looked up anew on each call so
    // that no case keeps a widget pointer across a change of rows. Null means the row has no
    // widget or its bubble has no voice view.
    [[nodiscard]] VoiceBubblePlayWidget *voice(const QString &id) const
    {
        auto *bubble = static_cast<ChatBubble *>(list->view().rowWidget(list->model().rowOf(id)));
        return bubble ? bubble->voiceView() : nullptr;
    }
    void tap(const QString &id)
    {
        VoiceBubblePlayWidget *v = voice(id);
        // Leaves tap() alone, not the calling test; the failure is recorded and the caller goes on
        // to its next check.
        QVERIFY(v);
        // The empty end of the bubble takes the tap too.
        QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(v->width() - 3, v->height() / 2));
    }
    // The id published to the rest of the app through the provider. Cases compare it with
    // VoicePlayerManager::currentId(), as the two must be set and cleared together.
    [[nodiscard]] std::optional<QString> playingId() const { return playingAudioIdProvider(f->ref()).value(); }

    // Registers both clips on the fixture's service. The handlers belong to the current fixture,
    // so every case that downloads a clip has to call this itself.
    void serveClips()
    {
        f->service().on("GET", QStringLiteral("/voice/a.m4a"),
                        [this](const FakeRequest &) { return FakeResponse::text(clipA, "audio/mp4"); });
        f->service().on("GET", QStringLiteral("/voice/b.m4a"),
                        [this](const FakeRequest &) { return FakeResponse::text(clipB, "audio/mp4"); });
    }

private slots:
    // A failure here makes Qt Test skip the remaining cases, so a machine without the encoder
    // reports one clear message instead of many playback timeouts.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        clipA = makeClip(QStringLiteral("a.m4a"), 440);
        clipB = makeClip(QStringLiteral("b.m4a"), 660);
        QVERIFY2(clipA.size() > 1000 && clipB.size() > 1000, "gst-launch-1.0 with voaacenc is needed");
    }
    void init()
    {
        f = std::make_unique<ChatFixture>();
        // Empties the cache between cases. A clip left by an earlier case would be played without
        // a request and upset the request counts.
        QDir(dir.filePath(QStringLiteral("voice_cache"))).removeRecursively();
        VoiceCacheManager::setFolder(dir.filePath(QStringLiteral("voice_cache")));
    }
    void cleanup()
    {
        // Playback stops first, while the bubble and the provider that hear about it still exist.
        // The window then goes before the fixture, since its list works with the fixture's ref.
        VoicePlayerManager::stopCurrent();
        ToastUtil::navigatorKey().detach();
        window.reset();
        list = nullptr;
        f.reset();
        // The folder is static, so the override is withdrawn here and does not outlive the case.
        VoiceCacheManager::setFolder({});
    }

    // The expected widths follow 80 + 6 * seconds, held between 80 and 220: 10 s gives 140, 23 s
    // gives 218, and 24 s would give 224 but is capped at 220. A negative length counts as zero.
    void widthRule_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("width");
        QTest::newRow("0 s") << 0 << 80;
        QTest::newRow("10 s") << 10 << 140;
        QTest::newRow("23 s") << 23 << 218;
        QTest::newRow("24 s") << 24 << 220;
        QTest::newRow("100 s") << 100 << 220;
        QTest::newRow("negative") << -3 << 80;
    }
    void widthRule()
    {
        QFETCH(int, seconds);
        QFETCH(int, width);
        QCOMPARE(VoiceBubblePlayWidget::widthFor(seconds, false), width);
        // The 16 extra pixels of the second mode are added after the cap, so a 100 s message is
        // 236 wide there, not 220.
        QCOMPARE(VoiceBubblePlayWidget::widthFor(seconds, true), width + 16);
    }

    void parseContent_data()
    {
        // One trailing slash is dropped from the API address so that base + "/voice/a.m4a" has a
        // single slash however the environment is configured.
        const QString base = AppEnv::apiUrl().endsWith(QLatin1Char('/')) ? AppEnv::apiUrl().chopped(1) : AppEnv::apiUrl();
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("own");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("seconds");
        QTest::newRow("relative url, text duration") << R"({"url":"voice/a.m4a","duration":"7"})" << false
                                                     << base + "/voice/a.m4a" << 7;
        QTest::newRow("audioUrl and time") << R"({"audioUrl":"https://cdn.example/v.m4a","time":3})" << false
                                           << "https://cdn.example/v.m4a" << 3;
        // A fractional length is not truncated to 3; it counts as 0.
        QTest::newRow("fractional duration") << R"({"url":"https://cdn.example/v.m4a","duration":3.5})" << false
                                             << "https://cdn.example/v.m4a" << 0;
        QTest::newRow("seconds key") << R"({"voiceUrl":"/v/x.m4a","seconds":12})" << false << base + "/v/x.m4a" << 12;
        // Without a length key the result is the previous length handed to the parser, which
        // parseContent() sets to 5. Every row below that expects 5 relies on this.
        QTest::newRow("no length keeps the last") << R"({"src":"https://cdn.example/v.m4a"})" << false
                                                  << "https://cdn.example/v.m4a" << 5;
        QTest::newRow("own local file wins") << R"({"url":"https://cdn.example/v.m4a","localPath":"/tmp/own.m4a","duration":2})"
                                             << true << "/tmp/own.m4a" << 2;
        QTest::newRow("own file address") << R"({"url":"https://cdn.example/v.m4a","localPath":"file:///tmp/own.m4a"})"
                                          << true << "/tmp/own.m4a" << 5;
        QTest::newRow("own missing file") << R"({"url":"https://cdn.example/v.m4a","local_path":"/tmp/gone.m4a"})"
                                          << true << "https://cdn.example/v.m4a" << 5;
        // A path in someone else's message names a file on their device, so it must not be opened
        // here. The next two rows hold the same rule for url: a file address or absolute path from
        // another sender is appended to the service address.
        QTest::newRow("another's local path is ignored")
            << R"({"url":"https://cdn.example/v.m4a","localPath":"/tmp/own.m4a","duration":2})" << false
            << "https://cdn.example/v.m4a" << 2;
        QTest::newRow("another's file address goes to the service")
            << R"({"url":"file:///tmp/own.m4a","duration":2})" << false << base + "/file:///tmp/own.m4a" << 2;
        QTest::newRow("another's absolute path goes to the service") << R"({"url":"/var/x.m4a"})" << false
                                                                     << base + "/var/x.m4a" << 5;
        QTest::newRow("own absolute path stays") << R"({"url":"/var/x.m4a"})" << true << "/var/x.m4a" << 5;
        // Text that is not JSON is taken as the address itself, trimmed, with length 0. Text that
        // starts like JSON but fails to parse is also used as an address, yet keeps the previous
        // length of 5.
        QTest::newRow("bare address") << "  https://cdn.example/v.m4a " << false << "https://cdn.example/v.m4a" << 0;
        QTest::newRow("bare relative") << "voice/b.m4a" << false << base + "/voice/b.m4a" << 0;
        QTest::newRow("broken json") << "{not json" << false << base + "/{not json" << 5;
        QTest::newRow("length only") << R"({"duration":4})" << false << "" << 4;
        QTest::newRow("empty") << "" << false << "" << 0;
    }
    void parseContent()
    {
        QFETCH(QString, content);
        QFETCH(bool, own);
        QFETCH(QString, source);
        QFETCH(int, seconds);
        // Stands in for the disk: /tmp/own.m4a is the one path that exists, so the results don't
        // depend on the machine. /tmp/gone.m4a therefore falls back to the url.
        const auto exists = [](const QString &path) { return path == QLatin1String("/tmp/own.m4a"); };
        const VoiceBubblePlayWidget::Parsed parsed = VoiceBubblePlayWidget::parseContent(content, own, 5, exists);
        QCOMPARE(parsed.source, source);
        QCOMPARE(parsed.seconds, seconds);
    }

    void oneAtATimeAndCached()
    {
        serveClips();
        open();
        show({{QStringLiteral("a"), voiceContent(url(QStringLiteral("/voice/a.m4a")), 3)},
              {QStringLiteral("b"), voiceContent(url(QStringLiteral("/voice/b.m4a")), 23)}});
        QVERIFY(voice(QStringLiteral("a")));
        // 80 + 6 * 3 = 98 for the 3 s message and 80 + 6 * 23 = 218 for the other.
        QCOMPARE(voice(QStringLiteral("a"))->width(), 98);
        QCOMPARE(voice(QStringLiteral("b"))->width(), 218);
        QCOMPARE(voice(QStringLiteral("a"))->lengthText(), QStringLiteral("3\""));

        tap(QStringLiteral("a"));
        // The first tap has to download the clip before playing, so the state is polled while the
        // event loop turns.
        TURN_VERIFY(voice(QStringLiteral("a"))->isPlaying());
        QCOMPARE(playingId(), std::optional<QString>(QStringLiteral("a")));
        QCOMPARE(VoicePlayerManager::currentSource(), VoiceCacheManager::fileFor(url(QStringLiteral("/voice/a.m4a"))));
        QCOMPARE(f->service().requestCount(QStringLiteral("/voice/a.m4a")), 1);
        TURN_COMPARE(VoicePlayerManager::currentPlayer()->playbackState(), QMediaPlayer::PlayingState);
        // The speaker animates while it plays.
        const int phase = voice(QStringLiteral("a"))->phase();
        // One 400 ms step of the fixture's clock moves the animation on by one of its three
        // phases, wrapping from 2 to 0.
        f->clock.advance(400ms);
        QCOMPARE(voice(QStringLiteral("a"))->phase(), (phase + 1) % 3);
        // Screenshots are saved only when the variable names a folder; an ordinary run skips this
        // block.
        if (const QString shots = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR"); !shots.isEmpty()) {
            QDir().mkpath(shots);
            QVERIFY(window->grab().save(shots + QStringLiteral("/voice_bubble_playing.png")));
        }

        tap(QStringLiteral("b"));
        TURN_VERIFY(voice(QStringLiteral("b"))->isPlaying());
        // Checked without further waiting: by the time b plays, a must already have stopped and
        // gone back to its resting icon.
        QVERIFY(!voice(QStringLiteral("a"))->isPlaying());
        QCOMPARE(voice(QStringLiteral("a"))->waveIcon(), QStringLiteral("volume_up"));
        QCOMPARE(playingId(), std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(VoicePlayerManager::currentId(), std::optional<QString>(QStringLiteral("b")));

        // A second tap on the playing bubble stops it, and the provider and the manager are both
        // cleared within the click.
        tap(QStringLiteral("b"));
        QVERIFY(!voice(QStringLiteral("b"))->isPlaying());
        QCOMPARE(playingId(), std::nullopt);
        QCOMPARE(VoicePlayerManager::currentId(), std::nullopt);

        tap(QStringLiteral("a"));
        TURN_VERIFY(voice(QStringLiteral("a"))->isPlaying());
        // The count is still 1 after a second playback, so the clip came from the cached file.
        QCOMPARE(f->service().requestCount(QStringLiteral("/voice/a.m4a")), 1);
    }

    // The two rows sit on either side of the smallest local file accepted: 99 bytes are refused
    // and 100 are let through.
    void localFileSize_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("refused");
        QTest::newRow("99 bytes") << 99 << true;
        QTest::newRow("100 bytes") << 100 << false;
    }
    void localFileSize()
    {
        QFETCH(int, bytes);
        QFETCH(bool, refused);
        const QString path = dir.filePath(QStringLiteral("own_%1.m4a").arg(bytes));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content is not audio, so the 100-byte row proves only that the size check passed,
        // not that anything is heard. That is why the accepted branch looks at the source and the
        // toast rather than the playback state.
        file.write(QByteArray(bytes, 'x'));
        file.close();
        open();
        show({{QStringLiteral("own"), voiceContent(url(QStringLiteral("/voice/none.m4a")), 2, path), true}});
        QCOMPARE(voice(QStringLiteral("own"))->source(), path);
        tap(QStringLiteral("own"));
        if (refused) {
            QCOMPARE(toast(), QStringLiteral("本地音频文件不存在或无效"));
            QCOMPARE(VoicePlayerManager::currentId(), std::nullopt);
            QCOMPARE(playingId(), std::nullopt);
        } else {
            QCOMPARE(VoicePlayerManager::currentSource(), path);
            QVERIFY(toast() != QStringLiteral("本地音频文件不存在或无效"));
        }
        // The message also carries a url, but a refused local file must not lead to a download in
        // its place.
        QCOMPARE(f->service().requestCount(QStringLiteral("/voice/none.m4a")), 0);
    }

    // A message with a length but no address still gets a bubble; tapping it reports an invalid
    // address and starts nothing.
    void emptySourceToasts()
    {
        open();
        show({{QStringLiteral("e"), QStringLiteral(R"({"duration":4})")}});
        tap(QStringLiteral("e"));
        QCOMPARE(toast(), QStringLiteral("音频地址无效，无法播放"));
        QCOMPARE(VoicePlayerManager::currentId(), std::nullopt);
    }

    void coveringThePageStops()
    {
        serveClips();
        open();
        show({{QStringLiteral("a"), voiceContent(url(QStringLiteral("/voice/a.m4a")), 3)}});
        tap(QStringLiteral("a"));
        TURN_VERIFY(voice(QStringLiteral("a"))->isPlaying());
        // What the router does to the page beneath a pushed one.
        page->hide();
        // No event-loop turn lies between hide() and this check, so the stop has to happen inside
        // the hide itself.
        QCOMPARE(VoicePlayerManager::currentId(), std::nullopt);
        QCOMPARE(playingId(), std::nullopt);
        page->show();
        QCoreApplication::processEvents();
        // Showing the page again must not resume the sound.
        QVERIFY(!voice(QStringLiteral("a"))->isPlaying());
    }

    void rowGoingAwayStops()
    {
        serveClips();
        open();
        show({{QStringLiteral("a"), voiceContent(url(QStringLiteral("/voice/a.m4a")), 3)},
              {QStringLiteral("b"), voiceContent(url(QStringLiteral("/voice/b.m4a")), 4)}});
        tap(QStringLiteral("a"));
        TURN_VERIFY(voice(QStringLiteral("a"))->isPlaying());
        // Sending the list without a removes the playing row while b stays. The stop may come some
        // turns later, when the row's widget goes, hence the polling check below.
        show({{QStringLiteral("b"), voiceContent(url(QStringLiteral("/voice/b.m4a")), 4)}});
        TURN_COMPARE(VoicePlayerManager::currentId(), std::nullopt);
        QCOMPARE(playingId(), std::nullopt);
    }

    void earpieceWidens()
    {
        open();
        show({{QStringLiteral("a"), voiceContent(url(QStringLiteral("/voice/a.m4a")), 10)},
              {QStringLiteral("own"), voiceContent(url(QStringLiteral("/voice/b.m4a")), 24), true}});
        QCOMPARE(voice(QStringLiteral("a"))->width(), 140);
        QCOMPARE(voice(QStringLiteral("own"))->width(), 220);
        // Switches the mode while the rows are on screen, so existing bubbles have to resize: 140
        // becomes 156, and the capped 220 becomes 236.
        voicePlayModeProvider(f->ref()).setValue(true);
        TURN_COMPARE(voice(QStringLiteral("a"))->width(), 156);
        QCOMPARE(voice(QStringLiteral("own"))->width(), 236);
        if (const QString shots = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR"); !shots.isEmpty()) {
            QDir().mkpath(shots);
            QVERIFY(window->grab().save(shots + QStringLiteral("/voice_bubble_earpiece.png")));
        }
    }

    // Two requests for one address that overlap in time must share a single download and receive
    // the same path.
    void cacheDownloadsOncePerAddress()
    {
        int served = 0;
        f->service().on("GET", QStringLiteral("/voice/slow.m4a"), [&](const FakeRequest &) {
            ++served;
            return FakeResponse::text(clipA, "audio/mp4").withDelay(200);
        });
        const QString address = url(QStringLiteral("/voice/slow.m4a"));
        // The outer optional tells whether the coroutine has finished, the inner one is its
        // result. A finished download that failed would be an engaged optional holding nullopt.
        std::optional<std::optional<QString>> first;
        std::optional<std::optional<QString>> second;
        // The coroutine reads address from this closure and writes through the reference after it
        // resumes, so the lambda and both result variables must outlive the download; keeping them
        // as locals of the test ensures that.
        const auto ask = [address](std::optional<std::optional<QString>> &into) -> QCoro::Task<> {
            into = co_await VoiceCacheManager::getCachedFilePath(address);
        };
        auto one = ask(first);
        auto two = ask(second);
        // Waits until the request has reached the service before moving the clock; the 200 ms
        // delay then elapses and releases the reply to both callers.
        QVERIFY(testing::turnUntil([&] { return served == 1; }));
        f->clock.advance(200ms);
        TURN_VERIFY(first && second);
        QCOMPARE(*first, std::optional<QString>(VoiceCacheManager::fileFor(address)));
        QCOMPARE(*second, *first);
        // Checked again after both have finished, since a second download could have begun later
        // than the first.
        QCOMPARE(served, 1);
        QCOMPARE(QFileInfo(**first).size(), clipA.size());
    }

    void brokenDownloadsAreNotCached_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("server error") << "500";
        QTest::newRow("dropped") << "drop";
        QTest::newRow("empty body") << "empty";
    }
    void brokenDownloadsAreNotCached()
    {
        QFETCH(QString, how);
        f->service().on("GET", QStringLiteral("/voice/broken.m4a"), [how, this](const FakeRequest &) {
            // The error reply carries 500 bytes of real clip data, so the status must cause the
            // rejection, not an empty body.
            if (how == QLatin1String("500"))
                return FakeResponse::text(clipA.left(500), "audio/mp4", 500);
            if (how == QLatin1String("drop"))
                return FakeResponse::drop();
            return FakeResponse::text({}, "audio/mp4");
        });
        const QString address = url(QStringLiteral("/voice/broken.m4a"));
        const std::optional<QString> path = testing::waitFor(VoiceCacheManager::getCachedFilePath(address));
        QCOMPARE(path, std::nullopt);
        // Nothing half-written is left behind, under the final name or any other.
        QCOMPARE(QDir(VoiceCacheManager::folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void cacheSizeCap_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("cached");
        // The limit is inclusive: a body of exactly kMaxBytes is kept, and one more byte is
        // refused.
        QTest::newRow("at the cap") << VoiceCacheManager::kMaxBytes << true;
        QTest::newRow("one byte over") << VoiceCacheManager::kMaxBytes + 1 << false;
    }
    void cacheSizeCap()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, cached);
        // Real clip data padded with zeros to the exact size. The handler holds this array by
        // reference, which works because the download completes before the function returns.
        const QByteArray body = clipA + QByteArray(bytes - clipA.size(), '\0');
        f->service().on("GET", QStringLiteral("/voice/long.m4a"),
                        [&body](const FakeRequest &) { return FakeResponse::text(body, "audio/mp4"); });
        const QString address = url(QStringLiteral("/voice/long.m4a"));
        const std::optional<QString> path = testing::waitFor(VoiceCacheManager::getCachedFilePath(address));
        if (cached) {
            QCOMPARE(path, std::optional<QString>(VoiceCacheManager::fileFor(address)));
            QCOMPARE(QFileInfo(*path).size(), bytes);
        } else {
            QCOMPARE(path, std::nullopt);
            QCOMPARE(QDir(VoiceCacheManager::folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }

    // A file address gives no path even though it names a local file, so the cache cannot be used
    // to copy files from the disk.
    void onlyWebAddressesAreDownloaded()
    {
        const std::optional<QString> path =
            testing::waitFor(VoiceCacheManager::getCachedFilePath(QStringLiteral("file:///etc/hostname")));
        QCOMPARE(path, std::nullopt);
    }
};

QTEST_MAIN(TestVoicePlayback)
#include "test_voice_playback.moc"
