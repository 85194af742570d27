#pragma once

#include <QRectF>
#include <QSize>
#include <QString>

#include <chrono>

class QPainter;

// One inline emoji of a text message: rests on its animation's final frame and plays
// once when tapped. It lives in its text view's document as an inline object; the view
// keeps it under its identity so a rebuilt row does not replay it.
class LottieEmojiWidget final {
public:
    static constexpr int kSizePx = 24;
    static constexpr int kGapPx = 2;

    LottieEmojiWidget(QString assetPath, QString emojiText, QString identity);

    [[nodiscard]] const QString &assetPath() const { return _assetPath; }
    [[nodiscard]] const QString &emojiText() const { return _emojiText; }
    [[nodiscard]] const QString &identity() const { return _identity; }

    // False when the animation cannot be shown: the view shows emojiText instead.
    [[nodiscard]] bool load();
    // Plays once from the first frame; a tap while it runs does nothing.
    void _playAnimation();
    [[nodiscard]] bool isRunning() const { return _running; }
    // The frame on screen at `now`; stops the run once it reaches the end.
    [[nodiscard]] int frameAt(std::chrono::milliseconds now);
    [[nodiscard]] int lastFrame() const { return _frameCount - 1; }

    // `rect` is the object's box with its gaps, in the painter's coordinates.
    void paint(QPainter *painter, const QRectF &rect, std::chrono::milliseconds now);
    // Where it was last drawn, in document coordinates, for hit tests.
    [[nodiscard]] QRectF lastRect() const { return _lastRect; }

private:
    QString _assetPath;
    QString _emojiText;
    QString _identity;
    bool _loadHandled = false;
    bool _loaded = false;
    bool _running = false;
    int _frameCount = 0;
    double _frameRate = 0;
    std::chrono::milliseconds _startedAt{0};
    QRectF _lastRect;
};
