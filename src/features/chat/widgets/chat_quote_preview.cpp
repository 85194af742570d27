/*
 * Shows the quoted message above a reply as one painted row: a label with the sender, then a
 * thumbnail or the text, then a close mark. setQuote() is the entry point for data; it starts a
 * thumbnail load when the media address changes, sets visibility and repaints. Loads finish later,
 * and a generation number shared by loadThumbnail() and its coroutine keeps an old result from
 * landing on a newer quote. There are no child widgets, so the mouse handlers test against the
 * same closeRect() that painting uses.
 */
#include "features/chat/widgets/chat_quote_preview.h"

#include "core/common/async.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/chat/utils/media_address.h"
#include "shared/widgets/network_image_loader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {
constexpr int kPadding = 12;
constexpr int kGap = 6;
constexpr int kReply = 16;
constexpr int kClose = 16;

QFont labelFont(const QWidget *w)
{
    QFont f = w->font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
}
} // namespace

ChatQuotePreview::ChatQuotePreview(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chatQuotePreview"));
    setFixedHeight(kHeight);
    // Without tracking, moves would arrive only while a button is held, and the hand cursor would
    // not appear on hover.
    setMouseTracking(true);
    setVisible(false);
}

void ChatQuotePreview::setQuote(const ChatInputQuote &quote)
{
    if (_quote == quote)
        return;
    // Compared before _quote is overwritten. A change of text or sender alone keeps the thumbnail
    // and any load still running.
    const bool newMedia = quote.mediaUrl != _quote.mediaUrl;
    _quote = quote;
    if (newMedia)
        loadThumbnail();
    setVisible(_quote.isShown());
    update();
}

void ChatQuotePreview::setDesktop(bool desktop)
{
    if (_desktop == desktop)
        return;
    _desktop = desktop;
    // The hand cursor is set in desktop mode only, so one left from hovering is cleared on leaving
    // that mode.
    if (!_desktop)
        unsetCursor();
    update();
}

QString ChatQuotePreview::label() const
{
    return QStringLiteral("引用 ") + _quote.senderName + QStringLiteral(": ");
}

QRect ChatQuotePreview::closeRect() const
{
    // At width 400 the mark starts at 372, and paintEvent() ends the label and text 6 pixels
    // before it, at 366.
    return {width() - kPadding - kClose, (height() - kClose) / 2, kClose, kClose};
}

bool ChatQuotePreview::showsPlayBadge() const
{
    // Decided from the address alone, so the badge does not depend on the thumbnail having loaded.
    return !_quote.mediaUrl.isEmpty() && _quote.mediaUrl.contains(QLatin1String("video/snapshot"));
}

bool ChatQuotePreview::showsThumbnailFallback() const
{
    // False while a load is still running; the square stays empty until the result is known.
    return !_quote.mediaUrl.isEmpty() && _thumbFailed;
}

void ChatQuotePreview::loadThumbnail()
{
    // Raised before the early returns, so even clearing the media address makes a running load
    // outdated.
    ++_generation;
    _thumb.reset();
    _thumbFailed = false;
    const QString url = _quote.mediaUrl;
    if (url.isEmpty())
        return;
    // Requested at twice the drawn side, to stay sharp on dense screens.
    const QSize decode(kThumb * 2, kThumb * 2);
    const bool web = MediaAddress::isWebAddress(url);
    // A local picture is the account's own file; it is read and decoded away from the UI thread too.
    const QString source = web ? url : MediaAddress::localPathOf(url).value_or(QString());
    if (source.isEmpty()) {
        _thumbFailed = true;
        return;
    }
    auto &loader = NetworkImageLoader::instance();
    if (auto hit = loader.cached(source, decode)) {
        // No update() is needed on this path or the failed one above, since setQuote() repaints
        // after this method returns.
        _thumb = *hit;
        return;
    }
    QPointer<ChatQuotePreview> self(this);
    const int generation = _generation;
    runDetached([](QPointer<ChatQuotePreview> self, QCoro::Task<std::optional<QImage>> load,
                   int generation) -> QCoro::Task<> {
        auto image = co_await std::move(load);
        // If the address changes while load 1 is running, the generation becomes 2, and the late
        // result of load 1 is dropped here.
        if (!self || self->_generation != generation)
            co_return;
        if (image)
            self->_thumb = *image;
        else
            self->_thumbFailed = true;
        self->update();
    }(self, web ? loader.load(source, decode) : loader.loadFile(source, decode), generation),
                QStringLiteral("quote thumbnail"));
}

