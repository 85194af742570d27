/*
 * Lays out local pictures in a horizontally scrolling row and draws them as they finish decoding.
 * setImages() takes sizes from the file headers, gives each path a rectangle and calls decode()
 * for the readable ones. decode() then stores the image and repaints, or marks the path
 * undecodable and has the row laid out again. Paths, rectangles and broken flags are lists sharing
 * one index, which Content reads when painting, while decoded images are keyed by path.
 */
#include "features/chat/widgets/chat_pending_image_strip.h"

#include "core/common/async.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "shared/widgets/network_image_loader.h"

#include <QCoroTask>
#include <QImageReader>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kGap = 8;
constexpr int kPadding = 12;
} // namespace

// The scrolled widget, which keeps no picture data of its own and reads the strip's lists at paint
// time. It indexes them unchecked, so setImages() must leave them equally long.
class ChatPendingImageStrip::Content final : public QWidget {
public:
    explicit Content(ChatPendingImageStrip *strip)
        : QWidget(strip)
        , _strip(strip)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < _strip->_paths.size(); ++i) {
            const QRect r = _strip->_rects.at(i);
            if (_strip->_broken.at(i)) {
                QPainterPath box;
                box.addRoundedRect(QRectF(r), 6, 6);
                // A lighter() factor below 100 darkens, so 60 gives a darker box in dark mode and
                // 150 a paler one in light mode.
                p.fillPath(box, QColor(0x8A8E9E).lighter(isDarkMode(this) ? 60 : 150));
                const int g = 28;
                AppIcon::paint(p, QStringLiteral("broken_image"),
                               QRectF(r.center().x() - g / 2.0, r.center().y() - g / 2.0, g, g), QColor(0x8A8E9E));
                continue;
            }
            // A picture still being decoded has its space reserved but stays blank until decode()
            // triggers a repaint.
            if (const auto it = _strip->_decoded.constFind(_strip->_paths.at(i)); it != _strip->_decoded.cend())
                p.drawImage(r, *it);
        }
    }

private:
    ChatPendingImageStrip *_strip;
};

ChatPendingImageStrip::ChatPendingImageStrip(QWidget *parent)
    : QScrollArea(parent)
    , _content(new Content(this))
{
    setObjectName(QStringLiteral("chatPendingImages"));
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(kHeight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setWidget(_content);
    // setWidget() turns the filling on; the strip shows the composer's own background.
    _content->setAutoFillBackground(false);
    setVisible(false);
}

QSize ChatPendingImageStrip::headerSize(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // size() reports the stored size, before rotation. The flag is also part of the 270-degree
    // value, so both quarter turns swap the sides: 4000 x 3000 becomes 3000 x 4000.
    if (size.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

void ChatPendingImageStrip::decode(const QString &path, QSize decodeSize)
{
    // setImages() comes through here on each layout, so finished and running paths are skipped; a
    // path listed twice is loaded once.
    if (_decoded.contains(path) || _decoding.contains(path))
        return;
    _decoding.insert(path);
    QPointer<ChatPendingImageStrip> self(this);
    // The coroutine takes its values as parameters because lambda captures would die with the
    // lambda object at the first suspension. The QPointer turns null if the strip is deleted
    // during the load.
    runDetached(
        [](QPointer<ChatPendingImageStrip> self, QString path, QCoro::Task<std::optional<QImage>> load) -> QCoro::Task<> {
            const std::optional<QImage> image = co_await std::move(load);
            if (!self)
                co_return;
            // Cleared before the check below, so a path removed during its load can be decoded
            // again if it is added later.
            self->_decoding.remove(path);
            if (!self->_paths.contains(path))
                co_return;
            if (image) {
                self->_decoded.insert(path, *image);
                self->_content->update();
            } else {
                // Laid out again as the broken-picture square.
                self->_undecodable.insert(path);
                // The path has to be in _undecodable first; otherwise this layout would read the
                // valid header again and start another decode.
                self->setImages(self->_paths);
            }
        }(self, path, NetworkImageLoader::instance().loadFile(path, decodeSize)),
        QStringLiteral("ChatPendingImageStrip.decode"));
}

void ChatPendingImageStrip::setImages(const QStringList &paths)
{
    _paths = paths;
    // Images of paths no longer listed are dropped here, while those still listed survive and are
    // not decoded again.
    QHash<QString, QImage> kept;
    for (const QString &p : paths) {
        if (_decoded.contains(p))
            kept.insert(p, _decoded.value(p));
    }
    _decoded = std::move(kept);
    _rects.clear();
    _broken.clear();
    int x = kPadding;
    const int areaH = kMaxHeight;
    for (const QString &path : std::as_const(_paths)) {
        // Only the header is read here: the strip is laid out at once, the pictures follow.
        const QSize full = _undecodable.contains(path) ? QSize() : headerSize(path);
        QRect r;
        if (!full.isValid() || full.isEmpty()) {
            r = QRect(x, (areaH - kBroken) / 2, kBroken, kBroken);
            _broken.append(true);
        } else {
            // Decoded no larger than the strip shows it (twice, for sharp edges on dense screens).
            const QSize bound = full.scaled(QSize(kMaxWidth, kMaxHeight) * 2, Qt::KeepAspectRatio);
            // A 4000 x 3000 picture is bounded by 400 x 220 and decoded at 293 x 220, then shown
            // at 146 x 110. One of 100 x 50 would have to grow to fill the bound, so it keeps its
            // full size.
            const QSize decoded = bound.width() < full.width() ? bound : full;
            decode(path, decoded);
            // Contained: as large as fits 200 x 110, never enlarged.
            const QSize shown = decoded.width() > kMaxWidth || decoded.height() > kMaxHeight
                                    ? decoded.scaled(kMaxWidth, kMaxHeight, Qt::KeepAspectRatio)
                                    : decoded;
            r = QRect(x, (areaH - shown.height()) / 2, shown.width(), shown.height());
            _broken.append(false);
        }
        _rects.append(r);
        // QRect::right() is the last pixel inside, hence the + 1: a broken square at 12 ends at
        // 101 and the next picture starts at 110.
        x = r.right() + 1 + kGap;
    }
    // Takes back the gap after the last picture and adds the right padding. The scroll area does
    // not resize its widget, so the width must be set here.
    _content->resize(std::max(x - kGap + kPadding, 1), areaH);
    _content->update();
    setVisible(!_paths.isEmpty());
}

bool ChatPendingImageStrip::isShown(int index) const
{
    // An index out of range counts as broken, so it is not shown either.
    return !isBroken(index) && _decoded.contains(_paths.value(index));
}

QRect ChatPendingImageStrip::pictureRect(int index) const
{
    return _rects.value(index);
}

bool ChatPendingImageStrip::isBroken(int index) const
{
    return _broken.value(index, true);
}
