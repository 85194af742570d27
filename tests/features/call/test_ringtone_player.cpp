#include "features/call/services/ringtone_player.h"
#include "support/silent_ringtone.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

QMediaPlayer *mediaOf(const RingtonePlayer &player)
{
    return player.findChild<QMediaPlayer *>();
}

// A command to the private sound server; its output, nothing when it failed.
std::optional<QString> pactl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Takes every MP3 decoder out of the media back end's choice while it lives, as on a machine
// without one.
class WithoutMp3Decoders final {
public:
    WithoutMp3Decoders()
    {
        gst_init(nullptr, nullptr);
        GList *decoders = gst_element_factory_list_get_elements(
            GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_NONE);
        GstCaps *mp3 = gst_caps_from_string("audio/mpeg, mpegversion=(int)1, layer=(int)3");
        _taken = gst_element_factory_list_filter(decoders, mp3, GST_PAD_SINK, FALSE);
        gst_caps_unref(mp3);
        gst_plugin_feature_list_free(decoders);
        for (GList *f = _taken; f; f = f->next) {
            auto *feature = GST_PLUGIN_FEATURE(f->data);
            _ranks.append(gst_plugin_feature_get_rank(feature));
            gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
        }
    }
    ~WithoutMp3Decoders()
    {
        int i = 0;
        for (GList *f = _taken; f; f = f->next)
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(f->data), _ranks.at(i++));
        gst_plugin_feature_list_free(_taken);
    }
    WithoutMp3Decoders(const WithoutMp3Decoders &) = delete;
    WithoutMp3Decoders &operator=(const WithoutMp3Decoders &) = delete;

    [[nodiscard]] int count() const { return int(_ranks.size()); }

private:
    GList *_taken = nullptr;
    QList<guint> _ranks;
};

} // namespace