void ChatQuotePreview::mouseMoveEvent(QMouseEvent *event)
{
    if (_desktop && closeRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void ChatQuotePreview::mouseReleaseEvent(QMouseEvent *event)
{
    // The clickable area is 28 pixels square around the 16-pixel mark, against 24 for the hover
    // cursor, and it works outside desktop mode too.
    if (event->button() == Qt::LeftButton && closeRect().adjusted(-6, -6, 6, 6).contains(event->position().toPoint()))
        emit closeClicked();
    QWidget::mouseReleaseEvent(event);
}

void ChatQuotePreview::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    // The divider lies along the bottom edge in desktop mode and along the top edge otherwise.
    p.fillRect(_desktop ? QRect(0, height() - 1, width(), 1) : QRect(0, 0, width(), 1), theme.dividerColor);

    // x is the running left edge: each part drawn moves it on, so the order of the blocks is the
    // order on screen.
    int x = kPadding;
    if (_desktop) {
        AppIcon::paint(p, QStringLiteral("reply"), QRectF(x, (height() - kReply) / 2.0, kReply, kReply),
                       theme.primaryColor);
        x += kReply + kGap;
    }
    const QColor sub = theme.ext.subTextColor;
    const QFont lf = labelFont(this);
    p.setFont(lf);
    p.setPen(sub);
    const QString l = label();
    // Measured with the font it is drawn in; with another one the thumbnail or text would not line
    // up with the label's end.
    const int labelW = QFontMetrics(lf).horizontalAdvance(l);
    const int right = closeRect().left() - kGap;
    p.drawText(QRect(x, 0, std::max(0, right - x), height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               QFontMetrics(lf).elidedText(l, Qt::ElideRight, std::max(0, right - x)));
    x += labelW;

    if (!_quote.mediaUrl.isEmpty()) {
        const QRectF box(x, (height() - kThumb) / 2.0, kThumb, kThumb);
        QPainterPath clip;
        clip.addRoundedRect(box, 4, 4);
        if (_thumb && !_thumb->isNull()) {
            // Cover: fill the square, cut what stands out.
            const QSize scaled = _thumb->size().scaled(box.size().toSize(), Qt::KeepAspectRatioByExpanding);
            // Maps the visible square back to picture pixels. A 200 x 100 picture scales to twice
            // the square's width, so the source is its middle half: x 50, width 100, full height.
            const QRectF source((scaled.width() - kThumb) / 2.0 * _thumb->width() / scaled.width(),
                                (scaled.height() - kThumb) / 2.0 * _thumb->height() / scaled.height(),
                                double(kThumb) * _thumb->width() / scaled.width(),
                                double(kThumb) * _thumb->height() / scaled.height());
            // Saved and restored so that the rounded clip does not cut the badge, which may
            // follow, or the close mark.
            p.save();
            p.setClipPath(clip);
            p.drawImage(box, *_thumb, source);
            p.restore();
        } else if (_thumbFailed) {
            p.fillPath(clip, QColor(0x2A2C3A));
            AppIcon::paint(p, QStringLiteral("videocam"), box.adjusted(7, 7, -7, -7), QColor(0xB0B3C2));
        }
        if (showsPlayBadge()) {
            const QRectF badge(box.center().x() - 8, box.center().y() - 8, 16, 16);
            p.setBrush(QColor(0, 0, 0, 150));
            p.drawEllipse(badge);
            p.setBrush(Qt::NoBrush);
            AppIcon::paint(p, QStringLiteral("play_arrow"), badge.adjusted(3, 3, -3, -3), Qt::white);
        }
    } else {
        QFont tf = font();
        tf.setPixelSize(13);
        p.setFont(tf);
        p.setPen(sub);
        // After a label that had to be shortened, x is already past the right limit, and the width
        // stops at 0 instead of turning negative.
        const int w = std::max(0, right - x);
        // Line breaks become spaces before measuring, so a quote of several lines is shortened as
        // one line.
        p.drawText(QRect(x, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QFontMetrics(tf).elidedText(QString(_quote.text).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                               Qt::ElideRight, w));
    }
    AppIcon::paint(p, QStringLiteral("close"), QRectF(closeRect()), sub);
}
