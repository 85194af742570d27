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
// The clip as VP8 WebM at 30 frames a second: a ball crossing the ground, made by GStreamer's
// test source; empty when its launcher, source or encoder is missing.
[[nodiscard]] QByteArray clipWebm(QRgb ground, QRgb ball, QSize size, int frames);
// A still of such a clip, for its message's poster.
[[nodiscard]] QByteArray clipPosterPng(QRgb ground, QRgb ball, QSize size);
// What a broken video file holds: bytes no player recognises.
[[nodiscard]] QByteArray brokenVideo();
// The digits of the picture check, drawn over a few lines.
[[nodiscard]] QByteArray captchaPng(const QString &code);

} // namespace demo
