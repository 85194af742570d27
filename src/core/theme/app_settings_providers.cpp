#include "core/theme/app_settings_providers.h"

#include "core/common/async.h"
#include "core/common/feedback_util.h"
#include "core/common/provider_container.h"
#include "core/network/secure_storage_helper.h"

#include <QPointer>

#include <cmath>

namespace {

void writeSetting(const char *key, const QString &text)
{
    runDetached(SecureStorageHelper::write(QString::fromLatin1(key), text), QStringLiteral("settings write"));
}

// Applies the stored text unless the holder was set while the read ran: a
// choice made meanwhile is newer than what storage held.
QCoro::Task<> loadSetting(QPointer<ProviderBase> holder, QString key, const quint64 *sets, quint64 setsAtStart,
                          std::function<void(const std::optional<QString> &)> apply)
{
    const std::optional<QString> stored = co_await SecureStorageHelper::read(key);
    if (!holder || *sets != setsAtStart)
        co_return;
    apply(stored);
}

QString boolText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

ThemeModeNotifier::ThemeModeNotifier(QObject *parent)
    : StateProvider<ThemeMode>(ThemeMode::dark, parent)
{
    QObject::connect(this, &ProviderBase::changed, this, [this]() {
        ++_sets;
        writeSetting(kKey, themeModeName(value()));
    });
    runDetached(loadSetting(this, QString::fromLatin1(kKey), &_sets, _sets,
                            [this](const std::optional<QString> &stored) {
                                if (!stored)
                                    return;
                                if (const auto mode = themeModeFromName(*stored))
                                    setValue(*mode);
                            }),
                QStringLiteral("theme_mode read"));
}

FeedbackFlagNotifier::FeedbackFlagNotifier(const char *key, std::function<void(bool)> copyToFeedback, QObject *parent)
    : StateProvider<bool>(true, parent)
{
    QObject::connect(this, &ProviderBase::changed, this, [this, key, copyToFeedback]() {
        ++_sets;
        writeSetting(key, boolText(value()));
        copyToFeedback(value());
    });
    runDetached(loadSetting(this, QString::fromLatin1(key), &_sets, _sets,
                            [this](const std::optional<QString> &stored) {
                                if (stored)
                                    setValue(*stored == QLatin1String("true"));
                            }),
                QStringLiteral("feedback setting read"));
}

FeedbackVibrationNotifier::FeedbackVibrationNotifier(QObject *parent)
    : FeedbackFlagNotifier(kKey, &FeedbackUtil::setHapticEnabled, parent)
{
}

FeedbackSoundNotifier::FeedbackSoundNotifier(QObject *parent)
    : FeedbackFlagNotifier(kKey, &FeedbackUtil::setClickSoundEnabled, parent)
{
}

NotificationSoundNotifier::NotificationSoundNotifier(QObject *parent)
    : FeedbackFlagNotifier(kKey, &FeedbackUtil::setMessageSoundEnabled, parent)
{
}

FontSizeScaleNotifier::FontSizeScaleNotifier(QObject *parent)
    : StateProvider<double>(1.0, parent)
{
    QObject::connect(this, &ProviderBase::changed, this, [this]() {
        ++_sets;
        writeSetting(kKey, QString::number(value()));
    });
    runDetached(loadSetting(this, QString::fromLatin1(kKey), &_sets, _sets,
                            [this](const std::optional<QString> &stored) { setValue(parseScale(stored)); }),
                QStringLiteral("font_size_scale read"));
}

double FontSizeScaleNotifier::parseScale(const std::optional<QString> &text)
{
    if (!text)
        return 1.0;
    bool ok = false;
    const double v = text->trimmed().toDouble(&ok);
    // A zero or negative scale would hide every text.
    return ok && std::isfinite(v) && v > 0 ? v : 1.0;
}

AppSettingsProviders::AppSettingsProviders(ProviderContainer &ref)
{
    Q_UNUSED(ref);
}

StateProvider<ThemeMode> &themeModeProvider(ProviderContainer &ref)
{
    return ref.get<AppSettingsProviders>().themeMode;
}

StateProvider<double> &fontSizeScaleProvider(ProviderContainer &ref)
{
    return ref.get<AppSettingsProviders>().fontSizeScale;
}

StateProvider<bool> &feedbackVibrationProvider(ProviderContainer &ref)
{
    return ref.get<AppSettingsProviders>().feedbackVibration;
}

StateProvider<bool> &feedbackSoundProvider(ProviderContainer &ref)
{
    return ref.get<AppSettingsProviders>().feedbackSound;
}

StateProvider<bool> &notificationSoundProvider(ProviderContainer &ref)
{
    return ref.get<AppSettingsProviders>().notificationSound;
}
