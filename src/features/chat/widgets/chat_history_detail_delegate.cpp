/*
 * Measures and paints the entries of a chat history: the sender's name on top and, beneath it, a
 * box whose form depends on the item's drawing. sizeHint and paint both take the item from
 * ChatHistoryDetailModel and rely on contentSize, so the height reserved matches what is painted.
 * Pictures are asked for while painting, and one that isn't ready leaves a placeholder or a gap.
 * The paint methods share the spin angle, the source now playing and the _sawLoading flag.
 */
#include "features/chat/widgets/chat_history_detail_delegate.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/chat/models/chat_history_detail_model.h"
#include "shared/widgets/network_image_loader.h"

#include <QPainter>
#include <QPainterPath>

using namespace ChatHistoryDetailRules;
using list_row_painting::pixelFont;
using list_row_painting::withAlpha;

namespace {

constexpr int kBubblePadX = 12;
constexpr int kBubblePadY = 8;
constexpr qreal kRadius = 8;
constexpr int kCardPad = 12;
// Decoded at twice the box, for sharp pictures on a high-density screen.
constexpr int kDecodeScale = 2;

const QColor kGreyFill(158, 158, 158, 46);
const QColor kGreyIcon(0x9E, 0x9E, 0x9E);
const QColor kDarkFill(0x22, 0x22, 0x22);

// heightOf, contentRect and paintItem all take the name's height from here; measuring it
// differently in one of them would shift the content against its name.
int nameHeight(const QFont &font)
{
    return QFontMetrics(pixelFont(font, ChatHistoryDetailDelegate::kNamePx)).height();
}

QRect textBounds(const QString &text, const QFont &font, int maxWidth)
{
    const QFontMetrics fm(pixelFont(font, ChatHistoryDetailDelegate::kTextPx));
    // The huge height leaves the wrapped text unbounded downwards, so it is measured in full; the
    // width is kept at 1 or more for very narrow views.
    const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, maxWidth), 1 << 24), Qt::TextWordWrap, text);
    // A single word longer than the line can measure wider than the limit, so the width is capped.
    // Empty text still gets the height of one line.
    return {0, 0, std::min(r.width(), maxWidth), std::max(r.height(), fm.height())};
}

// The available width is the entry's without its margins. Text boxes hug their text, images, files
// and cards shrink to fit, while videos, voices and stickers keep their size however narrow the
// view is.
QSize contentSize(const Item &item, int available, const QFont &font)
{
    switch (item.drawing) {
    case Drawing::text: {
        const QRect text = textBounds(item.text, font, available - 2 * kBubblePadX);
        return {text.width() + 2 * kBubblePadX, text.height() + 2 * kBubblePadY};
    }
    case Drawing::image:
        return {std::min(kImageBox, available), kImageBox};
    case Drawing::video:
        return {kVideoWidth, kVideoHeight};
    case Drawing::voice:
        return {ChatHistoryDetailDelegate::kVoiceWidth, ChatHistoryDetailDelegate::kVoiceHeight};
    case Drawing::sticker:
        return {kStickerBox, kStickerBox};
    case Drawing::file:
        return {std::min(ChatHistoryDetailDelegate::kFileMaxWidth, available), ChatHistoryDetailDelegate::kFileHeight};
    case Drawing::userCard:
    case Drawing::groupCard:
        return {std::min(kCardWidth, available), ChatHistoryDetailDelegate::kCardHeight};
    }
    return {};
}

// Narrows the clip already set instead of replacing it, so painting stays within the outer clip
// too. The clip lasts until the painter is restored, so callers wrap this in save and restore.
void roundedClip(QPainter &p, const QRect &box)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(box), kRadius, kRadius);
    p.setClipPath(path, Qt::IntersectClip);
}

void paintIcon(QPainter &p, const QString &name, const QRect &box, int side, const QColor &color)
{
    AppIcon::paint(p, name, QRectF(QPointF(box.center()) - QPointF(side / 2.0, side / 2.0), QSizeF(side, side)), color);
}

} // namespace

