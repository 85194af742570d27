#include "core/common/provider_container.h"
#include "features/chat/providers/playing_audio_id_notifier.h"
#include "features/chat/services/voice_cache_manager.h"
#include "features/chat/services/voice_player_manager.h"
#include "features/profile/pages/favorites_page.h"
#include "features/profile/widgets/favorites_list_model.h"
#include "support/page_host.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Runs beside the private sound server of tests/support/with-pulseaudio, whose output
// discards what it plays.
class TestFavoritesVoice final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    ProviderContainer *ref = nullptr;
    QTemporaryDir dir;
    QByteArray clip;

    FakeService &service() { return h->session.rest.service; }
    [[nodiscard]] QString url(const QString &path) { return service().httpUrl().toString() + path; }
    [[nodiscard]] std::optional<QString> playingId() const { return playingAudioIdProvider(*ref).value(); }

    // A few seconds of tone as AAC in ".m4a", or nothing when the tools are missing.
    QByteArray makeClip()
    {
        const QString file = dir.filePath(QStringLiteral("tone.m4a"));
        QProcess p;
        p.start(QStringLiteral("gst-launch-1.0"),
                {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=130"),
                 QStringLiteral("!"), QStringLiteral("audioconvert"), QStringLiteral("!"), QStringLiteral("voaacenc"),
                 QStringLiteral("!"), QStringLiteral("mp4mux"), QStringLiteral("!"), QStringLiteral("filesink"),
                 QStringLiteral("location=") + file});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return {};
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    FavoritesPage &open()
    {
        const QJsonArray records{
            QJsonObject{{"id", 4}, {"messageType", 3}, {"messageContent", url(QStringLiteral("/voice/a.m4a"))}},
            QJsonObject{{"id", 5}, {"messageType", 3}, {"messageContent", QStringLiteral("{\"duration\":4}")}},
            QJsonObject{{"id", 6},
                        {"messageType", 3},
                        {"messageContent", QString::fromUtf8(QJsonDocument(QJsonObject{{"url", url(QStringLiteral("/voice/a.m4a"))},
                                                                                         {"duration", 3}})
                                                                 .toJson(QJsonDocument::Compact))}},
        };
        service().on("GET", QStringLiteral("/message/collect/page"), [records](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("records"), records}});
        });
        service().on("GET", QStringLiteral("/voice/a.m4a"),
                     [this](const FakeRequest &) { return FakeResponse::text(clip, "audio/mp4"); });
        ref = &h->signIn();
        FavoritesPage &page = h->show(new FavoritesPage(*ref, std::nullopt, h->navigation(), h->newWindow()));
        (void)testing::turnUntil([&page] { return page.finishedLoads() > 0; }, 5s);
        testing::settleEvents();
        return page;
    }
    static void tap(FavoritesPage &page, const QString &id)
    {
        const QModelIndex index = page.model()->index(page.model()->rowOf(id));
        QVERIFY(index.isValid());
        QTest::mouseClick(page.listView()->viewport(), Qt::LeftButton, {}, page.listView()->visualRect(index).center());
    }
    static bool marked(const FavoritesPage &page, const QString &id)
    {
        return page.model()->rowAt(page.model()->rowOf(id)).playing;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        clip = makeClip();
        QVERIFY2(clip.size() > 1000, "gst-launch-1.0 with voaacenc is needed");
    }
    void init()
    {
        h = std::make_unique<PageHost>();
        QDir(dir.filePath(QStringLiteral("voice_cache"))).removeRecursively();
        VoiceCacheManager::setFolder(dir.filePath(QStringLiteral("voice_cache")));
    }
    void cleanup()
    {
        VoicePlayerManager::stopCurrent();
        h.reset();
        ref = nullptr;
        VoiceCacheManager::setFolder({});
    }

    void aBareAddressPlays()
    {
        FavoritesPage &page = open();
        QCOMPARE(page.model()->rowAt(page.model()->rowOf(QStringLiteral("6"))).card.duration, QStringLiteral("3\""));
        tap(page, QStringLiteral("4"));
        TURN_COMPARE(playingId(), std::optional<QString>(QStringLiteral("4")));
        QCOMPARE(VoicePlayerManager::currentId(), std::optional<QString>(QStringLiteral("4")));
        QCOMPARE(VoicePlayerManager::currentSource(), VoiceCacheManager::fileFor(url(QStringLiteral("/voice/a.m4a"))));
        QVERIFY(marked(page, QStringLiteral("4")));
        QVERIFY(!marked(page, QStringLiteral("6")));

        // The same one again stops it.
        tap(page, QStringLiteral("4"));
        TURN_COMPARE(playingId(), std::nullopt);
        QCOMPARE(VoicePlayerManager::currentId(), std::nullopt);
        QVERIFY(!marked(page, QStringLiteral("4")));

        // The mark follows the shared id, whoever set it.
        playingAudioIdProvider(*ref).setValue(QStringLiteral("6"));
        QVERIFY(marked(page, QStringLiteral("6")));
        playingAudioIdProvider(*ref).setValue(std::nullopt);
        QVERIFY(!marked(page, QStringLiteral("6")));
    }

    void noAddressSaysSo()
    {
        FavoritesPage &page = open();
        tap(page, QStringLiteral("5"));
        QCOMPARE(PageHost::toastText(), QStringLiteral("音频地址无效，无法播放"));
        QCOMPARE(VoicePlayerManager::currentId(), std::nullopt);
        QCOMPARE(service().requestCount(QStringLiteral("/voice/a.m4a")), 0);
    }

    void closingStopsTheVoice()
    {
        FavoritesPage &page = open();
        tap(page, QStringLiteral("6"));
        TURN_COMPARE(playingId(), std::optional<QString>(QStringLiteral("6")));
        h->closeWindow();
        QCOMPARE(VoicePlayerManager::currentId(), std::nullopt);
        QCOMPARE(playingId(), std::nullopt);
    }
};

QTEST_MAIN(TestFavoritesVoice)
#include "test_favorites_voice.moc"
