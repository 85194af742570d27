#pragma once

#include <QByteArray>

// Whether the kernel's card listing (/proc/asound/cards) names at least one card.
[[nodiscard]] bool listsSoundCards(const QByteArray &listing);

// Without a sound card, the sinks built on the system's sound library write their failures
// to the terminal every time a tone or a voice note plays, and cannot play anyway. On such a
// machine the media back end is told to pass them over; a sound server still plays. Must run
// before the media back end starts; the user's own rank settings still win.
void passOverCardlessSoundSinks();
