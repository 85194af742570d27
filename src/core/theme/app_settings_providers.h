#pragma once

#include "core/common/provider.h"
#include "core/theme/app_themes.h"

#include <QString>

#include <functional>
#include <optional>

class ProviderContainer;

// Appearance and feedback choices of this machine. Each holder reads its
// secure-storage key once when created (without blocking its creator) and
// writes every new value back without waiting for the write.
class ThemeModeNotifier final : public StateProvider<ThemeMode> {
public:
    static constexpr const char *kKey = "theme_mode";
    explicit ThemeModeNotifier(QObject *parent = nullptr);

private:
    quint64 _sets = 0;
};

// Base of the three on/off feedback settings; only the exact text "true" reads as on.
class FeedbackFlagNotifier : public StateProvider<bool> {
public:
    FeedbackFlagNotifier(const char *key, std::function<void(bool)> copyToFeedback, QObject *parent);

private:
    quint64 _sets = 0;
};

class FeedbackVibrationNotifier final : public FeedbackFlagNotifier {
public:
    static constexpr const char *kKey = "feedback_vibration";
    explicit FeedbackVibrationNotifier(QObject *parent = nullptr);
};

class FeedbackSoundNotifier final : public FeedbackFlagNotifier {
public:
    static constexpr const char *kKey = "feedback_sound";
    explicit FeedbackSoundNotifier(QObject *parent = nullptr);
};

class NotificationSoundNotifier final : public FeedbackFlagNotifier {
public:
    static constexpr const char *kKey = "notification_sound";
    explicit NotificationSoundNotifier(QObject *parent = nullptr);
};

// The app-wide text scale; a missing, unparsable or non-positive stored value gives 1.0.
class FontSizeScaleNotifier final : public StateProvider<double> {
public:
    static constexpr const char *kKey = "font_size_scale";
    explicit FontSizeScaleNotifier(QObject *parent = nullptr);

    [[nodiscard]] static double parseScale(const std::optional<QString> &text);

private:
    quint64 _sets = 0;
};

// The holder group in the state container.
class AppSettingsProviders final {
public:
    explicit AppSettingsProviders(ProviderContainer &ref);

    ThemeModeNotifier themeMode;
    FontSizeScaleNotifier fontSizeScale;
    FeedbackVibrationNotifier feedbackVibration;
    FeedbackSoundNotifier feedbackSound;
    NotificationSoundNotifier notificationSound;
};

[[nodiscard]] StateProvider<ThemeMode> &themeModeProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<double> &fontSizeScaleProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<bool> &feedbackVibrationProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<bool> &feedbackSoundProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<bool> &notificationSoundProvider(ProviderContainer &ref);
