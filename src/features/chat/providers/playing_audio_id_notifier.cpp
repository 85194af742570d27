/*
 * Looks up the PlayingAudioIdNotifier held by the given provider container.
 */
#include "features/chat/providers/playing_audio_id_notifier.h"

#include "core/common/provider_container.h"

PlayingAudioIdNotifier &playingAudioIdProvider(ProviderContainer &ref)
{
    return ref.get<PlayingAudioIdNotifier>();
}
