#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

// The level meter of the recording indicator: seven green bars, the even ones
// growing and the odd ones shrinking as the input gets louder.
class VoiceWavePainter final : public QWidget {
public:
    static constexpr QSize kCanvas{100, 32};
    static constexpr double kMinLevel = 0.05;
    // A change smaller than this is not worth a repaint.
    static constexpr double kRepaintStep = 0.03;

    explicit VoiceWavePainter(QWidget *parent = nullptr);

    [[nodiscard]] double level() const { return _level; }
    void setLevel(double level);

    // The meter level of an input level: -50 dBFS and below the minimum, 0 dBFS the full height.
    [[nodiscard]] static double levelOf(double dbfs);
    // Where the bars go on a canvas of this size at this level.
    [[nodiscard]] static QList<QRectF> bars(double level, QSizeF canvas);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _level = kMinLevel;
};
