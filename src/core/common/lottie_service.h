#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace rlottie {
class Animation;
}

// The one player of bundled Lottie (Bodymovin JSON) animations: inline emoji, the
// picker and the gift effects. Each asset is parsed once; small frames are cached
// by (asset, size, frame, device pixel ratio) so a repaint costs a blit, not a
// render, and each asset's final frame at a size is rendered once.
class LottieService final {
public:
    struct Info {
        int frameCount = 0;
        double frameRate = 0;
        std::chrono::milliseconds duration{0};
    };

    LottieService();
    ~LottieService();
    LottieService(const LottieService &) = delete;
    LottieService &operator=(const LottieService &) = delete;

    [[nodiscard]] static LottieService &instance();

    // Asset paths are bundle-relative ("assets/emojis/1f600.json"); nothing else is read.
    // Nothing when the asset is missing or does not parse.
    [[nodiscard]] std::optional<Info> info(const QString &assetPath);
    // A cached frame at a logical size; frames past the end show the last one. Null on failure.
    [[nodiscard]] QImage frame(const QString &assetPath, int frameNo, QSize logicalSize, qreal devicePixelRatio);
    [[nodiscard]] QImage finalFrame(const QString &assetPath, QSize logicalSize, qreal devicePixelRatio);
    // For frames too big to keep (full-window effects).
    [[nodiscard]] QImage renderUncached(const QString &assetPath, int frameNo, QSize logicalSize,
                                        qreal devicePixelRatio);

    // How many frames rlottie has drawn so far; benchmarks and tests read it.
    [[nodiscard]] qint64 renderCount() const { return _renderCount; }

private:
    struct FrameKey {
        QString asset;
        QSize pixels;
        int frame = 0;
        bool operator==(const FrameKey &) const = default;
    };
    friend size_t qHash(const FrameKey &key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.asset, key.pixels.width(), key.pixels.height(), key.frame);
    }

    rlottie::Animation *load(const QString &assetPath);
    QImage render(rlottie::Animation *animation, int frameNo, QSize logicalSize, qreal devicePixelRatio);

    QHash<QString, std::shared_ptr<rlottie::Animation>> _animations;
    QSet<QString> _failed;
    QCache<FrameKey, QImage> _frames;
    QHash<FrameKey, QImage> _finalFrames;
    qint64 _renderCount = 0;
};
