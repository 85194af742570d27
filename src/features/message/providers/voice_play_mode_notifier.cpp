/*
 * Starts on the loudspeaker and adopts the stored mode once a detached read answers, unless
 * toggleMode ran first. The toggle counter is what lets the read notice that.
 */
#include "features/message/providers/voice_play_mode_notifier.h"

#include "core/common/async.h"
#include "core/common/provider_container.h"
#include "core/network/secure_storage_helper.h"

#include <QPointer>

namespace {
// toggles points into the notifier, so it may be read only after self has proved to be alive.
QCoro::Task<> loadMode(QPointer<VoicePlayModeNotifier> self, const quint64 *toggles, quint64 togglesAtStart)
{
    const std::optional<QString> stored = co_await SecureStorageHelper::read(QString::fromLatin1(VoicePlayModeNotifier::kKey));
    // A toggle made while the read ran is newer than what storage held.
    if (!self || *toggles != togglesAtStart || !stored)
        co_return;
    // Stored text other than "earpiece" selects the loudspeaker.
    self->setValue(*stored == QLatin1String("earpiece"));
}
} // namespace

VoicePlayModeNotifier::VoicePlayModeNotifier(ProviderContainer &)
    : StateProvider<bool>(false)
{
    runDetached(loadMode(this, &_toggles, _toggles), QStringLiteral("voice_play_mode read"));
}

bool VoicePlayModeNotifier::toggleMode()
{
    // Counted before the value changes, so a read still under way gives up its older answer.
    ++_toggles;
    const bool next = !value();
    setValue(next);
    runDetached(SecureStorageHelper::write(QString::fromLatin1(kKey), next ? QStringLiteral("earpiece") : QStringLiteral("speaker")),
                QStringLiteral("voice_play_mode write"));
    return next;
}

VoicePlayModeNotifier &voicePlayModeProvider(ProviderContainer &ref)
{
    return ref.get<VoicePlayModeNotifier>();
}
