#include "features/chat/widgets/chat_pending_image_strip.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kGap = 8;
constexpr int kPadding = 12;
} // namespace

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
                p.fillPath(box, QColor(0x8A8E9E).lighter(isDarkMode(this) ? 60 : 150));
                const int g = 28;
                AppIcon::paint(p, QStringLiteral("broken_image"),
                               QRectF(r.center().x() - g / 2.0, r.center().y() - g / 2.0, g, g), QColor(0x8A8E9E));
                continue;
            }
            p.drawImage(r, _strip->_decoded.value(_strip->_paths.at(i)));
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

QImage ChatPendingImageStrip::picture(const QString &path)
{
    auto it = _decoded.find(path);
    if (it != _decoded.end())
        return *it;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Decode no larger than the strip shows it (twice, for sharp edges on dense screens).
    const QSize full = reader.size();
    if (full.isValid()) {
        const QSize bound = full.scaled(QSize(kMaxWidth, kMaxHeight) * 2, Qt::KeepAspectRatio);
        if (bound.width() < full.width())
            reader.setScaledSize(bound);
    }
    const QImage image = reader.read();
    _decoded.insert(path, image);
    return image;
}

void ChatPendingImageStrip::setImages(const QStringList &paths)
{
    _paths = paths;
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
        const QImage image = picture(path);
        QRect r;
        if (image.isNull()) {
            r = QRect(x, (areaH - kBroken) / 2, kBroken, kBroken);
            _broken.append(true);
        } else {
            // Contained: as large as fits 200 x 110, never enlarged.
            QSize s = image.size();
            const QSize shown = s.width() > kMaxWidth || s.height() > kMaxHeight
                                    ? s.scaled(kMaxWidth, kMaxHeight, Qt::KeepAspectRatio)
                                    : s;
            r = QRect(x, (areaH - shown.height()) / 2, shown.width(), shown.height());
            _broken.append(false);
        }
        _rects.append(r);
        x = r.right() + 1 + kGap;
    }
    _content->resize(std::max(x - kGap + kPadding, 1), areaH);
    _content->update();
    setVisible(!_paths.isEmpty());
}

QRect ChatPendingImageStrip::pictureRect(int index) const
{
    return _rects.value(index);
}

bool ChatPendingImageStrip::isBroken(int index) const
{
    return _broken.value(index, true);
}
