/*
 * Paints the pictures and videos of chat messages, with their upload progress, from web addresses,
 * local files and "data:" addresses. Loading is driven by painting: paintEvent() asks
 * BubblePicture::state(), which looks in the cache or starts a load, and the end of that load
 * requests a repaint that asks again. A picture whose message carries no size leaves its own in
 * the shared ResolvedMediaSizes, and sizeResolved then lets the row be measured anew. A local
 * video without a usable poster gets one still from a player that is released right after it.
 */
#include "features/chat/widgets/chat_media_views.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/image_cache.h"
#include "core/common/image_decoder.h"
#include "core/theme/app_icon.h"
#include "features/chat/models/chat_bubble_rules.h"
#include "features/chat/utils/media_address.h"
#include "shared/widgets/network_image_loader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kRadius = 10;

bool isWeb(const QString &url)
{
    return NetworkImageLoader::isNetworkUrl(url);
}

void paintCover(QPainter &p, const QRect &box, const QImage &image)
{
    // The picture covers the box and overflows on one axis: 400x200 in a 100x100 box is drawn
    // 200x100, about 50 px over on the left and right. Nothing is clipped here, so the caller must
    // have set a clip.
    const QSize s = image.size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRect(box.center() - QPoint(s.width() / 2, s.height() / 2), s), image);
}

void paintPlaceholder(QPainter &p, const QRect &box)
{
    p.fillRect(box, QColor(0, 0, 0, 222));
    AppIcon::paint(p, QStringLiteral("movie"), QRectF(QPointF(box.center()) - QPointF(20, 20), QSizeF(40, 40)),
                   QColor(255, 255, 255, 77));
}

// A circular mark: the fraction when one is known, else a quarter arc at the spinner's angle.
void paintProgress(QPainter &p, const QPointF &centre, double progress, int spinAngle, double stroke, QColor colour)
{
    const QRectF ring(centre - QPointF(12, 12), QSizeF(24, 24));
    p.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at 90 *
    // 16 puts the start at the top, and the negative span runs clockwise: 0.25 gives -1440, a
    // quarter turn.
    if (progress > 0)
        p.drawArc(ring, 90 * 16, -int(std::min(1.0, progress) * 360 * 16));
    else
        p.drawArc(ring, (90 - spinAngle) * 16, 90 * 16);
}

void paintUploadOverlay(QPainter &p, const QRect &box, double progress, int spinAngle, const QString &text)
{
    p.fillRect(box, QColor(0, 0, 0, 115));
    QFont f = p.font();
    f.setPointSize(10);
    const QFontMetrics fm(f);
    // A column of a 24 px ring, a 6 px gap and one line of text, centred in the box. The offsets
    // 12 (ring centre) and 30 (text top) below come from these numbers and must change with them.
    const int total = 24 + 6 + fm.height();
    const int top = box.center().y() - total / 2;
    paintProgress(p, QPointF(box.center().x(), top + 12), progress, spinAngle, 2.5, Qt::white);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(box.left(), top + 30, box.width(), fm.height()), Qt::AlignCenter, text);
}

QSize displaySizeOf(std::optional<double> w, std::optional<double> h)
{
    return ChatBubbleRules::mediaDisplaySize(w, h).toSize();
}

bool isPictureFile(const QString &path)
{
    // Judged by the ending alone, in either case: "A.JPG" passes, a picture without an extension
    // does not.
    const QString lower = path.toLower();
    for (const char *ext : {".jpg", ".jpeg", ".png", ".gif", ".webp"}) {
        if (lower.endsWith(QLatin1String(ext)))
            return true;
    }
    return false;
}

} // namespace

// ---- ResolvedMediaSizes

