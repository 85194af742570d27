// What the demo service serves as files: every picture, sound and document is
// drawn or written here when asked for.
#pragma once

#include <QByteArray>
#include <QRgb>
#include <QSize>
#include <QString>

namespace demo {

// A round-looking avatar: the colour as ground, the name's first character on it.
[[nodiscard]] QByteArray avatarPng(const QString &name, QRgb colour, int size = 96);
// A small landscape in colours picked from the name, so each picture looks its own.
[[nodiscard]] QByteArray photoPng(const QString &name, QSize size);
// A short hum that rises and falls like a voice, as 16-bit mono WAV.
[[nodiscard]] QByteArray voiceWav(int seconds);
// The text of the shared document.
[[nodiscard]] QByteArray notesText();
// The digits of the picture check, drawn over a few lines.
[[nodiscard]] QByteArray captchaPng(const QString &code);

} // namespace demo