// Runs beside the private sound server of tests/support/with-pulseaudio, whose output discards
// what it plays.
class TestRingtonePlayer final : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::optional<QString> headsetModule;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // A second sink as the default, so one test can take it away.
        headsetModule = pactl(
            {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=headset")});
        QVERIFY2(headsetModule, "run under tests/support/with-pulseaudio");
        QVERIFY(pactl({QStringLiteral("set-default-sink"), QStringLiteral("headset")}));
        // The media back end reads the default once, when it starts watching the devices.
        QCOMPARE(QMediaDevices::defaultAudioOutput().id(), QByteArray("headset"));
    }

    void cleanup() { RingtonePlayer::setFactory({}); }

    void loopsUntilStopped()
    {
        std::unique_ptr<RingtonePlayer> player = RingtonePlayer::create();
        QMediaPlayer *media = mediaOf(*player);
        QVERIFY(media);
        QSignalSpy failed(player.get(), &RingtonePlayer::failed);
        QSignalSpy paused(player.get(), &RingtonePlayer::pausedBySystem);
        qint64 furthest = 0;
        qint64 sinceWrap = -1;
        connect(media, &QMediaPlayer::positionChanged, this, [&](qint64 position) {
            // Reports may jitter a little; a loop goes back by nearly the whole file.
            if (sinceWrap < 0 && position + 1000 < furthest)
                sinceWrap = 0;
            if (sinceWrap >= 0)
                sinceWrap = std::max(sinceWrap, position);
            furthest = std::max(furthest, position);
        });

        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(furthest > 1000, 20000);
        QVERIFY(player->isPlaying());
        // A ring and its pause, not a click; the length may be reported after the first positions.
        QTRY_VERIFY_WITH_TIMEOUT(media->duration() >= 3000, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sinceWrap > 1000, 30000);
        QVERIFY(player->isPlaying());
        QCOMPARE(failed.count(), 0);
        QCOMPARE(paused.count(), 0);

        player->stop();
        QVERIFY(!player->isPlaying());
        QCOMPARE(media->playbackState(), QMediaPlayer::StoppedState);
        // Only a pause the system made is resumed.
        player->resume();
        QVERIFY(!player->isPlaying());

        // The next ring of the same screen sounds again, not only counts as playing.
        furthest = 0;
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(furthest > 1000, 20000);
        QVERIFY(player->isPlaying());
        QCOMPARE(failed.count(), 0);
        QCOMPARE(paused.count(), 0);
    }

    void reportsWhatCannotPlay_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("withoutDecoders");
        QTest::newRow("missing asset") << QStringLiteral(":/audio/missing.mp3") << false;
        QTest::newRow("missing file") << QStringLiteral("missing.mp3") << false;
        QTest::newRow("not audio") << QStringLiteral("notes.mp3") << false;
        QTest::newRow("no decoder") << QStringLiteral(":/audio/media_pone.mp3") << true;
    }
    void reportsWhatCannotPlay()
    {
        QFETCH(QString, file);
        QFETCH(bool, withoutDecoders);
        QFile notes(dir.filePath(QStringLiteral("notes.mp3")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write(QByteArray("not a sound, only words\n").repeated(400));
        notes.close();
        const QUrl source = file.startsWith(u':') ? QUrl(QStringLiteral("qrc") + file)
                                                  : QUrl::fromLocalFile(dir.filePath(file));
        std::optional<WithoutMp3Decoders> without;
        if (withoutDecoders) {
            without.emplace();
            QVERIFY(without->count() > 0);
        }

        std::unique_ptr<RingtonePlayer> player = RingtonePlayer::createReal(source);
        QSignalSpy failed(player.get(), &RingtonePlayer::failed);
        QSignalSpy paused(player.get(), &RingtonePlayer::pausedBySystem);
        player->play();
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
        QVERIFY(!failed.first().first().toString().isEmpty());
        QVERIFY(!failed.first().first().toString().contains(dir.path()));
        QVERIFY(!player->isPlaying());
        QCOMPARE(paused.count(), 0);
    }

    void installedFactoryWins()
    {
        int made = 0;
        RingtonePlayer::setFactory([&made] {
            ++made;
            return std::make_unique<SilentRingtone>();
        });
        QVERIFY(!mediaOf(*RingtonePlayer::create()));
        QCOMPARE(made, 1);
        RingtonePlayer::setFactory({});
        QVERIFY(mediaOf(*RingtonePlayer::create()));
        QCOMPARE(made, 1);
    }

    void systemPauseIsReported_data()
    {
        QTest::addColumn<bool>("stops");
        QTest::newRow("paused") << false;
        QTest::newRow("stopped") << true;
    }
    void systemPauseIsReported()
    {
        QFETCH(bool, stops);
        std::unique_ptr<RingtonePlayer> player = RingtonePlayer::create();
        QMediaPlayer *media = mediaOf(*player);
        QSignalSpy failed(player.get(), &RingtonePlayer::failed);
        QSignalSpy paused(player.get(), &RingtonePlayer::pausedBySystem);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(media->position() > 500, 20000);

        // From beneath the player, as the back end does on its own.
        const auto byTheSystem = stops ? &QMediaPlayer::stop : &QMediaPlayer::pause;
        (media->*byTheSystem)();
        QCOMPARE(paused.count(), 1);
        QVERIFY(!player->isPlaying());
        // Asking again is no new pause of the system's.
        (media->*byTheSystem)();
        player->play();
        QVERIFY(player->isPlaying());
        QCOMPARE(paused.count(), 1);

        (media->*byTheSystem)();
        QCOMPARE(paused.count(), 2);
        const qint64 pausedAt = media->position();
        player->resume();
        // The tone loops: played on, its position may also have wrapped to the start.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(media->position() - pausedAt) > 500, 20000);
        QVERIFY(player->isPlaying());
        QCOMPARE(failed.count(), 0);
    }

    // Run last: the sink it removes stays gone.
    void outlivesItsDevice()
    {
        std::unique_ptr<RingtonePlayer> player = RingtonePlayer::create();
        QMediaPlayer *media = mediaOf(*player);
        QSignalSpy failed(player.get(), &RingtonePlayer::failed);
        QSignalSpy paused(player.get(), &RingtonePlayer::pausedBySystem);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(media->position() > 500, 20000);

        // The sound server moves the tone to its fallback; the call keeps ringing.
        QVERIFY(pactl({QStringLiteral("unload-module"), *headsetModule}));
        QTRY_VERIFY_WITH_TIMEOUT(!QMediaDevices::defaultAudioOutput().id().contains("headset"), 10000);
        const qint64 removedAt = media->position();
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(media->position() - removedAt) > 1000, 20000);
        QVERIFY(player->isPlaying());
        QCOMPARE(failed.count(), 0);
        QCOMPARE(paused.count(), 0);
    }
};

QTEST_MAIN(TestRingtonePlayer)
#include "test_ringtone_player.moc"