namespace {
// Both members hold the same addresses; the list exists only to know which entry to drop first.
struct SizeMemo {
    QHash<QString, QSizeF> sizes;
    QStringList order; // oldest first
};
SizeMemo &sizeMemo()
{
    // One memo for the whole process, created on first use. It has no lock, so its callers must
    // stay on one thread.
    static SizeMemo memo;
    return memo;
}
bool hasSize(const std::optional<double> &w, const std::optional<double> &h)
{
    // Zero or negative sides count as unknown, the same as absent ones.
    return w && h && *w > 0 && *h > 0;
}
} // namespace

std::optional<QSizeF> ResolvedMediaSizes::find(const QString &address)
{
    // A lookup does not renew an entry: eviction goes by the time of insertion, not of use.
    const auto it = sizeMemo().sizes.constFind(address);
    if (it == sizeMemo().sizes.constEnd())
        return std::nullopt;
    return *it;
}

void ResolvedMediaSizes::remember(const QString &address, QSizeF size)
{
    SizeMemo &memo = sizeMemo();
    // The first size stored for an address stays. Skipping known addresses also keeps them from
    // entering the order list twice, where evicting the older copy would remove a size that is
    // still listed.
    if (address.isEmpty() || size.isEmpty() || memo.sizes.contains(address))
        return;
    memo.sizes.insert(address, size);
    memo.order.append(address);
    while (memo.order.size() > kMaxEntries)
        memo.sizes.remove(memo.order.takeFirst());
}

// ---- BubblePicture

void BubblePicture::set(QString url, bool isLocal, QSize decodeSize)
{
    // Setting the same input again keeps the decoded picture, and a failure as well; only a
    // changed address, kind or decode size starts over.
    if (url == _url && isLocal == _isLocal && decodeSize == _decode)
        return;
    _url = std::move(url);
    _isLocal = isLocal;
    _decode = decodeSize;
    _image = QImage();
    _failed = false;
    _asked = false;
    // A decode still running for the previous input carries the old number, and its result is
    // dropped when it arrives.
    ++_generation;
}

