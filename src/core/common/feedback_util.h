#pragma once

#include <QPoint>
#include <QtGlobal>

#include <functional>

class ProviderContainer;
class QObject;

enum class FeedbackSound { click, alert };

// Taps and message tones of the client. Lives for the process; UI thread only.
class FeedbackUtil final {
public:
    static constexpr int kTapSlopPx = 18;
    static constexpr qint64 kTapMaxMs = 250;
    static constexpr qint64 kMessageTipIntervalMs = 2000;

    using SoundPlayer = std::function<void(FeedbackSound)>;
    // Desktop machines have no haptic device: the default does nothing.
    using Haptics = std::function<void()>;

    // Installs the application-wide tap route once and copies the three
    // settings of the container (the global one when none is given) into the flags.
    static void init(ProviderContainer *ref = nullptr);
    // Copies the watched settings into the flags, as the main page does on every build.
    static void syncFlags(ProviderContainer *ref = nullptr);

    static void triggerTabClick();
    // The new-message tone, throttled and gated by the sound setting.
    static void playMessageTip();

    static void setHapticEnabled(bool on);
    static void setClickSoundEnabled(bool on);
    static void setMessageSoundEnabled(bool on);
    [[nodiscard]] static bool hapticEnabled();
    [[nodiscard]] static bool clickSoundEnabled();
    [[nodiscard]] static bool messageSoundEnabled();

    [[nodiscard]] static bool isPointerRouteInstalled();
    // On Clock's monotonic time; 0 before the first tone.
    [[nodiscard]] static qint64 lastMessageTipTime();

    // True when a tap there must give no feedback: a text field has the focus,
    // or the widget at the position is (or lies inside) an editable text.
    [[nodiscard]] static bool isTextInputTap(QObject *receiver, QPoint globalPos);

    // Empty functions restore the defaults.
    static void setSoundPlayer(SoundPlayer player);
    static void setHaptics(Haptics haptics);
    // Forgets flags, times and the remembered tap (tests).
    static void resetState();

    // The tap route's two halves, exposed for the event filter.
    static void _pointerDown(QPoint globalPos);
    static void _pointerUp(QObject *receiver, QPoint globalPos);
};
