#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// The one owner of the floating call overlay; a call counts as active while
// it holds one.
class CallPipManager final : public QObject {
    Q_OBJECT
public:
    struct ActiveCall {
        bool isGroupCall = false;
        QString mode; // "voice" or "video"
        // The conversation of the call ("p2p_a_b" or "group_<id>").
        QString sessionId;
        // The peer's user id, or the group id without "group_".
        QString targetId;
    };

    [[nodiscard]] static CallPipManager &instance();

    [[nodiscard]] bool hasOverlay() const { return _active.has_value(); }
    [[nodiscard]] const std::optional<ActiveCall> &activeCall() const { return _active; }

    // Holds the call's overlay; nothing when one exists (a second call never replaces the first).
    void show(ActiveCall call);
    // Removes the overlay; harmless without one.
    void close();
    // Leaves the active call on the service (failures ignored), then closes.
    QCoro::Task<> hangup();

signals:
    void changed();

private:
    std::optional<ActiveCall> _active;
};