namespace {

// The bytes a "data:" address carries, or nothing when it is malformed or over maxBytes;
// the size is judged on the text before anything is decoded.
std::optional<QByteArray> dataBytes(const QString &url, qsizetype maxBytes)
{
    if (!url.startsWith(QLatin1String("data:")))
        return std::nullopt;
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const QStringView header = QStringView(url).mid(5, comma - 5);
    const QStringView payload = QStringView(url).mid(comma + 1);
    const bool base64 = header.endsWith(QLatin1String(";base64"));
    const qsizetype padding = payload.endsWith(QLatin1String("==")) ? 2 : (payload.endsWith(u'=') ? 1 : 0);
    // Four base64 characters carry three bytes, less the padding: "SGVsbG8=" counts as 8 / 4 * 3 -
    // 1 = 5. Percent-encoded text is counted by its length before decoding, so escapes weigh three
    // characters for one byte.
    if ((base64 ? payload.size() / 4 * 3 - padding : payload.size()) > maxBytes)
        return std::nullopt;
    QByteArray bytes = base64 ? QByteArray::fromBase64(payload.toLatin1())
                              : QByteArray::fromPercentEncoding(payload.toUtf8());
    // The estimate can fall short, so the real size is checked too: 7 base64 characters without
    // padding count as 3 bytes but decode to 5.
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<QImage> BubblePicture::decodeDataUrl(const QString &url, QSize decodeSize, qsizetype maxBytes)
{
    // Decodes at once on the calling thread, unlike state(). Malformed, oversized and undecodable
    // data all give nullopt.
    const std::optional<QByteArray> bytes = dataBytes(url, maxBytes);
    if (!bytes)
        return std::nullopt;
    QImage image = NetworkImageLoader::decode(*bytes, decodeSize);
    if (image.isNull())
        return std::nullopt;
    return image;
}

QString BubblePicture::waitingKey() const
{
    // Empty unless a web picture is still outstanding, so the widgets can compare it with the key
    // of every finished load and repaint only for their own.
    if (_isLocal || _failed || !_image.isNull() || !isWeb(_url))
        return {};
    return NetworkImageLoader::cacheKey(_url, _decode);
}

BubblePicture::State BubblePicture::state(QWidget *owner)
{
    // Called on each paint, and moves the picture on by at most one step. Ready and failed are
    // final until set() changes the input; a local file is read here, on the calling thread, while
    // decoding and downloads report back later.
    if (!_image.isNull())
        return State::ready;
    if (_failed || _url.isEmpty())
        return State::failed;
    if (_isLocal || _url.startsWith(QLatin1String("data:"))) {
        // The prefix keeps these entries apart from web pictures in the shared cache.
        const QString key = NetworkImageLoader::cacheKey(QStringLiteral("local|") + _url, _decode);
        if (std::optional<QImage> hit = ImageCache::instance().find(key)) {
            _image = *hit;
            return State::ready;
        }
        // Paints that come while the decode runs end here instead of reading the file and decoding
        // it again.
        if (_asked)
            return State::loading;
        _asked = true;
        QByteArray bytes;
        if (_isLocal) {
            QFile file(_url);
            if (file.open(QIODevice::ReadOnly) && file.size() <= NetworkImageLoader::kMaxDownloadBytes)
                bytes = file.readAll();
        } else {
            bytes = dataBytes(_url, kMaxDataBytes).value_or(QByteArray());
        }
        // A missing, empty or oversized file and a malformed "data:" address all arrive here as no
        // bytes.
        if (bytes.isEmpty()) {
            _failed = true;
            return State::failed;
        }
        // Copied into the callback to be compared with the number current at that time; set() may
        // have run in between.
        const quint32 generation = _generation;
        ImageDecoder::decodeFor(bytes, _decode, owner, [this, owner, key, generation](const DecodedImage &decoded) {
            if (generation != _generation)
                return;
            if (decoded.ok()) {
                ImageCache::instance().insert(key, decoded.image);
                _image = decoded.image;
            } else {
                _failed = true;
            }
            owner->update();
        });
        return State::loading;
    }
    // An address that is neither local, "data:" nor web can never load, so it fails without a
    // request.
    if (!isWeb(_url)) {
        _failed = true;
        return State::failed;
    }
    NetworkImageLoader &loader = NetworkImageLoader::instance();
    // The order of these checks matters: a finished load is found in the cache first, then one
    // under way is waited for, and only when neither holds does _asked mean failure.
    if (std::optional<QImage> hit = loader.cached(_url, _decode)) {
        _image = *hit;
        return State::ready;
    }
    if (loader.isLoading(_url, _decode))
        return State::loading;
    if (_asked) {
        // Asked before and neither cached nor on its way: the load failed.
        _failed = true;
        return State::failed;
    }
    _asked = true;
    // The result is not taken here: the loader's finished signal makes the widget repaint, and the
    // next state() finds the picture in the cache.
    runDetached(loader.load(_url, _decode), QStringLiteral("bubble picture"));
    return State::loading;
}

QString UploadOverlay::text(double progress, bool video)
{
    // The percentage is cut, not rounded, and capped: 0.456 shows 45%, 1.2 shows 100%. At zero a
    // phrase stands in for the number.
    if (progress > 0)
        return QString::number(int(std::min(1.0, progress) * 100)) + u'%';
    return video ? QStringLiteral("正在上传...") : QStringLiteral("正在发送...");
}

// ---- AutoAspectRatioImage

AutoAspectRatioImage::AutoAspectRatioImage(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&NetworkImageLoader::instance(), &NetworkImageLoader::finished, this, [this](const QString &key) {
        // The loader is shared and announces every load to every widget, so other pictures' keys
        // are ignored.
        if (key == _picture.waitingKey())
            update();
    });
}

AutoAspectRatioImage::~AutoAspectRatioImage() = default;

void AutoAspectRatioImage::setInput(const Input &input)
{
    _input = input;
    const QSize size = displaySize();
    // Decoded at twice the display size, enough pixels for a screen with a ratio of 2: a 120x90
    // box asks for 240x180. A new width or height can thus change the decode size and load the
    // picture again.
    _picture.set(input.url, input.isLocal, size * 2);
    resize(size);
    _syncSpinner();
    update();
}

void AutoAspectRatioImage::setUploadProgress(double progress)
{
    // qFuzzyCompare is relative and useless against zero; adding 1 to both sides makes 0 a usable
    // value.
    if (qFuzzyCompare(progress + 1, _input.uploadProgress + 1))
        return;
    _input.uploadProgress = progress;
    _syncSpinner();
    update();
}

void AutoAspectRatioImage::_checkSize()
{
    // Runs on every ready paint. The entry stored below stops the next paint, and other widgets
    // with the same address, from signalling again.
    if (hasSize(_input.width, _input.height) || ResolvedMediaSizes::find(_input.url))
        return;
    ResolvedMediaSizes::remember(_input.url, QSizeF(_picture.image().size()));
    // The row is measured again outside this paint.
    QMetaObject::invokeMethod(this, &AutoAspectRatioImage::sizeResolved, Qt::QueuedConnection);
}

void AutoAspectRatioImage::_syncSpinner()
{
    // The timer lives only while an upload has no known fraction. Each 50 ms tick turns the arc 30
    // degrees, so a full turn takes 12 ticks, or 600 ms.
    const bool spinning = _input.isUploading && !(_input.uploadProgress > 0);
    if (!spinning) {
        _spin.reset();
        return;
    }
    if (!_spin)
        _spin = Clock::current().repeating(std::chrono::milliseconds(50), [this] {
            _spinAngle = (_spinAngle + 30) % 360;
            update();
        });
}

QSize AutoAspectRatioImage::displaySize() const
{
    return displaySizeOf(_input.width, _input.height);
}

QString AutoAspectRatioImage::overlayText() const
{
    return _input.isUploading ? UploadOverlay::text(_input.uploadProgress, false) : QString();
}

void AutoAspectRatioImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect box = rect();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), kRadius, kRadius);
    p.setClipPath(clip);
    // Asking for the state is also what starts the load, so a widget that is never painted fetches
    // nothing. While loading, nothing is drawn and the background shows through.
    switch (_picture.state(this)) {
    case BubblePicture::State::ready:
        paintCover(p, box, _picture.image());
        _checkSize();
        break;
    case BubblePicture::State::loading:
        break;
    case BubblePicture::State::failed:
        p.fillRect(box, QColor(158, 158, 158, 51));
        AppIcon::paint(p, _input.isLocal ? QStringLiteral("broken_image") : QStringLiteral("hide_image"),
                       QRectF(QPointF(box.center()) - QPointF(16, 16), QSizeF(32, 32)), QColor(0x9E, 0x9E, 0x9E));
        break;
    }
    if (_input.isUploading)
        paintUploadOverlay(p, box, _input.uploadProgress, _spinAngle, overlayText());
}

