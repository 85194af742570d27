/*
 * Parses bundled animations on first use and draws their frames into images, keeping both for
 * later calls. Every public reader goes through load, which returns the stored parse or remembers
 * that the asset failed. frame looks in two stores before it renders: one for last frames, which
 * has no size limit, and one for small frames, which evicts by bytes. renderUncached shares the
 * parse but skips both stores.
 */
#include "core/common/lottie_service.h"

#include "core/common/debug_print.h"

#include <QFile>

#include <rlottie.h>

#include <cmath>
#include <limits>

namespace {

// Frames kept for inline emoji and the picker; 24 px frames at 2x are 9 KiB each.
constexpr qsizetype kFrameCacheBytes = 24 * 1024 * 1024;
// Bigger frames are rendered each time: a full-window frame would crowd out hundreds of small ones.
constexpr int kMaxCachedPixels = 256 * 256;

// Rounds up so that a fractional scale never cuts off an edge, and keeps at least one pixel: 25 at
// 1.5 is 37.5 and becomes 38.
QSize pixelSize(QSize logical, qreal dpr)
{
    return QSize(qMax(1, int(std::ceil(logical.width() * dpr))), qMax(1, int(std::ceil(logical.height() * dpr))));
}

bool isBundledAsset(const QString &path)
{
    return path.startsWith(QLatin1String("assets/")) && !path.contains(QLatin1String(".."))
        && path.endsWith(QLatin1String(".json"));
}

} // namespace

LottieService::LottieService()
    : _frames(kFrameCacheBytes)
{
}

LottieService::~LottieService() = default;

LottieService &LottieService::instance()
{
    static LottieService service;
    return service;
}

// The returned pointer is borrowed from _animations, whose entries are not removed here, so
// callers must not delete it. A failed path is recorded, so it is tried and logged once.
rlottie::Animation *LottieService::load(const QString &assetPath)
{
    if (const auto it = _animations.constFind(assetPath); it != _animations.constEnd())
        return it->get();
    if (_failed.contains(assetPath))
        return nullptr;
    std::unique_ptr<rlottie::Animation> parsed;
    if (isBundledAsset(assetPath)) {
        QFile file(QStringLiteral(":/") + assetPath);
        if (file.open(QIODevice::ReadOnly)) {
            // rlottie keeps its own model cache; ours already holds one parse per asset.
            parsed = rlottie::Animation::loadFromData(file.readAll().toStdString(), assetPath.toStdString(), "",
                                                      false);
        }
    }
    // An animation without frames counts as a failure. The callers rely on this: their last index,
    // totalFrame() - 1, is then never negative.
    if (!parsed || parsed->totalFrame() == 0) {
        debugPrint(QStringLiteral("====== [LottieService] cannot load %1 ======").arg(assetPath));
        _failed.insert(assetPath);
        return nullptr;
    }
    auto *raw = parsed.get();
    _animations.insert(assetPath, std::shared_ptr<rlottie::Animation>(std::move(parsed)));
    return raw;
}

std::optional<LottieService::Info> LottieService::info(const QString &assetPath)
{
    auto *animation = load(assetPath);
    if (!animation)
        return std::nullopt;
    Info out;
    out.frameCount = int(animation->totalFrame());
    out.frameRate = animation->frameRate();
    // rlottie gives seconds, so 2.5 becomes 2500 ms.
    out.duration = std::chrono::milliseconds(qRound64(animation->duration() * 1000.0));
    return out;
}

QImage LottieService::render(rlottie::Animation *animation, int frameNo, QSize logicalSize, qreal devicePixelRatio)
{
    const QSize pixels = pixelSize(logicalSize, devicePixelRatio);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The surface draws straight into the image's own memory, so the image must outlive it, and
    // the row length is given in bytes.
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), size_t(pixels.width()),
                             size_t(pixels.height()), size_t(image.bytesPerLine()));
    const int last = int(animation->totalFrame()) - 1;
    animation->renderSync(size_t(qBound(0, frameNo, last)), surface);
    // Makes the image paint at its logical size: 48 pixels at a ratio of 2 cover 24 units.
    image.setDevicePixelRatio(devicePixelRatio);
    ++_renderCount;
    return image;
}

QImage LottieService::frame(const QString &assetPath, int frameNo, QSize logicalSize, qreal devicePixelRatio)
{
    auto *animation = load(assetPath);
    if (!animation || logicalSize.isEmpty())
        return {};
    const int last = int(animation->totalFrame()) - 1;
    // The frame is clamped before the lookup, so in a 60-frame animation requests for 59 and 500
    // share one entry.
    const FrameKey key{assetPath, pixelSize(logicalSize, devicePixelRatio), qBound(0, frameNo, last)};
    if (key.frame == last) {
        if (const auto it = _finalFrames.constFind(key); it != _finalFrames.constEnd())
            return *it;
    }
    if (const QImage *cached = _frames.object(key))
        return *cached;
    QImage image = render(animation, key.frame, logicalSize, devicePixelRatio);
    // The last frame is kept whatever its size. Others are kept up to 65536 pixels, which at 4
    // bytes each is 256 KiB, so the budget holds at least 96 of them. The cache owns the copy and
    // may evict it at any insert, which is why the local image is returned.
    if (key.frame == last)
        _finalFrames.insert(key, image);
    else if (key.pixels.width() * key.pixels.height() <= kMaxCachedPixels)
        _frames.insert(key, new QImage(image), image.sizeInBytes());
    return image;
}

QImage LottieService::finalFrame(const QString &assetPath, QSize logicalSize, qreal devicePixelRatio)
{
    // The largest int lies past any end, so frame clamps it to the last one.
    return frame(assetPath, std::numeric_limits<int>::max(), logicalSize, devicePixelRatio);
}

QImage LottieService::renderUncached(const QString &assetPath, int frameNo, QSize logicalSize,
                                     qreal devicePixelRatio)
{
    auto *animation = load(assetPath);
    if (!animation || logicalSize.isEmpty())
        return {};
    return render(animation, frameNo, logicalSize, devicePixelRatio);
}