ChatHistoryDetailDelegate::ChatHistoryDetailDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , _pictures(this, [this](const QString &) { emit pictureLoaded(); })
{
}

int ChatHistoryDetailDelegate::textWidth(int width) const
{
    return std::max(1, width - 2 * kMargin);
}

// The sum ends with kSpacing, which stays blank and separates entries. Picture boxes have sizes
// that don't depend on the picture, so one that arrives late calls for a repaint but no new
// layout.
int ChatHistoryDetailDelegate::heightOf(const Item &item, int width, const QFont &font) const
{
    return nameHeight(font) + kNameGap + contentSize(item, textWidth(width), font).height() + kSpacing;
}

QRect ChatHistoryDetailDelegate::contentRect(const Item &item, const QRect &entry, const QFont &font) const
{
    const QSize size = contentSize(item, textWidth(entry.width()), font);
    return {entry.left() + kMargin, entry.top() + nameHeight(font) + kNameGap, size.width(), size.height()};
}

// Writes out only when it returns ready. The loader's state is consulted after no image was found,
// so a source that is neither available nor on its way counts as failed, as does an empty one.
ChatHistoryDetailDelegate::Picture ChatHistoryDetailDelegate::picture(const QString &source, QSize decode,
                                                                      QImage &out) const
{
    if (source.isEmpty())
        return Picture::failed;
    if (std::optional<QImage> image = _pictures.network(source, decode)) {
        out = *image;
        return Picture::ready;
    }
    if (NetworkImageLoader::instance().isLoading(source, decode)) {
        // Set for any picture on its way, including covers, stickers and avatars, which show no
        // ring while loading.
        _sawLoading = true;
        return Picture::loading;
    }
    return Picture::failed;
}

void ChatHistoryDetailDelegate::paintItem(QPainter &p, const QRect &entry, const Item &item, const QFont &font,
                                          const QColor &textColor, const AppThemeExtension &ext) const
{
    // The helpers change font, pen and brush without putting them back; this save and the restore
    // at the end keep that from leaking into the next entry.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFont name = pixelFont(font, kNamePx);
    p.setFont(name);
    p.setPen(ext.subTextColor.isValid() ? ext.subTextColor : kGreyIcon);
    const QRect nameBox(entry.left() + kMargin, entry.top(), textWidth(entry.width()), nameHeight(font));
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(name).elidedText(item.sender, Qt::ElideRight, nameBox.width()));
    const QRect box = contentRect(item, entry, font);
    switch (item.drawing) {
    case Drawing::text:
        paintText(p, box, item, font, textColor);
        break;
    case Drawing::image:
        paintImage(p, box, item);
        break;
    case Drawing::video:
        paintVideo(p, box, item, font);
        break;
    case Drawing::voice:
        paintVoice(p, box, item, font, textColor);
        break;
    case Drawing::sticker:
        paintSticker(p, box, item);
        break;
    case Drawing::file:
        paintFile(p, box, item, font, textColor);
        break;
    case Drawing::userCard:
    case Drawing::groupCard:
        paintCard(p, box, item, font, textColor, ext);
        break;
    }
    p.restore();
}

void ChatHistoryDetailDelegate::paintText(QPainter &p, const QRect &box, const Item &item, const QFont &font,
                                          const QColor &textColor) const
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGreyFill);
    p.drawRoundedRect(QRectF(box), kRadius, kRadius);
    p.setFont(pixelFont(font, kTextPx));
    p.setPen(textColor);
    // The inset takes off the padding that contentSize added, leaving the measured text size. The
    // font must stay the one textBounds used, or lines would wrap differently and be cut off.
    p.drawText(box.adjusted(kBubblePadX, kBubblePadY, -kBubblePadX, -kBubblePadY), Qt::TextWordWrap, item.text);
}