// ---- LocalVideoPreview

LocalVideoPreview::LocalVideoPreview(QWidget *parent)
    : QWidget(parent)
{
    resize(kBox);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&_player, &MpvPlayer::failed, this, &LocalVideoPreview::_fail);
    // Only says that the file is open; the waiting mark stays until frameReady brings the still.
    connect(&_player, &MpvPlayer::loaded, this, [this] {
        _initialized = true;
        update();
        emit stateChanged();
    });
    connect(&_player, &MpvPlayer::frameReady, this, &LocalVideoPreview::_onFrame);
}

LocalVideoPreview::~LocalVideoPreview() = default;

void LocalVideoPreview::setFilePath(const QString &filePath)
{
    if (filePath == _filePath)
        return;
    _player.release();
    _filePath = filePath;
    // Reset before _open(), which can fail at once and set _hasError itself.
    _initialized = false;
    _hasError = false;
    _still = QImage();
    _open();
    update();
}

void LocalVideoPreview::_fail(const QString &why)
{
    debugPrint(QStringLiteral("⚠️ video preview: %1").arg(why));
    _player.release();
    _hasError = true;
    update();
    emit stateChanged();
}

void LocalVideoPreview::_open()
{
    if (_filePath.isEmpty()) {
        _fail(QStringLiteral("no file"));
        return;
    }
    // A path, never an option or a protocol: "--" style names and "scheme://" stay a file.
    // One small still: the software renderer, so a list of them makes no GL context each.
    const auto failed = _player.open(QFileInfo(_filePath).absoluteFilePath(),
                                     {{"ao", "null"}, {"audio", "no"}, {"pause", "yes"}}, MpvPlayer::Renderer::software);
    // An error known at once comes back from open(); later ones arrive through the player's failed
    // signal. Both end in _fail().
    if (failed)
        _fail(*failed);
}

