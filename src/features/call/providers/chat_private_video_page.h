#pragma once

#include "core/common/provider.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The one-to-one call screen's process-wide entry points.
class ChatPrivateVideoPage final {
public:
    using StartCallHook = std::function<void(QWidget *context, bool isHost, const QString &mode,
                                             const QString &sessionId, const QString &targetId)>;
    using SessionNotifier = StateProvider<std::optional<QString>>;

    // A session whose call the other side ended; an invitation clears it.
    [[nodiscard]] static SessionNotifier &cancelledSessionNotifier();
    // A session answered on another device of the same account.
    [[nodiscard]] static SessionNotifier &otherDeviceAcceptedNotifier();
    // Set by a screen opened to answer at once.
    [[nodiscard]] static StateProvider<bool> &autoAcceptNotifier();

    // True while the call overlay exists (any one-to-one or group call).
    [[nodiscard]] static bool isActive();

    // Opens the call UI; the call screens install how.
    static void startCall(QWidget *context, bool isHost, const QString &mode, const QString &sessionId,
                          const QString &targetId);
    // Empty restores the default, which opens nothing.
    static void setStartCallHook(StartCallHook hook);
};