void ChatHistoryDetailDelegate::paintImage(QPainter &p, const QRect &box, const Item &item) const
{
    p.save();
    roundedClip(p, box);
    QImage image;
    // The decode size follows the box, so an image narrowed by a small view is requested at a
    // different size than in a wide one.
    switch (picture(item.source, box.size() * kDecodeScale, image)) {
    case Picture::ready:
        list_row_painting::paintCover(p, box, image);
        break;
    case Picture::loading: {
        p.fillRect(box, kGreyFill);
        const QRectF ring(QPointF(box.center()) - QPointF(10, 10), QSizeF(20, 20));
        p.setPen(QPen(kGreyIcon, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. At angle
        // 0 the three-quarter ring starts at the top; at 90 it starts at three o'clock, so a
        // growing angle turns it clockwise.
        p.drawArc(ring, (90 - _spinAngle) * 16, 270 * 16);
        break;
    }
    case Picture::failed:
        p.fillRect(box, kGreyFill);
        paintIcon(p, QStringLiteral("broken_image"), box, 32, kGreyIcon);
        break;
    }
    p.restore();
}

void ChatHistoryDetailDelegate::paintVideo(QPainter &p, const QRect &box, const Item &item, const QFont &font) const
{
    p.save();
    roundedClip(p, box);
    p.fillRect(box, kDarkFill);
    QImage cover;
    // While the cover is loading or has failed, the dark fill stays and the play button is still
    // drawn over it.
    if (picture(item.cover, box.size() * kDecodeScale, cover) == Picture::ready)
        list_row_painting::paintCover(p, box, cover);
    const QRectF play(QPointF(box.center()) - QPointF(20, 20), QSizeF(40, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(play);
    AppIcon::paint(p, QStringLiteral("play_arrow"), play.adjusted(6, 6, -6, -6), Qt::white);
    const QFont small = pixelFont(font, 11);
    const QFontMetrics fm(small);
    const QString label = QStringLiteral("视频");
    // Icon 14 plus gap 3 plus text: a label 22 wide needs 39. The 17 used to place the text below
    // is the same icon and gap, so they change together.
    const int labelWidth = 14 + 3 + fm.horizontalAdvance(label);
    const QRect labelBox(box.right() - 6 - labelWidth, box.bottom() - 4 - fm.height(), labelWidth, fm.height());
    AppIcon::paint(p, QStringLiteral("videocam"), QRectF(labelBox.left(), labelBox.center().y() - 7, 14, 14), Qt::white);
    p.setFont(small);
    p.setPen(Qt::white);
    p.drawText(labelBox.adjusted(17, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
    p.restore();
}

void ChatHistoryDetailDelegate::paintVoice(QPainter &p, const QRect &box, const Item &item, const QFont &font,
                                           const QColor &textColor) const
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGreyFill);
    p.drawRoundedRect(QRectF(box), kRadius, kRadius);
    // Without the check for an empty source, a voice that has none would show as playing whenever
    // _playing is empty.
    const bool playing = !item.source.isEmpty() && item.source == _playing;
    AppIcon::paint(p, playing ? QStringLiteral("pause") : QStringLiteral("volume_up"),
                   QRectF(box.left() + 12, box.center().y() - 10, 20, 20), textColor);
    p.setFont(pixelFont(font, 14));
    p.setPen(textColor);
    // The icon ends 32 from the left edge, so 40 leaves a gap of 8.
    p.drawText(box.adjusted(40, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, durationText(item.seconds));
}

void ChatHistoryDetailDelegate::paintSticker(QPainter &p, const QRect &box, const Item &item) const
{
    QImage image;
    switch (picture(item.source, box.size() * kDecodeScale, image)) {
    case Picture::ready: {
        // Fits the whole sticker without cropping and also enlarges small ones: in a 100 by 100
        // box, a 200 by 50 picture becomes 100 by 25.
        const QSize fitted = image.size().scaled(box.size(), Qt::KeepAspectRatio);
        p.drawImage(QRect(box.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted), image);
        break;
    }
    case Picture::loading:
        break;
    case Picture::failed:
        paintIcon(p, QStringLiteral("sentiment_satisfied"), box, 40, kGreyIcon);
        break;
    }
}

void ChatHistoryDetailDelegate::paintFile(QPainter &p, const QRect &box, const Item &item, const QFont &font,
                                          const QColor &textColor) const
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGreyFill);
    p.drawRoundedRect(QRectF(box), kRadius, kRadius);
    AppIcon::paint(p, QStringLiteral("insert_drive_file"), QRectF(box.left() + 10, box.center().y() - 14, 28, 28),
                   kGreyIcon);
    const QFont f = pixelFont(font, 14);
    p.setFont(f);
    p.setPen(textColor);
    // 46 is the icon's offset of 10, its width of 28 and a gap of 8.
    const QRect text = box.adjusted(46, 0, -10, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(item.text, Qt::ElideRight, text.width()));
}

void ChatHistoryDetailDelegate::paintCard(QPainter &p, const QRect &box, const Item &item, const QFont &font,
                                          const QColor &textColor, const AppThemeExtension &ext) const
{
    const bool group = item.drawing == Drawing::groupCard;
    p.setPen(QPen(withAlpha(kGreyIcon, 0.35), 1));
    p.setBrush(ext.surfaceColor.isValid() ? ext.surfaceColor : QColor(Qt::white));
    // A pen 1 wide is centred on its path; moving the path in by half a pixel keeps the border
    // sharp and inside the box.
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    const QRect avatar(box.left() + kCardPad, box.top() + kCardPad, kCardAvatar, kCardAvatar);
    p.save();
    roundedClip(p, avatar);
    QImage picture;
    // The local image hides the method of the same name, hence the explicit this.
    if (this->picture(item.avatar, avatar.size() * kDecodeScale, picture) == Picture::ready) {
        list_row_painting::paintCover(p, avatar, picture);
    } else {
        p.fillRect(avatar, kGreyFill);
        paintIcon(p, group ? QStringLiteral("group") : QStringLiteral("person"), avatar, 26, kGreyIcon);
    }
    p.restore();
    const QFont name = pixelFont(font, 15, QFont::Bold);
    p.setFont(name);
    p.setPen(textColor);
    // QRect's right edge is its last pixel, so left plus 11 leaves a gap of 10, and the width
    // makes the name end kCardPad before the box's right edge.
    const QRect nameBox(avatar.right() + 11, avatar.top(), box.right() - kCardPad - avatar.right() - 10, avatar.height());
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(name).elidedText(item.text, Qt::ElideRight, nameBox.width()));
    const int dividerY = avatar.bottom() + 10;
    p.setPen(QPen(withAlpha(kGreyIcon, 0.35), 1));
    p.drawLine(box.left() + kCardPad, dividerY, box.right() - kCardPad, dividerY);
    p.setFont(pixelFont(font, 11));
    p.setPen(kGreyIcon);
    // The footer is centred in what is left under the divider and stops a pixel short of the box's
    // last row, where the border runs.
    p.drawText(QRect(box.left() + kCardPad, dividerY + 1, box.width() - 2 * kCardPad, box.bottom() - dividerY - 1),
               Qt::AlignLeft | Qt::AlignVCenter, item.footer);
}

void ChatHistoryDetailDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    // The view must use the model directly: behind a proxy the cast gives null, nothing is painted
    // and sizeHint returns an invalid size.
    const auto *model = qobject_cast<const ChatHistoryDetailModel *>(index.model());
    if (!model)
        return;
    paintItem(*painter, option.rect, model->itemAt(index.row()), option.font,
              option.palette.color(QPalette::WindowText), themeExt(option.widget));
}

QSize ChatHistoryDetailDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ChatHistoryDetailModel *>(index.model());
    if (!model)
        return {};
    // The height holds only for this width, since text wraps to it; after a width change the sizes
    // have to be asked for again.
    return {option.rect.width(), heightOf(model->itemAt(index.row()), option.rect.width(), option.font)};
}