void LocalVideoPreview::_onFrame()
{
    const QSize video = _player.videoSize();
    // Rendered just large enough to cover the box on this screen.
    const qreal dpr = devicePixelRatioF();
    const QSize target = kBox * dpr;
    // For a 300x300 target, a 1920x1080 video gives 533x300. The next line limits each side
    // separately, so an extremely long strip is cut to 4096 on its long side instead of asking for
    // a huge image.
    QSize frame = video.isEmpty() ? target : video.scaled(target, Qt::KeepAspectRatioByExpanding);
    frame = frame.boundedTo(QSize(4096, 4096)).expandedTo(QSize(2, 2));
    QImage image(frame, QImage::Format_RGBX8888);
    image.fill(Qt::black);
    if (!_player.render(image)) {
        _fail(QStringLiteral("frame not rendered"));
        return;
    }
    _still = image;
    _initialized = true;
    // One still is all a bubble shows: the player goes now.
    _player.release();
    update();
    emit stateChanged();
}

void LocalVideoPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintInto(p, rect());
}

void LocalVideoPreview::paintInto(QPainter &p, const QRect &box) const
{
    // The caller may go on painting with the same painter, so the clip and pen set here must not
    // outlive the call.
    p.save();
    p.fillRect(box, QColor(0, 0, 0, 222));
    if (!_still.isNull()) {
        p.setClipRect(box);
        paintCover(p, box, _still);
    } else if (_hasError) {
        AppIcon::paint(p, QStringLiteral("movie"), QRectF(QPointF(box.center()) - QPointF(20, 20), QSizeF(40, 40)),
                       QColor(255, 255, 255, 77));
    } else {
        // Progress 0 and angle 0 give a quarter arc that stands still; no timer turns it.
        paintProgress(p, QPointF(box.center()), 0, 0, 2, QColor(255, 255, 255, 138));
    }
    p.restore();
}

// ---- AutoAspectRatioVideo

AutoAspectRatioVideo::AutoAspectRatioVideo(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&NetworkImageLoader::instance(), &NetworkImageLoader::finished, this, [this](const QString &key) {
        if (key == _poster.waitingKey())
            update();
    });
}

AutoAspectRatioVideo::~AutoAspectRatioVideo() = default;

