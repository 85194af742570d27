/*
 * Draws a bar level meter: setLevel clamps and stores a level and schedules a repaint, and
 * paintEvent fills the rectangles that bars() computes for it.
 */
#include "features/chat/widgets/voice_wave_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr std::array<double, 7> kBase{10, 18, 24, 30, 24, 18, 10};
constexpr double kBarWidth = 4;
constexpr double kPitch = 10;
constexpr double kMinBar = 6;
} // namespace

VoiceWavePainter::VoiceWavePainter(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(kCanvas);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VoiceWavePainter::setLevel(double level)
{
    level = std::clamp(level, kMinLevel, 1.0);
    // Compares with the last level kept, not the last one received, so small steps add up until
    // they pass the threshold.
    if (std::abs(level - _level) <= kRepaintStep)
        return;
    _level = level;
    update();
}

double VoiceWavePainter::levelOf(double dbfs)
{
    return std::clamp((dbfs + 50.0) / 50.0, kMinLevel, 1.0);
}

QList<QRectF> VoiceWavePainter::bars(double level, QSizeF canvas)
{
    QList<QRectF> out;
    const double left = (canvas.width() - (6 * kPitch + kBarWidth)) / 2;
    for (int i = 0; i < int(kBase.size()); ++i) {
        // At level 1 the centre bar, index 3, gets 30 * 0.1 = 3 and is raised to kMinBar; at 0.05
        // it gets 30 * 1.05 = 31.5, just inside the 32 high canvas.
        const double scale = i % 2 == 0 ? level : 1.1 - level;
        const double h = std::max(kMinBar, std::min(canvas.height(), kBase[size_t(i)] * scale));
        out.append(QRectF(left + i * kPitch, canvas.height() / 2 - h / 2, kBarWidth, h));
    }
    return out;
}

void VoiceWavePainter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    for (const QRectF &bar : bars(_level, size()))
        path.addRoundedRect(bar, 2, 2);
    p.fillPath(path, QColor(0xFF00C853));
}
