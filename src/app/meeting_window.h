#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

// The second window a meeting opens: the program started again with
// "multi_window" and one JSON text {"url", "roomId"}.
class MeetingWindowApp final {
public:
    // The argument text as an object; nothing when it is not a JSON object.
    [[nodiscard]] static std::optional<QJsonObject> parseArguments(const QByteArray &text);

    // The meeting's window: titled with the room, 1200 by 800, at least 800 by 600,
    // centred on the screen under the pointer. Until the meeting page exists it
    // holds the page's dark surface.
    [[nodiscard]] static std::unique_ptr<QWidget> create(const QJsonObject &arguments);

    static constexpr unsigned kSurfaceColor = 0xFF171822u;
};
