/*
 * Plays one voice item at a time through a single process-wide record of player, id, source and
 * signal connections. play() first stops whatever runs, registers the new player, finds a local or
 * cached file and then starts it. stopCurrent() is the common way out for a second tap, a
 * replacement, an error and the natural end. Because the download suspends play(), the recorded
 * player also serves to tell whether the call is still the current one.
 */
#include "features/chat/services/voice_player_manager.h"

#include "features/chat/services/voice_cache_manager.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace {

// Player and id are set and cleared together; source stays empty until the file to play is known.
struct Current {
    QPointer<QMediaPlayer> player;
    std::optional<QString> id;
    QString source;
    QMetaObject::Connection completed;
    QMetaObject::Connection state;
    QMetaObject::Connection error;
};

Current &current()
{
    static Current c;
    return c;
}

// The player's own error text may carry the address; the user gets a fixed one.
QString errorText(QMediaPlayer::Error error)
{
    switch (error) {
    case QMediaPlayer::FormatError:
        return QStringLiteral("音频格式不支持");
    case QMediaPlayer::NetworkError:
        return QStringLiteral("网络连接异常，请检查网络设置");
    case QMediaPlayer::AccessDeniedError:
        return QStringLiteral("没有权限读取音频");
    default:
        return QStringLiteral("无法读取音频");
    }
}

// Applied to the requested path and again to the chosen source, which may have become a cached
// file by then.
bool isRemote(const QString &path)
{
    return path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
}

} // namespace

std::optional<QString> VoicePlayerManager::currentId()
{
    return current().id;
}

QMediaPlayer *VoicePlayerManager::currentPlayer()
{
    return current().player;
}

QString VoicePlayerManager::currentSource()
{
    return current().player ? current().source : QString();
}

// Does nothing harmful when nothing plays: the connections are then invalid and the id is empty,
// so no callback runs.
void VoicePlayerManager::stopCurrent(const OnId &onStopped)
{
    Current &c = current();
    // The record is emptied before onStopped runs, so a callback that asks for the current id or
    // starts another item finds a clean state.
    const std::optional<QString> id = std::exchange(c.id, std::nullopt);
    // Disconnected before stop(), whose state change would otherwise reach the handlers of play().
    QObject::disconnect(c.completed);
    QObject::disconnect(c.state);
    QObject::disconnect(c.error);
    QPointer<QMediaPlayer> player = std::exchange(c.player, nullptr);
    c.source.clear();
    if (player) {
        player->stop();
        // Deleted later because this can run inside one of the player's own signals.
        player->deleteLater();
    }
    if (id && onStopped)
        onStopped(*id);
}

QCoro::Task<> VoicePlayerManager::play(QString url, QString id, OnError onError, OnId onStart, OnId onStopped,
                                       bool isEarpieceMode)
{
    Q_UNUSED(isEarpieceMode)
    Current &c = current();
    // The id is registered before the download, so a second tap stops an item that is still being
    // fetched too.
    if (c.id == id) {
        stopCurrent(onStopped);
        co_return;
    }
    stopCurrent(onStopped);
    QString path = url;
    if (path.startsWith(QLatin1String("file://")))
        path.remove(0, 7);
    if (path.isEmpty()) {
        if (onError)
            onError(QStringLiteral("音频地址无效"));
        co_return;
    }
    auto *player = new QMediaPlayer();
    // Owned by the player and destroyed with it.
    auto *output = new QAudioOutput(player);
    output->setVolume(1.0);
    player->setAudioOutput(output);
    // Must be set before the co_await below, or the check after it could not recognise this call
    // as current.
    c.player = player;
    c.id = id;

    QString source;
    if (!isRemote(path)) {
        const QFileInfo file(path);
        // A file of 99 bytes is refused, one of 100 is played.
        if (!file.isFile() || file.size() < kMinLocalBytes) {
            if (onError)
                onError(QStringLiteral("本地音频文件不存在或无效"));
            stopCurrent(onStopped);
            co_return;
        }
        source = path;
    } else {
        const std::optional<QString> cached = co_await VoiceCacheManager::getCachedFilePath(path);
        // Another item (or a second tap) took over while the file came down.
        if (c.player != player)
            co_return;
        // Without a usable cached file the address itself is streamed.
        source = cached && QFileInfo(*cached).size() > 0 ? *cached : path;
    }
    c.source = source;

    c.completed = QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player,
                                   [onStopped](QMediaPlayer::MediaStatus status) {
                                       if (status != QMediaPlayer::EndOfMedia)
                                           return;
                                       const std::optional<QString> was = current().id;
                                       stopCurrent(onStopped);
                                       if (was && onStopped)
                                           onStopped(*was);
                                   });
    c.state = QObject::connect(player, &QMediaPlayer::playbackStateChanged, player,
                               [onStart, onStopped](QMediaPlayer::PlaybackState state) {
                                   // The id is read when the signal arrives; with none registered
                                   // there is nothing to report.
                                   const std::optional<QString> now = current().id;
                                   if (!now)
                                       return;
                                   if (state == QMediaPlayer::PlayingState && onStart)
                                       onStart(*now);
                                   else if (state == QMediaPlayer::StoppedState && onStopped)
                                       onStopped(*now);
                               });
    c.error = QObject::connect(player, &QMediaPlayer::errorOccurred, player,
                               [onError, onStopped](QMediaPlayer::Error error, const QString &) {
                                   if (error == QMediaPlayer::NoError)
                                       return;
                                   const std::optional<QString> was = current().id;
                                   stopCurrent(onStopped);
                                   if (was && onStopped)
                                       onStopped(*was);
                                   if (onError)
                                       onError(QStringLiteral("播放失败: ") + errorText(error));
                               });
    // Source and playback come after the connections, so signals emitted while loading are not
    // missed.
    player->setSource(isRemote(source) ? QUrl(source) : QUrl::fromLocalFile(source));
    player->play();
    // Loading or playing can fail at once and clear the record, or a callback can start another
    // item; the start is reported only if this one is still current.
    if (c.player == player && c.id == id && onStart)
        onStart(id);
}
