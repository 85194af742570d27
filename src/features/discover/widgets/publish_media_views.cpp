/*
 * Paints and handles the three widgets a new post's media needs: a grid of chosen pictures, a
 * looping video preview and a progress cover. The grid keeps its paths as the source of truth and
 * derives everything else from them: cell rectangles, its own height and the thumbnails still to
 * decode. The preview owns one player, whose signals feed a frame buffer and a fading play mark.
 * The cover switches between a turning spinner and a drawn ring by the progress value. Hit tests
 * use the same rectangles as the painting, and taps to add or remove leave as signals, so the
 * owner changes the data.
 */
#include "features/discover/widgets/publish_media_views.h"

#include "core/common/image_decoder.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/chat/models/video_player_rules.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/video_view.h"

#include <QFutureWatcher>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace {

constexpr int kImageRadius = 8;
constexpr int kVideoRadius = 12;

// The picture is scaled until it covers the box, and the rounded clip cuts off what hangs over.
// Save and restore keep that clip from cutting whatever is painted next with the same painter.
void paintCropped(QPainter &p, const QRectF &box, const QImage &image, qreal radius)
{
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintPicture(p, box, image, Qt::KeepAspectRatioByExpanding);
    p.restore();
}

// A half-transparent black disc keeps the white glyph readable on light pictures. The glyph is
// centred in the box, so a 12 glyph in a 20 box has 4 free on each side.
void paintCloseMark(QPainter &p, const QRectF &box, int glyph)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 0x8A));
    p.drawEllipse(box);
    const QRectF icon(box.center() - QPointF(glyph / 2.0, glyph / 2.0), QSizeF(glyph, glyph));
    AppIcon::paint(p, QStringLiteral("close"), icon, Qt::white);
    p.restore();
}

} // namespace

PublishImageGrid::PublishImageGrid(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("publishImageGrid"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    _fitHeight();
}

// Runs whenever the cell count or the width changes. Setting the fixed height causes another
// resize, which comes back here through resizeEvent; the comparison ends that loop, since the
// wanted height depends on the width alone.
void PublishImageGrid::_fitHeight()
{
    // The rows follow the width; a fixed height keeps the layouts above out of height-for-width.
    const int wanted = heightForWidth(width());
    if (height() != wanted || minimumHeight() != wanted)
        setFixedHeight(wanted);
}

// Takes the whole new list, not a change to it. Thumbnails are keyed by path, so reordering
// pictures decodes nothing again, and a path listed twice shares one thumbnail.
void PublishImageGrid::setImages(const QStringList &paths)
{
    if (paths == _paths)
        return;
    _paths = paths;
    // Thumbnails of removed pictures go; the others are kept for the next layout.
    for (auto it = _thumbnails.begin(); it != _thumbnails.end();)
        it = _paths.contains(it.key()) ? std::next(it) : _thumbnails.erase(it);
    // The height goes first, as a new picture or the add tile may open another row.
    _fitHeight();
    _decodeMissing();
    update();
}

bool PublishImageGrid::showsAddTile() const
{
    return _paths.size() < 9;
}

int PublishImageGrid::_cells() const
{
    return int(_paths.size()) + (showsAddTile() ? 1 : 0);
}

// The gaps come off before the division, and the remainder stays unused at the right: 360 wide
// gives (360 - 16) / 3 = 114. The floor of 1 keeps the cells valid on a very narrow widget.
int PublishImageGrid::_side(int width) const
{
    return std::max(1, (width - (kColumns - 1) * kSpacing) / kColumns);
}

int PublishImageGrid::cellSide() const
{
    return _side(width());
}

int PublishImageGrid::heightForWidth(int width) const
{
    // Rounds up to whole rows: four pictures and the add tile are 5 cells, (5 + 2) / 3 = 2 rows,
    // so at width 360 the height is 2 * 114 + 8 = 236.
    const int rows = (_cells() + kColumns - 1) / kColumns;
    return rows * _side(width) + std::max(0, rows - 1) * kSpacing;
}

QSize PublishImageGrid::sizeHint() const
{
    return {360, heightForWidth(360)};
}

// Cells fill row by row from the left: with a side of 114, index 4 is column 1 of row 1, at (122,
// 122). The index isn't checked against the number of pictures; addTileRect relies on that to ask
// for the cell just after the last one.
QRect PublishImageGrid::cellRect(int index) const
{
    const int side = cellSide();
    return {(index % kColumns) * (side + kSpacing), (index / kColumns) * (side + kSpacing), side, side};
}

QRect PublishImageGrid::removeRect(int index) const
{
    const QRect cell = cellRect(index);
    // On the corner, yet inside the widget so the whole mark takes clicks.
    return {cell.right() + 1 - kRemoveSize - 2, cell.top() + 2, kRemoveSize, kRemoveSize};
}

QRect PublishImageGrid::addTileRect() const
{
    // The empty rectangle contains no point, so the click test needs no check of its own for a
    // full grid.
    return showsAddTile() ? cellRect(int(_paths.size())) : QRect();
}

void PublishImageGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _fitHeight();
    _decodeMissing();
}

