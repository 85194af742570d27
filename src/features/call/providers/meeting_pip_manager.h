#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The one owner of the in-app meeting overlay; a meeting counts as shown while it holds
// one. Whatever needs the microphone or the camera asks it, as it asks the call overlay.
class MeetingPipManager final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static MeetingPipManager &instance();

    [[nodiscard]] bool hasOverlay() const { return _roomId.has_value(); }
    [[nodiscard]] const std::optional<QString> &roomId() const { return _roomId; }

    // Holds the meeting's overlay; nothing when one exists.
    void show(const QString &roomId);
    // Removes the overlay; harmless without one.
    void close();

signals:
    void changed();

private:
    std::optional<QString> _roomId;
};
