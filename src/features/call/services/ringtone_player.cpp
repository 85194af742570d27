#include "features/call/services/ringtone_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>

#include <utility>

namespace {

RingtonePlayer::Factory &installedFactory()
{
    static RingtonePlayer::Factory factory;
    return factory;
}

QString reasonOf(QMediaPlayer::Error error)
{
    switch (error) {
    case QMediaPlayer::ResourceError:
        // The GStreamer back end reports a missing decoder as this too.
        return QStringLiteral("ring tone: cannot be read or decoded");
    case QMediaPlayer::FormatError:
        return QStringLiteral("ring tone: no decoder for its format");
    case QMediaPlayer::AccessDeniedError:
        return QStringLiteral("ring tone: access denied");
    default:
        return QStringLiteral("ring tone: playback failed");
    }
}

class MediaRingtonePlayer final : public RingtonePlayer {
public:
    explicit MediaRingtonePlayer(QUrl source)
        : _source(std::move(source))
        , _player(new QMediaPlayer(this))
        , _output(new QAudioOutput(_player))
    {
        _player->setAudioOutput(_output);
        _player->setLoops(QMediaPlayer::Infinite);
        connect(_player, &QMediaPlayer::errorOccurred, this, &MediaRingtonePlayer::_onError);
        connect(_player, &QMediaPlayer::playbackStateChanged, this, &MediaRingtonePlayer::_onState);
    }

    void play() override
    {
        if (_want == Want::playing)
            return;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            _fail(QStringLiteral("ring tone: no audio output device"));
            return;
        }
        _output->setDevice(device);
        // Loaded afresh unless paused: after a stop, Qt 6.4's GStreamer back end no longer feeds a
        // resource's stream (it sits at zero while "playing"), and a player that failed keeps its
        // error until it is given its source again. A missing resource is reported while the source
        // is set, before the player counts as asked to play.
        if (_player->playbackState() != QMediaPlayer::PausedState || _player->error() != QMediaPlayer::NoError) {
            _player->setSource(QUrl());
            _player->setSource(_source);
        }
        if (_player->error() != QMediaPlayer::NoError) {
            _fail(reasonOf(_player->error()));
            return;
        }
        _want = Want::playing;
        _player->play();
    }

    void resume() override
    {
        if (_want == Want::pausedBySystem)
            play();
    }

    void stop() override
    {
        _want = Want::stopped;
        _player->stop();
    }

    [[nodiscard]] bool isPlaying() const override
    {
        return _want == Want::playing && _player->playbackState() == QMediaPlayer::PlayingState;
    }

private:
    enum class Want { stopped, playing, pausedBySystem };

    void _fail(const QString &reason)
    {
        _want = Want::stopped;
        // Reported from the event loop: the caller's handler may delete the player, and play() has
        // not returned yet.
        QTimer::singleShot(0, this, [this, reason] { emit failed(reason); });
    }

    void _onError(QMediaPlayer::Error error)
    {
        if (error == QMediaPlayer::NoError || _want == Want::stopped)
            return;
        _fail(reasonOf(error));
        _player->stop();
    }

    // A sound server that loses the device moves the stream to its fallback by itself; what
    // reaches here is the back end pausing or stopping on its own.
    void _onState(QMediaPlayer::PlaybackState state)
    {
        if (_want != Want::playing || state == QMediaPlayer::PlayingState)
            return;
        // Stopping on an error is the error's to report.
        if (_player->error() != QMediaPlayer::NoError)
            return;
        _want = Want::pausedBySystem;
        emit pausedBySystem();
    }

    QUrl _source;
    QMediaPlayer *_player;
    QAudioOutput *_output;
    Want _want = Want::stopped;
};

} // namespace

QUrl RingtonePlayer::ringtoneUrl()
{
    return QUrl(QStringLiteral("qrc:/audio/media_pone.mp3"));
}

std::unique_ptr<RingtonePlayer> RingtonePlayer::create()
{
    if (const Factory &factory = installedFactory())
        return factory();
    return createReal(ringtoneUrl());
}

void RingtonePlayer::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

std::unique_ptr<RingtonePlayer> RingtonePlayer::createReal(const QUrl &source)
{
    return std::make_unique<MediaRingtonePlayer>(source);
}