// Starts a decode for each path that has no thumbnail wide enough and none under way at this size
// or larger. Called after a new list and after each resize, so a grid that grows gets sharper
// pictures while the old ones stay on show.
void PublishImageGrid::_decodeMissing()
{
    // In device pixels: a cell of 114 on a screen with ratio 2 asks for 228.
    const int side = int(cellSide() * devicePixelRatioF());
    // A side this small means the widget has hardly any width yet; the resize that gives it one
    // calls again.
    if (side < 8)
        return;
    for (const QString &path : std::as_const(_paths)) {
        // A path with no entry in _decodingAt reads as 0, which is below any side that gets this
        // far.
        if ((_thumbnails.contains(path) && _thumbnails.value(path).width() >= side) || _decodingAt.value(path) >= side)
            continue;
        _decodingAt.insert(path, side);
        auto *watcher = new QFutureWatcher<DecodedImage>(this);
        // Connected before setFuture so that a decode that ends at once is still noticed. With the
        // grid as parent and context, nothing runs here after the grid is gone.
        connect(watcher, &QFutureWatcher<DecodedImage>::finished, this, [this, watcher, path, side] {
            watcher->deleteLater();
            // A larger decode may have been started for the path meanwhile; its entry has another
            // side and must stay.
            if (_decodingAt.value(path) == side)
                _decodingAt.remove(path);
            const DecodedImage decoded = watcher->result();
            // The picture may have been removed while it was decoding. After a failure the cell
            // stays a plain tile, and as the entry is gone, the next resize or new list tries
            // again.
            if (!decoded.ok() || !_paths.contains(path))
                return;
            _thumbnails.insert(path, decoded.image);
            update();
        });
        watcher->setFuture(ImageDecoder::decodeFileAsync(path, QSize(side, side)));
    }
}

void PublishImageGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkMode(this);
    for (int i = 0; i < _paths.size(); ++i) {
        const QRectF cell = cellRect(i);
        const QImage thumbnail = _thumbnails.value(_paths.at(i));
        if (thumbnail.isNull()) {
            p.setPen(Qt::NoPen);
            p.setBrush(dark ? QColor(0x2E, 0x30, 0x47) : QColor(0xEE, 0xF1, 0xF7));
            p.drawRoundedRect(cell, kImageRadius, kImageRadius);
        } else {
            paintCropped(p, cell, thumbnail, kImageRadius);
        }
        // Painted after the picture and outside its clip, so the mark lies on top.
        paintCloseMark(p, removeRect(i), 12);
    }
    if (showsAddTile()) {
        const QImage tile(dark ? QStringLiteral(":/assets/images/zorvin/upload.png")
                               : QStringLiteral(":/assets/images/zorvin/upload_Light.png"));
        paintCropped(p, addTileRect(), tile, kImageRadius);
    }
}

void PublishImageGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The remove marks are the only part of a picture's cell that reacts; a click elsewhere on it
    // does nothing.
    for (int i = 0; i < _paths.size(); ++i) {
        if (removeRect(i).contains(at)) {
            emit removeRequested(i);
            return;
        }
    }
    if (addTileRect().contains(at))
        emit addRequested();
}

PublishVideoPreview::PublishVideoPreview(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("publishVideoPreview"));
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    _spinner = new Spinner(28, this);
    // Placed by hand, as there is no layout; once is enough because the square has a fixed size.
    _spinner->move((kSide - _spinner->sizeHint().width()) / 2, (kSide - _spinner->sizeHint().height()) / 2);
    _playFade.setDuration(kFadeMs);
    connect(&_playFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _playOpacity = v.toDouble();
        update();
    });
}

