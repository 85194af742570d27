#pragma once

#include <QString>

#include <optional>

struct ChatMessage;

// Which messages draw as a centred tip instead of a bubble, and what the tip says.
class SystemTip final {
public:
    // The normalised type, compared without regard to case.
    [[nodiscard]] static bool _isSystemTip(const QString &type);
    // Nothing (or empty) means: draw no tip.
    [[nodiscard]] static std::optional<QString> _getSystemTipContent(const ChatMessage &message);
};
