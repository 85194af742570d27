#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The one owner of the in-app meeting overlay; a meeting counts as shown while it holds
// one. Whatever needs the microphone or the camera asks it, as it asks the call overlay.
class MeetingPipManager final : public QObject {
    Q_OBJECT
public:
    // Builds the meeting's host over a window; the screens install it (the host is a widget).
    using HostFactory = std::function<QWidget *(QWidget *window, const QString &joinUrl)>;

    static constexpr QPointF kStartPosition{20, 120};
    static constexpr qreal kCardTopOffset = 60;

    [[nodiscard]] static MeetingPipManager &instance();

    void setHostFactory(HostFactory factory) { _factory = std::move(factory); }

    [[nodiscard]] bool hasOverlay() const { return !_entry.isNull(); }
    [[nodiscard]] QWidget *overlay() const { return _entry; }
    [[nodiscard]] bool isMinimized() const { return _minimized; }
    [[nodiscard]] const std::optional<QString> &joinUrl() const { return _joinUrl; }
    [[nodiscard]] const std::optional<QString> &roomId() const { return _roomId; }
    [[nodiscard]] QPointF position() const { return _position; }

    // Puts the meeting over context's window (else the navigator's); nothing while one is held.
    void showMeeting(QWidget *context, const QString &joinUrl, const QString &roomId);
    // The card; back off the room page when the router can.
    void minimize(QWidget *context);
    // Full size again, on a new room page.
    void maximize(QWidget *context);
    // Stops the window's screen share and removes the overlay; the card keeps its place.
    void close();
    void updatePosition(qreal x, qreal y);

signals:
    // The entry's look changed: minimised, moved, shown or gone.
    void changed();

private:
    HostFactory _factory;
    QPointer<QWidget> _entry;
    bool _minimized = false;
    std::optional<QString> _joinUrl;
    std::optional<QString> _roomId;
    QPointF _position = kStartPosition;
};