PublishVideoPreview::~PublishVideoPreview() = default;

// The new player stays local until it has opened, so on failure the current player, its frame and
// its connections are left as they were and the reason is returned.
std::optional<QString> PublishVideoPreview::open(const QString &path)
{
    auto player = std::make_unique<MpvPlayer>();
    const QList<MpvPlayer::Option> loop{{QByteArrayLiteral("loop-file"), QByteArrayLiteral("inf")}};
    if (auto failed = player->open(path, loop))
        return failed;
    // This destroys the previous player, and its connections go with it. The frame and the count
    // are cleared next, so the old video's last picture isn't shown for the new one.
    _player = std::move(player);
    _frame = QImage();
    _frames = 0;
    MpvPlayer *p = _player.get();
    connect(p, &MpvPlayer::frameReady, this, &PublishVideoPreview::_onFrame);
    connect(p, &MpvPlayer::durationChanged, this, [this] { update(); });
    connect(p, &MpvPlayer::videoSizeChanged, this, [this] { update(); });
    connect(p, &MpvPlayer::pausedChanged, this, &PublishVideoPreview::_playingChanged);
    connect(p, &MpvPlayer::loaded, this, &PublishVideoPreview::_playingChanged);
    connect(p, &MpvPlayer::failed, this, &PublishVideoPreview::failed);
    _spinner->hide();
    _playOpacity = 1.0;
    update();
    return std::nullopt;
}

// Goes back to the grey square with the spinner. Calling it without a player does no harm.
void PublishVideoPreview::release()
{
    if (_player)
        _player->release();
    _player.reset();
    _frame = QImage();
    _frames = 0;
    _spinner->show();
    update();
}

bool PublishVideoPreview::isPlaying() const
{
    return _player && _player->isLoaded() && !_player->isPaused();
}

QString PublishVideoPreview::durationText() const
{
    return VideoPlayerRules::formatDuration(_player ? _player->durationMs() : 0);
}

QRect PublishVideoPreview::removeRect() const
{
    return {kSide - 8 - 24, 8, 24, 24};
}

void PublishVideoPreview::togglePlay()
{
    if (!_player || !_player->isOpen())
        return;
    // Pausing exactly when it plays makes this a toggle: playing gives true and pauses, paused
    // gives false and resumes.
    _player->setPaused(isPlaying());
}

// Fades the play mark in when playback stops and out when it runs. A change in mid-fade starts
// from the opacity reached so far, so a quick second tap at 0.4 goes back up from 0.4 without a
// jump.
void PublishVideoPreview::_playingChanged()
{
    const double target = isPlaying() ? 0.0 : 1.0;
    // The + 1 on both sides is there because qFuzzyCompare doesn't work when one value is 0.
    if (qFuzzyCompare(_playOpacity + 1, target + 1) && _playFade.state() != QAbstractAnimation::Running)
        return;
    _playFade.stop();
    _playFade.setStartValue(_playOpacity);
    _playFade.setEndValue(target);
    _playFade.start();
}

// Renders the player's current picture into _frame and asks for a repaint. The count rises only
// after a successful render, and paintEvent draws no frame while it is 0, so a buffer not yet
// filled isn't shown.
void PublishVideoPreview::_onFrame()
{
    if (!_player)
        return;
    // Laid out at the video's own shape, covering the square; the square itself until it is known.
    const QSize video = _player->videoSize();
    const QSizeF area = QSizeF(kSide, kSide) * devicePixelRatioF();
    QSize frame = area.toSize();
    // A 1920 x 1080 video at ratio 1 becomes 320 x 180: the short side fills the square and
    // paintEvent crops the long one. The bound of 2048 keeps a very long, thin video from asking
    // for a huge buffer.
    if (video.width() > 0 && video.height() > 0)
        frame = QSizeF(video).scaled(area, Qt::KeepAspectRatioByExpanding).toSize().boundedTo(QSize(2048, 2048));
    frame = frame.expandedTo(QSize(2, 2));
    // The buffer is reused from frame to frame and made anew only when the size changes.
    if (_frame.size() != frame)
        _frame = QImage(frame, QImage::Format_RGBX8888);
    if (!_player->render(_frame))
        return;
    ++_frames;
    update();
}

void PublishVideoPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QPainterPath clip;
    clip.addRoundedRect(box, kVideoRadius, kVideoRadius);
    p.setClipPath(clip);
    if (!_player) {
        p.fillRect(box, QColor(0x9E, 0x9E, 0x9E));
        return;
    }
    p.fillRect(box, Qt::black);
    if (_frames > 0) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Only the part of the frame that covers the square is drawn, so the sides are cropped and
        // not squeezed.
        p.drawImage(box, _frame, VideoView::coverSource(_frame.size(), box.size()));
    }
    if (_playOpacity > 0.01) {
        p.save();
        p.setOpacity(_playOpacity);
        const QRectF disc(box.center() - QPointF(28, 28), QSizeF(56, 56));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 0x73));
        p.drawEllipse(disc);
        AppIcon::paint(p, QStringLiteral("play_arrow"), QRectF(disc.center() - QPointF(18, 18), QSizeF(36, 36)), Qt::white);
        p.restore();
    }
    paintCloseMark(p, removeRect(), 16);
    // The length, 8 from the bottom-right corner, on a dark chip.
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    const QString length = durationText();
    const int textWidth = QFontMetrics(font).horizontalAdvance(length);
    // The 30 beside the text are 24 before it, for the icon, and 6 after. A text 32 wide gives a
    // chip of 62 x 22 at (110, 150).
    const QRectF chip(kSide - 8 - (textWidth + 30), kSide - 8 - 22, textWidth + 30, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 0x8A));
    p.drawRoundedRect(chip, 11, 11);
    AppIcon::paint(p, QStringLiteral("videocam"), QRectF(chip.left() + 7, chip.top() + 4, 14, 14), Qt::white);
    p.setPen(Qt::white);
    p.drawText(chip.adjusted(24, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, length);
}

void PublishVideoPreview::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The mark lies inside the square, so it is tested first; the return keeps a tap on it from
    // also toggling playback.
    if (removeRect().contains(event->position().toPoint())) {
        emit removeRequested();
        return;
    }
    togglePlay();
}

PublishProgressLayer::PublishProgressLayer(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("publishProgress"));
    _spinner = new Spinner(kRing, this);
    // Starts hidden, and setProgress doesn't show it; whoever owns the layer does.
    hide();
}

QRect PublishProgressLayer::cardRect() const
{
    const QSize card(200, 130);
    return {QPoint((width() - card.width()) / 2, (height() - card.height()) / 2), card};
}

void PublishProgressLayer::setProgress(double progress, const QString &text)
{
    _progress = progress;
    _text = text;
    // Spinner and drawn ring share one place, so only one may show: at 0 or below the spinner,
    // above it the ring from paintEvent.
    _spinner->setVisible(progress <= 0);
    update();
}

void PublishProgressLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect card = cardRect();
    _spinner->setGeometry(card.center().x() - kRing / 2, card.top() + 20, kRing, kRing);
}

void PublishProgressLayer::mousePressEvent(QMouseEvent *event)
{
    // The page under it takes nothing while a post goes out.
    event->accept();
}

void PublishProgressLayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 0x66));
    const QRect card = cardRect();
    const AppTheme &theme = isDarkMode(this) ? AppThemes::darkTheme() : AppThemes::lightTheme();
    p.setPen(Qt::NoPen);
    p.setBrush(theme.cardColor);
    p.drawRoundedRect(card, 12, 12);
    if (_progress > 0) {
        // Inset by 2 on each side because half of the pen's width of 4 falls outside the ellipse;
        // the stroke then fills the spinner's 48 square exactly.
        const QRectF ring(card.center().x() - kRing / 2.0 + 2, card.top() + 22, kRing - 4, kRing - 4);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme.dividerColor, 4));
        p.drawEllipse(ring);
        p.setPen(QPen(theme.primaryColor, 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
        // starts at twelve, and the minus turns it clockwise: 0.25 gives -1440, a quarter turn.
        // The clamp keeps values above 1 at a full circle.
        p.drawArc(ring, 90 * 16, -int(std::clamp(_progress, 0.0, 1.0) * 360 * 16));
    }
    QFont font = p.font();
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(theme.largeBodyColor);
    p.drawText(QRect(card.left() + 8, card.top() + 22 + kRing + 12, card.width() - 16, 24), Qt::AlignCenter, _text);
}
