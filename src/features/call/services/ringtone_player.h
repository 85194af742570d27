#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// The looping ring tone of a call screen. One player per screen.
class RingtonePlayer : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<RingtonePlayer>()>;

    // The bundled tone; as a file it opens as ":/audio/media_pone.mp3".
    [[nodiscard]] static QUrl ringtoneUrl();

    // The installed factory's player, else the real one.
    [[nodiscard]] static std::unique_ptr<RingtonePlayer> create();
    // Tests install their own; empty restores the real one.
    static void setFactory(Factory factory);
    // The real player over another source, so tests can hand it one that cannot play. It keeps its
    // QMediaPlayer as a child object.
    [[nodiscard]] static std::unique_ptr<RingtonePlayer> createReal(const QUrl &source);

    // Starts looping the ring tone on the loudspeaker; asynchronous, a failure is reported by failed().
    virtual void play() = 0;
    // Plays again after a pause the system made; does nothing otherwise, so a late notice cannot
    // restart a tone the screen stopped.
    virtual void resume() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isPlaying() const = 0;

signals:
    // The system paused it (another app took the audio, a device went away).
    void pausedBySystem();
    // For the log: fixed words, never the player's own text (it may carry a path).
    void failed(const QString &reason);

protected:
    using QObject::QObject;
};