void AutoAspectRatioVideo::setInput(const Input &input)
{
    _input = input;
    const QSize size = displaySize();
    resize(size);
    const QString &poster = input.posterUrl;
    const bool posterIsLocal = !poster.isEmpty() && !MediaAddress::isWebAddress(poster);
    // The first match wins: a web poster, then a local message's poster that is an existing
    // picture file, then the placeholder unless the video itself is an existing local file, and
    // last a still of that video. A local message whose poster is "clip.mp4" fails the picture
    // test and gets the still if its video exists.
    if (!poster.isEmpty() && !posterIsLocal) {
        _base = Base::poster;
        _poster.set(poster, false, size * 2);
    } else if (input.isLocal && posterIsLocal && isPictureFile(poster) && MediaAddress::fileExists(poster)) {
        _base = Base::localPoster;
        _poster.set(poster, true, size * 2);
    } else if (!input.isLocal || MediaAddress::isWebAddress(input.videoUrl) || !MediaAddress::fileExists(input.videoUrl)) {
        _base = Base::placeholder;
        // An empty address drops the old poster and empties waitingKey(), so a late load no longer
        // repaints this widget.
        _poster.set({}, false, {});
    } else {
        _base = Base::localPreview;
        _poster.set({}, false, {});
    }
    // paintEvent() uses _preview unchecked for this base, so the two must change together. For any
    // other base the preview is deleted, and its player with it.
    if (_base == Base::localPreview) {
        if (!_preview) {
            // Painted here, under the play mark; the widget itself stays hidden.
            _preview = new LocalVideoPreview(this);
            _preview->hide();
            // The hidden child never paints itself, so its changes must repaint this widget.
            connect(_preview, &LocalVideoPreview::stateChanged, this, qOverload<>(&QWidget::update));
        }
        _preview->setFilePath(input.videoUrl);
    } else if (_preview) {
        delete _preview;
        _preview = nullptr;
    }
    update();
}

void AutoAspectRatioVideo::_checkSize()
{
    // Keyed by the poster's address, not the video's. Only poster paints get here; a placeholder
    // or a preview still never reports a size.
    if (hasSize(_input.width, _input.height) || ResolvedMediaSizes::find(_input.posterUrl))
        return;
    ResolvedMediaSizes::remember(_input.posterUrl, QSizeF(_poster.image().size()));
    QMetaObject::invokeMethod(this, &AutoAspectRatioVideo::sizeResolved, Qt::QueuedConnection);
}

void AutoAspectRatioVideo::setUploadProgress(double progress)
{
    if (qFuzzyCompare(progress + 1, _input.uploadProgress + 1))
        return;
    _input.uploadProgress = progress;
    update();
}

QSize AutoAspectRatioVideo::displaySize() const
{
    return displaySizeOf(_input.width, _input.height);
}

QString AutoAspectRatioVideo::overlayText() const
{
    return _input.isUploading ? UploadOverlay::text(_input.uploadProgress, true) : QString();
}

void AutoAspectRatioVideo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect box = rect();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), kRadius, kRadius);
    p.setClipPath(clip);
    switch (_base) {
    case Base::poster:
    case Base::localPoster: {
        const BubblePicture::State s = _poster.state(this);
        if (s == BubblePicture::State::ready) {
            paintCover(p, box, _poster.image());
            _checkSize();
        }
        else if (s == BubblePicture::State::failed)
            paintPlaceholder(p, box);
        break;
    }
    case Base::placeholder:
        paintPlaceholder(p, box);
        break;
    case Base::localPreview:
        p.fillRect(box, Qt::black);
        // The still keeps its own fixed box, centred on black, whatever the size of this widget.
        _preview->paintInto(p, QRect(box.center() - QPoint(LocalVideoPreview::kBox.width() / 2,
                                                           LocalVideoPreview::kBox.height() / 2),
                                     LocalVideoPreview::kBox));
        break;
    }
    if (_input.isUploading) {
        // No spinner timer here: the angle stays 0 and the arc stands still until a fraction is
        // known. Returning early leaves the play mark out during an upload.
        paintUploadOverlay(p, box, _input.uploadProgress, 0, overlayText());
        return;
    }
    // Taken from a QRectF because QRect::center() rounds down: for a 100 px wide box at 0 it gives
    // 49 instead of 50.
    const QPointF c = QRectF(box).center();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(c, 22, 22);
    AppIcon::paint(p, QStringLiteral("play_arrow"), QRectF(c - QPointF(14, 14), QSizeF(28, 28)), Qt::white);
}
