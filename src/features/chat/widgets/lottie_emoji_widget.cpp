/*
 * Plays an inline emoji animation by mapping clock time to a frame index. load must succeed first,
 * as playing and painting an image do nothing without it. _playAnimation stores a start time, and
 * paint passes its own time to frameAt, which also ends the run. No timer runs here, so the owner
 * has to repaint while isRunning is true.
 */
#include "features/chat/widgets/lottie_emoji_widget.h"

#include "core/common/clock.h"
#include "core/common/lottie_service.h"

#include <QPainter>

LottieEmojiWidget::LottieEmojiWidget(QString assetPath, QString emojiText, QString identity)
    : _assetPath(std::move(assetPath))
    , _emojiText(std::move(emojiText))
    , _identity(std::move(identity))
{
}

bool LottieEmojiWidget::load()
{
    // A failed load is remembered as well, so the asset is looked up once per object.
    if (!_loadHandled) {
        // First load only: the emoji starts resting on its last frame, not playing.
        _loadHandled = true;
        if (const auto info = LottieService::instance().info(_assetPath)) {
            _loaded = true;
            _frameCount = info->frameCount;
            _frameRate = info->frameRate;
        }
    }
    return _loaded;
}

void LottieEmojiWidget::_playAnimation()
{
    if (!_loaded || _running)
        return;
    _running = true;
    _startedAt = Clock::current().elapsed();
}

int LottieEmojiWidget::frameAt(std::chrono::milliseconds now)
{
    if (!_running)
        return lastFrame();
    const double seconds = double((now - _startedAt).count()) / 1000.0;
    const int frame = int(seconds * _frameRate);
    // With 30 frames at 30 a second, 500 ms shows frame 15, and from 967 ms on frame 29 is reached
    // and the run ends.
    if (frame >= lastFrame()) {
        _running = false;
        return lastFrame();
    }
    return qMax(0, frame);
}

void LottieEmojiWidget::paint(QPainter *painter, const QRectF &rect, std::chrono::milliseconds now)
{
    _lastRect = rect;
    if (!_loaded)
        return;
    // Left-aligned after the gap and centred vertically: a rect at x 10 with its centre at y 50
    // puts the square at 12, 38.
    const QRectF box(rect.x() + kGapPx, rect.center().y() - kSizePx / 2.0, kSizePx, kSizePx);
    const QImage image = LottieService::instance().frame(_assetPath, frameAt(now), QSize(kSizePx, kSizePx),
                                                         painter->device()->devicePixelRatioF());
    painter->drawImage(box, image);
}
