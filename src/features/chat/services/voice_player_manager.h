#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QMediaPlayer;

// The one voice player of the process: starting any item stops the one that was
// playing. Callers learn through their callbacks which item started or stopped;
// onStopped may name an item other than the caller's (the one a new play cut off).
class VoicePlayerManager final {
public:
    using OnError = std::function<void(const QString &message)>;
    using OnId = std::function<void(const QString &id)>;

    // Files below this size are no recording.
    static constexpr qint64 kMinLocalBytes = 100;

    // Completes once playback started or was refused, not at its end. Playing the
    // current item again stops it. A desktop has no earpiece: both modes use the
    // normal output.
    static QCoro::Task<> play(QString url, QString id, OnError onError, OnId onStart, OnId onStopped,
                              bool isEarpieceMode = false);
    static void stopCurrent(const OnId &onStopped = {});

    [[nodiscard]] static std::optional<QString> currentId();
    // The player of the current item, for tests; null when nothing plays.
    [[nodiscard]] static QMediaPlayer *currentPlayer();
    // What the current player was given: a local file path or a web address.
    [[nodiscard]] static QString currentSource();
};
