/*
 * Lays out, paints and handles the mouse for one reusable row of a chat list: a time separator, a
 * tip, or a message with avatar, name, bubble, quote and status line. bind() stores the row and
 * its flags, _relayout() turns them into a ChatBubbleLayout, and paintEvent() and the mouse
 * handlers read that stored layout instead of measuring again. Selectable text, images, videos and
 * voice are child widgets put over the content rect; the rest is drawn by paintEvent(). Pictures
 * arrive late: a paint that lacks one notes its loader key in _waiting, and the loader's finished
 * signal brings a repaint. What the user does leaves the class as signals, sent only while a row
 * is bound, apart from pressed().
 */
#include "features/chat/widgets/chat_bubble.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/image_cache.h"
#include "core/common/json_read.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/chat/utils/chat_bubble_cache_manager.h"
#include "features/chat/utils/chat_page_utils.h"
#include "features/chat/utils/media_address.h"
#include "features/chat/utils/message_parse_cache.h"
#include "features/chat/widgets/chat_media_views.h"
#include "features/chat/widgets/chat_text_content.h"
#include "features/chat/widgets/nine_patch_bubble.h"
#include "features/chat/widgets/voice_bubble_play_widget.h"
#include "shared/dialogs/modal_util.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/list_row_painting.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/vip_name_text.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <climits>

namespace {

// Used both to measure and to draw wrapped text, so lines break in the same places in layout() and
// paintEvent(). WrapAnywhere lets a long unbroken word or address split instead of running out of
// the bubble.
constexpr int kTextFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere;
constexpr const char *kFullTextLabel = "查看全文";
constexpr int kGap = 8;
// Each badge is given 14 + 4 = 18 px beside the name, in layout() and again in paintEvent().
constexpr int kBadgeSize = 14;
// Twice the 32 px thumbnail side. The decode size is part of the loader key, so loading the
// thumbnail and looking up its failure must use this same size.
constexpr QSize kQuoteThumbDecode{64, 64};

// Holds the one question shared by all bubbles, created on first use. It returns a reference so
// that setResendQuestion() can replace the default dialog.
ChatBubble::ResendQuestion &resendQuestion()
{
    static ChatBubble::ResendQuestion question = [](QWidget *context) -> QCoro::Task<bool> {
        const std::optional<bool> answer =
            co_await ModalUtil::showConfirmDialog(context, QStringLiteral("重发消息"),
                                                  QStringLiteral("是否重新发送该条消息？"), QStringLiteral("重发"),
                                                  QStringLiteral("取消"));
        // A dialog closed without an answer gives no value and counts as "do not resend".
        co_return answer.value_or(false);
    };
    return question;
}

// Pictures whose load failed, by loader key: a sticker then shows its emoji mark.
QSet<QString> &failedPictures()
{
    // Shared by all bubbles, and a key stays once added. A key here therefore does not prove that
    // the picture is missing now; the quote thumbnail, for one, also checks that it has no image.
    static QSet<QString> keys;
    return keys;
}

// Picks the sender name's colour from the label; an absent or unknown label gives black or white
// at 54 % opacity. "zhizunvip" in dark mode would also end there, but paintEvent() draws that case
// with a gradient and does not call this.
QColor nameColour(const std::optional<QString> &vip, bool dark)
{
    const QString v = vip.value_or(QString());
    if (v == QLatin1String("svip"))
        return dark ? QColor(0xFF8AA5FF) : QColor(0xFF577EFF);
    if (v == QLatin1String("vip"))
        return dark ? QColor(0xFFF2C98A) : QColor(0xFFE3A952);
    if (v == QLatin1String("zhizunvip") && !dark)
        return QColor(0xFFFF3D3D);
    QColor c = dark ? QColor(Qt::white) : QColor(Qt::black);
    c.setAlphaF(0.54);
    return c;
}

QColor faint(bool dark, double alpha)
{
    QColor c = dark ? QColor(Qt::white) : QColor(Qt::black);
    c.setAlphaF(alpha);
    return c;
}

QColor secondaryText(bool dark)
{
    return dark ? QColor(0x99, 0x9B, 0xB0) : QColor(0x8A, 0x8C, 0x99);
}

// 12 px corners, 2 px at the bottom on the sender's side.
QPainterPath bubblePath(const QRectF &r, bool own)
{
    // Runs clockwise from the top left, rounding each corner with a curve whose control point is
    // the corner itself. For an own message bl is 12 and br is 2, so the sharp corner is at the
    // bottom right; for others it is at the bottom left.
    const double big = 12;
    const double small = 2;
    const double bl = own ? big : small;
    const double br = own ? small : big;
    QPainterPath path;
    path.moveTo(r.left() + big, r.top());
    path.lineTo(r.right() - big, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + big);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + big);
    path.quadTo(r.left(), r.top(), r.left() + big, r.top());
    path.closeSubpath();
    return path;
}

// layout() reserves room by the number of entries and paintEvent() draws them in this order, so
// both must take the list from here. A premium number with the label "vip" gives two badges, 36 px
// of room.
QStringList badgesOf(const ChatMessage &m)
{
    QStringList badges;
    if (m.isPremiumNumber)
        badges << QStringLiteral("lianghao");
    if (m.vipLabel && !m.vipLabel->isEmpty())
        badges << *m.vipLabel;
    return badges;
}

} // namespace

// Replaces the question for all bubbles at once, not for a single widget. It takes effect the next
// time a failed mark is tapped.
void ChatBubble::setResendQuestion(ResendQuestion question)
{
    resendQuestion() = std::move(question);
}

ChatBubble::ChatBubble(QWidget *parent)
    : QWidget(parent)
    , _frames(std::make_unique<RowPictures>(this, [this](const QString &key) {
        // The callback can come when no row is bound, or for a frame that an earlier row asked
        // for, so it repaints only if the key is that of the present row's frame.
        if (_row && _row->message.avatarFrame
            && NetworkImageLoader::cacheKey(*_row->message.avatarFrame, OrvaneAvatar::frameDecodeSize()) == key)
            update();
    }))
    , _quoteFile(std::make_unique<BubblePicture>())
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The loader is shared, so this runs in each bubble for each finished load. removeAll() tells
    // whether this bubble asked for the key; without that test every bubble would repaint for
    // every picture.
    connect(&NetworkImageLoader::instance(), &NetworkImageLoader::finished, this, [this](const QString &key) {
        if (_waiting.removeAll(key) > 0) {
            // The signal carries no result. A finished key with no entry in the image cache is
            // taken as a failed load, and it must be recorded before update() so the next paint
            // can show the failure mark.
            if (!ImageCache::instance().find(key))
                failedPictures().insert(key);
            update();
        }
    });
}

ChatBubble::~ChatBubble() = default;

// Sizes are set in pixels because the rects in layout() are built from pixel counts; family and
// other traits come from the base font.
QFont ChatBubble::fontOf(const QFont &base, int pixelSize, bool bold)
{
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// Puts a row into a widget that may have shown another one. The half-done press is dropped so that
// a long press begun on the old row cannot fire for the new one, and _row and _flags are set first
// because _relayout() reads them.
void ChatBubble::bind(std::shared_ptr<const ChatListRow> row, const ChatBubbleFlags &flags)
{
    _row = std::move(row);
    _flags = flags;
    _press = Press::none;
    _longPress.reset();
    _relayout();
    update();
}

// Empties the widget for reuse. _layout keeps its old rects, which does no harm because painting
// and the mouse handlers test _row before they read it. The text, image and voice widgets are
// hidden and kept, while the video widget is deleted.
void ChatBubble::unbind()
{
    _row.reset();
    _waiting.clear();
    _longPress.reset();
    _press = Press::none;
    if (_text)
        _text->hide();
    // A local video's player goes with its row.
    delete std::exchange(_video, nullptr);
    if (_image)
        _image->hide();
    // The row is gone: its voice stops with it.
    if (_voice)
        _voice->hide();
}

bool ChatBubble::_isMediaNoBg(const ChatMessage &message)
{
    return ChatBubbleContent::isMediaNoBg(message);
}

QString ChatBubble::formatForwardPreviewText(const QJsonValue &item)
{
    return ChatBubbleContent::formatForwardPreviewText(item);
}

// Passes new progress to the media widgets without a new layout, as progress changes no sizes. The
// image widget may be a hidden leftover from an earlier row, hence the visibility test; the video
// widget exists only while its row shows one.
void ChatBubble::refreshUploadProgress()
{
    if (!_row || !_progressOf)
        return;
    const double progress = _progressOf(_row->message.messageId);
    if (_image && _image->isVisible())
        _image->setUploadProgress(progress);
    if (_video)
        _video->setUploadProgress(progress);
}

// Brings the image and video widgets in line with _layout, so it must run after layout(). At most
// one of the two is shown, as the content has a single kind.
void ChatBubble::_placeMedia()
{
    const bool shown = _row && !_row->tipText && !_row->blank && _layout.media;
    const ChatBubbleContent::Content &c = _layout.body;
    const bool image = shown && c.kind == ChatBubbleContent::Kind::image;
    const bool video = shown && c.kind == ChatBubbleContent::Kind::video;
    const double progress = shown && _progressOf ? _progressOf(_row->message.messageId) : 0.0;
    if (image) {
        if (!_image) {
            // Made on first need and then reused. The connection sits in this branch so that it is
            // made once per widget; otherwise one resolved size would be reported several times.
            _image = new AutoAspectRatioImage(this);
            connect(_image, &AutoAspectRatioImage::sizeResolved, this, &ChatBubble::mediaSizeResolved);
        }
        _image->setInput({c.source, c.isLocal, c.width, c.height, c.isUploading, progress});
        _image->setGeometry(_layout.content);
        _image->show();
    } else if (_image) {
        _image->hide();
    }
    if (video) {
        if (!_video) {
            _video = new AutoAspectRatioVideo(this);
            connect(_video, &AutoAspectRatioVideo::sizeResolved, this, &ChatBubble::mediaSizeResolved);
        }
        const AutoAspectRatioVideo::Input input{c.source, c.posterUrl, c.isLocal, c.width, c.height, c.isUploading, progress};
        // _placeMedia() runs at each bind and resize, so the full input is handed over only if the
        // address, poster, upload state or rect changed, and otherwise just the progress. The
        // comparison needs the old geometry, so it has to come before setGeometry().
        if (_video->input().videoUrl != input.videoUrl || _video->input().posterUrl != input.posterUrl
            || _video->input().isUploading != input.isUploading || _video->geometry() != _layout.content)
            _video->setInput(input);
        else
            _video->setUploadProgress(progress);
        _video->setGeometry(_layout.content);
        _video->show();
    } else {
        // exchange() clears the member before the widget is destroyed, so code that runs during
        // the destruction finds null and not a dying pointer. Deleting null does nothing, so rows
        // without a video need no test.
        delete std::exchange(_video, nullptr);
    }
}

void ChatBubble::resizeEvent(QResizeEvent *event)
{
    // The width decides where text wraps and where own messages sit, so the old rects no longer
    // fit after a resize.
    QWidget::resizeEvent(event);
    _relayout();
}

// The layout comes first because the three placing steps read it. With no row the layout is empty,
// which hides the text, image and voice widgets and deletes the video.
void ChatBubble::_relayout()
{
    _layout = _row ? layout(*_row, _flags, width(), font()) : ChatBubbleLayout{};
    _placeText();
    _placeMedia();
    _placeVoice();
}

void ChatBubble::_placeVoice()
{
    // Voice also needs _providers, since the play widget is built from it; until that is set, no
    // voice widget is created.
    const bool shown = _row && !_row->tipText && !_row->blank && _layout.voice && _providers;
    if (!shown) {
        if (_voice)
            _voice->hide();
        return;
    }
    if (!_voice)
        _voice = new VoiceBubblePlayWidget(*_providers, this);
    const ChatMessage &m = _row->message;
    _voice->setMessage(m.messageId, m.content, m.isSelf);
    _voice->setGeometry(_layout.content);
    // The row takes the presses, so a long press still opens the menu; a tap plays.
    _voice->setAttribute(Qt::WA_TransparentForMouseEvents);
    _voice->show();
}

void ChatBubble::_placeText()
{
    const bool shown = _row && !_row->tipText && !_row->blank && _layout.selectableText;
    if (!shown) {
        if (_text)
            _text->hide();
        return;
    }
    if (!_text) {
        _text = new ChatTextContent(this);
        // Mouse events on the text go to the view's viewport and not to this widget, so a filter
        // is the way to notice a press there.
        _text->viewport()->installEventFilter(this);
        // The text view takes its own presses, so the timer in mousePressEvent() does not start
        // for them. This callback applies the same conditions as that handler: no multi-select,
        // and a message that has a menu.
        _text->setOnLongPress([this](QPoint globalPos) {
            if (_row && !_flags.multiSelect && ChatBubbleRules::hasMenu(_row->message))
                emit menuRequested(globalPos);
        });
    }
    const ChatMessage &m = _row->message;
    // The same width that layout() measured with, so the text wraps to the size the bubble was
    // built around.
    _text->setMaximumTextWidth(_layout.textMaxWidth);
    _text->setContent(m.messageId, _layout.text, m.isSelf, themeExt(this));
    // In multi-select the whole row is one toggle.
    _text->setAttribute(Qt::WA_TransparentForMouseEvents, _flags.multiSelect);
    _text->move(_layout.content.topLeft());
    _text->show();
}

bool ChatBubble::eventFilter(QObject *watched, QEvent *event)
{
    // A press on the text is a press on the row too: panels close.
    if (_text && watched == _text->viewport() && event->type() == QEvent::MouseButtonPress)
        emit pressed();
    return QWidget::eventFilter(watched, event);
}

// Computes all rects from the arguments and the shared ResolvedMediaSizes, without touching a
// bubble's members. y and later cy hold the top of the next free line and move down as blocks are
// placed. A rect left empty means that part is not shown; painting and hit tests rely on that.
ChatBubbleLayout ChatBubble::layout(const ChatListRow &row, const ChatBubbleFlags &flags, int width, const QFont &base)
{
    ChatBubbleLayout l;
    const ChatMessage &m = row.message;
    int y = 0;
    if (m.showTime) {
        const QFontMetrics fm(fontOf(base, 11));
        const int w = fm.horizontalAdvance(row.separatorText) + 20;
        l.separator = QRect((width - w) / 2, 12, w, fm.height() + 6);
        // QRect::bottom() is the last row inside the rect, so + 1 gives the first row below it,
        // here and further down. With a font height of 14 the separator is 20 high, from 12 to 31,
        // and y becomes 31 + 1 + 12 = 44.
        y = l.separator.bottom() + 1 + 12;
    }
    if (row.tipText) {
        // An empty tip is still a tip row: it gets no pill and no message, and its height is that
        // of the separator alone, or 0.
        if (!row.tipText->isEmpty()) {
            const QFontMetrics fm(fontOf(base, 11));
            // Takes off the side padding and the pill's own 10 px on each side. The floor of 20
            // keeps the wrap width positive when the widget is very narrow or has no width yet.
            const int most = std::max(20, width - 2 * kSidePadding - 20);
            const QRect text = fm.boundingRect(QRect(0, 0, most, INT_MAX), kTextFlags | Qt::AlignHCenter, *row.tipText);
            const int w = text.width() + 20;
            const int h = text.height() + 8;
            l.tip = QRect((width - w) / 2, y + kRowPadding, w, h);
            y = l.tip.bottom() + 1 + kRowPadding;
        }
        l.height = y;
        return l;
    }
    if (row.blank) {
        l.height = y;
        return l;
    }

    y += kRowPadding;
    int left = kSidePadding;
    const int right = width - kSidePadding;
    if (flags.multiSelect) {
        // The box and its gap use 32 px on the left. Others' avatars move right by that much,
        // while own messages keep their right edge and only have less room.
        l.checkbox = QRect(left, y + 8, 24, 24);
        left += 24 + kGap;
    }
    int columnLeft = left;
    int columnRight = right;
    if (m.isSelf) {
        l.avatar = QRect(right - kAvatarSize, y, kAvatarSize, kAvatarSize);
        columnRight = l.avatar.left() - kGap;
    } else {
        l.avatar = QRect(left, y, kAvatarSize, kAvatarSize);
        columnLeft = l.avatar.right() + 1 + kGap;
    }
    // Follows the bottom of the avatar column, which can reach lower than a short message; the row
    // height at the end takes the larger of the two.
    int avatarBottom = l.avatar.bottom() + 1;
    const bool group = flags.chatType == ChatType::group;
    if (!m.isSelf && group && m.roleLabel) {
        const QFontMetrics fm(fontOf(base, 8, true));
        const int w = fm.horizontalAdvance(*m.roleLabel) + 10;
        // Centred under the avatar. A label wider than the avatar makes the offset negative, so
        // the pill sticks out equally on both sides.
        l.rolePill = QRect(l.avatar.left() + (kAvatarSize - w) / 2, avatarBottom + 3, w, fm.height() + 4);
        avatarBottom = l.rolePill.bottom() + 1;
    }
    // The bubble's largest width: the smaller of the flag and the free column, but at least 40.
    // With maxWidth 300, a 500 px column gives 300 and a 30 px column gives 40.
    const int available = std::max(40, std::min(flags.maxWidth, columnRight - columnLeft));
    // Gives the left edge for a block of width w: own blocks end at columnRight, others start at
    // columnLeft. The name, bubble, quote and status line all use it, which keeps them on one
    // edge.
    const auto place = [&](int w) { return m.isSelf ? columnRight - w : columnLeft; };

    int cy = y;
    if (!m.isSelf && group) {
        const QFontMetrics fm(fontOf(base, 12, true));
        const int badges = int(badgesOf(m).size()) * (kBadgeSize + 4);
        // The text, 18 px per badge and 2 px to spare: a 60 px name with one badge takes 80. If
        // that is more than the room available, paintEvent() shortens the name and keeps the
        // badges.
        const int w = std::min(available, fm.horizontalAdvance(m.senderName) + badges + 2);
        l.name = QRect(place(w), cy, w, fm.height());
        cy = l.name.bottom() + 1 + 4;
    }

    using ChatBubbleContent::Kind;
    // The kind is decided once and kept in the layout, so painting, child widgets and taps all act
    // on the same reading of the message.
    l.body = ChatBubbleContent::contentOf(m);
    l.noBackground = ChatBubbleContent::isMediaNoBg(m);
    const bool skin = m.bubble && !m.bubble->isEmpty();
    const int mx = l.noBackground ? 0 : ChatBubbleLayout::horizontalMargin(skin);
    const int my = l.noBackground ? 0 : ChatBubbleLayout::verticalMargin(skin);
    // The room left for content between the two margins, kept at 1 or more so that measuring never
    // gets a zero or negative width.
    const int most = std::max(1, available - 2 * mx);
    const Kind kind = l.body.kind;
    // The content's own size; the bubble adds its margins when it has a background.
    QSize inner;
    QSize textSize;
    if (kind == Kind::image || kind == Kind::video) {
        // A size found once the picture or poster loaded stands in for the one the message lacks.
        const bool sized = l.body.width && l.body.height && *l.body.width > 0 && *l.body.height > 0;
        if (!sized) {
            // A video is looked up by its poster, because the poster is the picture whose size
            // gets known. The found size goes into l.body, so _placeMedia() passes it on to the
            // media widget too.
            if (const std::optional<QSizeF> found =
                    ResolvedMediaSizes::find(kind == Kind::image ? l.body.source : l.body.posterUrl)) {
                l.body.width = found->width();
                l.body.height = found->height();
            }
        }
        const QSize size = ChatBubbleRules::mediaDisplaySize(l.body.width, l.body.height).toSize();
        l.media = true;
        inner = QSize(std::min(size.width(), most), size.height());
    } else if (ChatBubbleCards::draws(kind)) {
        l.card = ChatBubbleCards::layout(l.body, m.isSelf, base, most);
        inner = l.card.size;
    } else if (kind == Kind::voice) {
        // A voice bubble's width follows its length in seconds and the earpiece flag, so a change
        // of that flag needs a new layout.
        const int seconds = VoiceBubblePlayWidget::parseContent(m.content, m.isSelf, 0, {}).seconds;
        l.voice = true;
        inner = QSize(std::min(VoiceBubblePlayWidget::widthFor(seconds, flags.voiceEarpiece), most),
                      VoiceBubblePlayWidget::kHeight);
    } else if (kind == Kind::text) {
        l.text = l.body.text;
        l.selectableText = true;
        l.textMaxWidth = most;
        // Measured with the text view's own default font and not with base, because that view, not
        // paintEvent(), draws this text.
        textSize = ChatTextContent::measure(l.text, ChatTextContent::defaultFont(), most);
        // At least 8 px wide, so that empty or very narrow text still leaves a bubble to see.
        inner = QSize(std::max(textSize.width(), 8), textSize.height());
        if (l.body.truncated) {
            const QFontMetrics fm(fontOf(base, 13));
            const int w = fm.horizontalAdvance(QString::fromUtf8(kFullTextLabel)) + 4;
            // Adds the link line: 6 px of space, then the font height plus 2. With text 40 high
            // and a font height of 18, the content is 66 high and the link runs from 46 to 66.
            inner = QSize(std::max(inner.width(), w), inner.height() + fm.height() + 8);
            l.fullText = QRect(0, textSize.height() + 6, w, fm.height() + 2); // moved under the text below
        }
    } else {
        // Lines written as they are: a picture or sticker with nothing to show, voice, unsupported.
        l.text = l.body.text;
        // Stored because paintEvent() draws these lines itself and must use the size they were
        // measured at.
        l.textPixelSize = kind == Kind::unsupported ? 13 : 14;
        const QFontMetrics fm(fontOf(base, l.textPixelSize));
        const QRect text = fm.boundingRect(QRect(0, 0, most, INT_MAX), kTextFlags, l.text);
        // Empty text measures as nothing, so the height is kept to at least one line.
        inner = QSize(std::max(text.width(), 8), std::max(text.height(), fm.height()));
    }
    l.bubble = QRect(place(inner.width() + 2 * mx), cy, inner.width() + 2 * mx, inner.height() + 2 * my);
    // The text view takes exactly the size it was measured at.
    l.content = QRect(l.bubble.topLeft() + QPoint(mx, my), l.selectableText ? textSize : inner);
    if (!l.fullText.isEmpty())
        l.fullText.translate(l.content.topLeft());
    cy = l.bubble.bottom() + 1;

    const QString quoteText = m.quoteText.value_or(QString());
    const QString quoteMedia = m.quoteMedia.value_or(QString());
    if (!quoteText.isEmpty() || !quoteMedia.isEmpty()) {
        const QFontMetrics fm(fontOf(base, 12));
        const QString prefix = m.quoteSender.value_or(QStringLiteral("引用")) + QStringLiteral(": ");
        cy += 4;
        // Takes off 8 px of padding on each side of the quote. Inside this block the name hides
        // the QSize called inner above.
        const int inner = std::max(20, available - 16);
        if (!quoteMedia.isEmpty()) {
            const int prefixW = std::min(inner - 32, fm.horizontalAdvance(prefix) + 2);
            // Prefix, 32 px thumbnail and 16 px of padding: a 50 px prefix makes a quote 98 wide
            // and 44 high.
            const int w = prefixW + 32 + 16;
            l.quote = QRect(place(w), cy, w, 32 + 12);
            l.quoteText = QRect(l.quote.left() + 8, l.quote.top() + 6, prefixW, 32);
            l.quoteThumb = QRect(l.quoteText.right() + 1, l.quote.top() + 6, 32, 32);
            l.quoteLine = prefix;
            // Only the user's own quoted picture may still be a file here, and only while it is there.
            if (const std::optional<QString> source =
                    MediaAddress::forRow(m.quoteOwn, QString(), quoteMedia, &MediaAddress::fileExists)) {
                // If no usable source is found this stays empty, and paintEvent() then shows the
                // placeholder with its icon.
                l.quoteThumbSource = *source;
                l.quoteThumbLocal = !MediaAddress::isWebAddress(*source);
            }
        } else {
            l.quoteLine = prefix + quoteText;
            const QRect text = fm.boundingRect(QRect(0, 0, inner, INT_MAX), kTextFlags, l.quoteLine);
            // Cuts the quote to two lines: with a line spacing of 16, five lines measuring 80
            // become 32. The full text stays in quoteLine, and paintEvent() adds the ellipsis.
            const int h = std::min(text.height(), 2 * fm.lineSpacing());
            const int w = text.width() + 16;
            l.quote = QRect(place(w), cy, w, h + 12);
            l.quoteText = QRect(l.quote.left() + 8, l.quote.top() + 6, text.width(), h);
        }
        cy = l.quote.bottom() + 1;
    }

    const ChatBubbleRules::StatusMarks marks = ChatBubbleRules::statusMarks(m, flags.chatType);
    const QFontMetrics fm(fontOf(base, 10));
    cy += 4;
    const int rowH = std::max(fm.height(), marks.failed ? 16 : 0);
    // Pairs of a target rect and its width, in order from left to right. The widths are gathered
    // first because a right-aligned line needs its total before the first x is known.
    std::vector<std::pair<QRect *, int>> items;
    if (marks.spinner)
        items.emplace_back(&l.spinner, 10);
    if (marks.failed)
        items.emplace_back(&l.failed, 16);
    items.emplace_back(&l.time, fm.horizontalAdvance(m.time) + 1);
    const QString readText = marks.read ? (*marks.read ? QStringLiteral("已读") : QStringLiteral("未读")) : QString();
    if (marks.read)
        items.emplace_back(&l.read, fm.horizontalAdvance(readText) + 1);
    int total = 0;
    for (const auto &item : items)
        total += item.second;
    // The time is always in the list, so size() - 1 cannot wrap below zero. A 16 px failed mark
    // and a 30 px time give 16 + 30 + 4 = 50, with the time starting 20 px after the mark.
    total += 4 * int(items.size() - 1);
    int x = place(total);
    for (const auto &[rect, w] : items) {
        const int h = w == 10 ? 10 : (w == 16 ? 16 : fm.height());
        *rect = QRect(x, cy + (rowH - h) / 2, w, h);
        x += w + 4;
    }
    cy += rowH;
    l.height = std::max(cy, avatarBottom) + kRowPadding;
    return l;
}

// Returns the cached picture, or a null image after making sure a load is under way. It is called
// while painting, so it must not wait, and repeated calls add neither a second key nor a second
// load while one runs. An address that is not a network one gives a null image and no load.
QImage ChatBubble::_picture(const QString &url, QSize decode)
{
    if (!NetworkImageLoader::isNetworkUrl(url))
        return {};
    NetworkImageLoader &loader = NetworkImageLoader::instance();
    if (const std::optional<QImage> hit = loader.cached(url, decode))
        return *hit;
    const QString key = NetworkImageLoader::cacheKey(url, decode);
    // Noted before the load starts. If the load finished at once and the key were not there yet,
    // the constructor's handler would ignore it and no repaint would follow.
    if (!_waiting.contains(key))
        _waiting << key;
    if (!loader.isLoading(url, decode))
        runDetached(loader.load(url, decode), QStringLiteral("chat picture"));
    return {};
}

void ChatBubble::paintEvent(QPaintEvent *)
{
    if (!_row)
        return;
    const ChatMessage &m = _row->message;
    const ChatBubbleLayout &l = _layout;
    const bool dark = isDarkMode(this);
    const AppThemeExtension &ext = themeExt(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // Draws both the separator and the tip. It leaves its pen, brush and font set on the painter,
    // so each later block sets its own before drawing.
    const auto pill = [&](const QRect &r, const QString &text, double radius) {
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? faint(true, 0.10) : faint(false, 0.05));
        p.drawRoundedRect(r, radius, radius);
        p.setPen(dark ? faint(true, 0.60) : faint(false, 0.45));
        p.setFont(fontOf(font(), 11));
        p.drawText(r, Qt::AlignCenter | kTextFlags, text);
    };
    if (_flags.highlighted) {
        // The message the chat was opened at, across the row under its time separator.
        QColor tint = themeOf(this).primaryColor;
        tint.setAlphaF(dark ? 0.22F : 0.12F);
        // The rect is as tall as the widget and starts below the separator, so it may run past the
        // bottom edge, where the widget clips it.
        p.fillRect(QRect(0, l.separator.isEmpty() ? 0 : l.separator.bottom() + 1, width(), height()), tint);
    }
    if (!l.separator.isEmpty())
        pill(l.separator, _row->separatorText, 10);
    if (_row->tipText) {
        if (!l.tip.isEmpty())
            pill(l.tip, *_row->tipText, 8);
        return;
    }
    if (_row->blank)
        return;

    if (!l.checkbox.isEmpty()) {
        const QRectF box = QRectF(l.checkbox).adjusted(2, 2, -2, -2);
        // Tested before the selected flag, so a message that cannot be picked shows a faint ring
        // and never a tick.
        if (!ChatBubbleRules::isSelectable(m)) {
            p.setPen(QPen(dark ? faint(true, 0.10) : faint(false, 0.12), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box);
        } else if (_flags.selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFF07C160));
            p.drawEllipse(box);
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = box.center();
            p.drawPolyline(QPolygonF({c + QPointF(-5, 0), c + QPointF(-1.5, 3.5), c + QPointF(5, -3.5)}));
        } else {
            p.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box);
        }
    }

    // Avatar: a rounded square; only web addresses are fetched, anything else shows the initial.
    {
        const QString url = m.avatar.startsWith(QLatin1String("http")) ? m.avatar : QString();
        const QImage picture = _picture(url, OrvaneAvatar::decodeSizeFor(kAvatarSize));
        // The rounded clip must end with the avatar, otherwise everything drawn later would be cut
        // to it. The frame is painted after restore() for the same reason.
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(l.avatar), 0.2 * kAvatarSize, 0.2 * kAvatarSize);
        p.setClipPath(clip);
        if (!picture.isNull())
            p.drawImage(QRectF(l.avatar), picture);
        else
            OrvaneAvatar::paintFallback(p, QRectF(l.avatar), m.isSelf ? QStringLiteral("我") : m.senderName, false,
                                        ext.primaryColor, font());
        p.restore();
        if (m.avatarFrame && !m.avatarFrame->isEmpty()) {
            // No value means the frame is not there to draw yet; the callback given to _frames in
            // the constructor repaints when it arrives.
            const std::optional<QImage> frame =
                _frames->networkOrBundled(*m.avatarFrame, OrvaneAvatar::frameDecodeSize());
            if (frame)
                OrvaneAvatar::paintFrame(p, l.avatar, *frame);
        }
    }
    if (!l.rolePill.isEmpty()) {
        // The owner's label gets the green to blue gradient, and any other role blue to violet.
        const bool owner = m.roleLabel == QStringLiteral("群主");
        QLinearGradient g(l.rolePill.topLeft(), l.rolePill.bottomRight());
        g.setColorAt(0, owner ? QColor(0xFF38E3B6) : QColor(0xFF5672FF));
        g.setColorAt(1, owner ? QColor(0xFF268BFF) : QColor(0xFF8C38FF));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(l.rolePill, l.rolePill.height() / 2.0, l.rolePill.height() / 2.0);
        p.setPen(Qt::white);
        p.setFont(fontOf(font(), 8, true));
        p.drawText(l.rolePill, Qt::AlignCenter, *m.roleLabel);
    }

    if (!l.name.isEmpty()) {
        const QFont nameFont = fontOf(font(), 12, true);
        const QStringList badges = badgesOf(m);
        const int badgeRoom = int(badges.size()) * (kBadgeSize + 4);
        const QFontMetrics fm(nameFont);
        // What is left for the text once the badges have their room; in a very narrow column this
        // can come to 0 but not below.
        const QRect textBox(l.name.left(), l.name.top(), std::max(0, l.name.width() - badgeRoom), l.name.height());
        const QString shown = fm.elidedText(m.senderName, Qt::ElideRight, textBox.width());
        p.setFont(nameFont);
        if (m.vipLabel == QStringLiteral("zhizunvip") && dark) {
            const QRect box(textBox.topLeft(), QSize(fm.horizontalAdvance(shown), fm.height()));
            // The gradient runs slantwise through the centre of the visible text: for a box of 100
            // by 16 it starts 23.5 px left and about 7 px above the centre and ends as far on the
            // other side. The end colours fill what lies beyond.
            QLinearGradient g(QPointF(box.center().x() - 0.47 * box.width() / 2, box.center().y() - 0.88 * box.height() / 2),
                              QPointF(box.center().x() + 0.47 * box.width() / 2, box.center().y() + 0.88 * box.height() / 2));
            g.setColorAt(0, QColor(0xFFFF8C7A));
            g.setColorAt(0.33, QColor(0xFF730B0B));
            g.setColorAt(0.66, QColor(0xFFFF6ECC));
            g.setColorAt(1, QColor(0xFF5A27DB));
            p.setPen(QPen(QBrush(g), 1));
        } else {
            p.setPen(nameColour(m.vipLabel, dark));
        }
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, shown);
        // Badges follow the text as shown, not the reserved box, so they sit right behind a
        // shortened name. One without an image is skipped and takes no space.
        int bx = textBox.left() + fm.horizontalAdvance(shown) + 4;
        for (const QString &type : badges) {
            const QImage still = UserBadge::stillFor(type, dark);
            if (still.isNull())
                continue;
            const QSize s = UserBadge::sizeFor(type, kBadgeSize, still.size());
            p.drawImage(QRect(QPoint(bx, l.name.top() + (l.name.height() - s.height()) / 2), s), still);
            bx += s.width() + 4;
        }
    }

    if (!l.noBackground) {
        const QPainterPath path = bubblePath(QRectF(l.bubble), m.isSelf);
        QImage skin;
        if (m.bubble && !m.bubble->isEmpty()) {
            // One shared source per decoration, loading since the list first saw it.
            const auto source = ChatBubbleCacheManager::getProvider(*m.bubble);
            // Until the decoration has loaded the image is null, and the plain coloured bubble
            // below is drawn in its place.
            skin = source->image().value_or(QImage());
            if (skin.isNull() && source->kind() == ChatImageSource::Kind::network) {
                // This key has to equal the one the loader reports for this source, or the bubble
                // would not repaint when the skin arrives. As in _picture(), it is noted before
                // loading starts.
                const QString key = NetworkImageLoader::cacheKey(source->path(), {});
                if (!_waiting.contains(key))
                    _waiting << key;
                source->startLoading();
            }
        }
        if (!skin.isNull()) {
            paintNinePatchBubble(p, QRectF(l.bubble), skin);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(m.isSelf ? ext.primaryColor : (dark ? QColor(0xFF3A3C54) : QColor(0xFFF5F7FA)));
            p.drawPath(path);
        }
    }
    if (!l.card.items.empty()) {
        // The card painter gets its pictures through these two functions, so card images use the
        // same cache, waiting list and repaint as the avatar. The failure test builds its key with
        // twice the sticker size, which must match the size the sticker was requested at.
        const ChatBubbleCards::Pictures pictures{
            [this](const QString &url, QSize size) { return _picture(url, size); },
            [](const QString &url) {
                return failedPictures().contains(NetworkImageLoader::cacheKey(url, QSize(ChatBubbleContent::kStickerSize,
                                                                                   ChatBubbleContent::kStickerSize) * 2));
            }};
        ChatBubbleCards::paint(p, l.content.topLeft(), l.card, {dark, m.isSelf, ext.primaryColor}, font(), pictures);
    } else if (!l.media && !l.selectableText && !l.voice) {
        // Reached only for content that no child widget shows: media, selectable text and voice
        // have their own widgets over this rect, and drawing here as well would double them.
        QColor colour = m.isSelf ? QColor(Qt::white) : (dark ? QColor(Qt::white) : QColor(0xFF222438));
        if (l.body.kind == ChatBubbleContent::Kind::unsupported)
            colour = m.isSelf ? QColor(255, 255, 255, 138) : QColor(0x9E, 0x9E, 0x9E);
        p.setPen(colour);
        p.setFont(fontOf(font(), l.textPixelSize));
        p.drawText(l.content, kTextFlags | Qt::AlignLeft | Qt::AlignTop, l.text);
    }
    if (!l.fullText.isEmpty()) {
        QFont link = fontOf(font(), 13, true);
        link.setUnderline(true);
        p.setFont(link);
        p.setPen(m.isSelf ? QColor(Qt::white) : ext.primaryColor);
        p.drawText(l.fullText, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(kFullTextLabel));
    }

    if (!l.quote.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? faint(true, 0.08) : faint(false, 0.05));
        p.drawRoundedRect(l.quote, 6, 6);
        QFont qf = fontOf(font(), 12);
        qf.setWeight(QFont::Medium);
        p.setFont(qf);
        p.setPen(secondaryText(dark));
        const QFontMetrics fm(qf);
        if (!l.quoteThumb.isEmpty()) {
            p.drawText(l.quoteText, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(l.quoteLine, Qt::ElideRight, l.quoteText.width()));
            const QString thumbUrl = m.quoteMedia.value_or(QString());
            QImage thumb;
            // With no source there is nothing to wait for, so it counts as failed from the start.
            // While a picture is still loading, the thumbnail is a dark square without the icon.
            bool failed = l.quoteThumbSource.isEmpty();
            if (l.quoteThumbLocal) {
                _quoteFile->set(l.quoteThumbSource, true, kQuoteThumbDecode);
                // A local file has three outcomes here: ready gives the image, failed gives the
                // icon, and anything else leaves the plain square.
                const BubblePicture::State state = _quoteFile->state(this);
                if (state == BubblePicture::State::ready)
                    thumb = _quoteFile->image();
                failed = state == BubblePicture::State::failed;
            } else if (!failed) {
                thumb = _picture(l.quoteThumbSource, kQuoteThumbDecode);
                const QString key = NetworkImageLoader::cacheKey(l.quoteThumbSource, kQuoteThumbDecode);
                failed = thumb.isNull() && failedPictures().contains(key);
            }
            p.save();
            QPainterPath clip;
            clip.addRoundedRect(QRectF(l.quoteThumb), 4, 4);
            p.setClipPath(clip);
            if (!thumb.isNull()) {
                // Scales the picture to cover the square and lets the clip cut the rest: 200 by
                // 100 becomes 64 by 32, centred, with 16 px lost on each side.
                const QSize s = thumb.size().scaled(l.quoteThumb.size(), Qt::KeepAspectRatioByExpanding);
                p.drawImage(QRect(l.quoteThumb.center() - QPoint(s.width() / 2, s.height() / 2), s), thumb);
            } else {
                p.fillRect(l.quoteThumb, QColor(0x33, 0x33, 0x33));
                if (failed)
                    AppIcon::paint(p, QStringLiteral("videocam"), QRectF(l.quoteThumb).adjusted(8, 8, -8, -8),
                                   QColor(0xB0, 0xB3, 0xC2));
            }
            p.restore();
            // The play mark goes on quoted videos, known by type or by the address of a video
            // snapshot. It is drawn after the clip is removed and also lies over the placeholder.
            if (m.quoteType == QStringLiteral("4") || m.quoteType == QStringLiteral("video")
                || thumbUrl.contains(QLatin1String("video/snapshot"))) {
                const QPointF c = QRectF(l.quoteThumb).center();
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0, 0, 0, 110));
                p.drawEllipse(c, 8, 8);
                p.setBrush(Qt::white);
                p.drawPolygon(QPolygonF({c + QPointF(-3, -4), c + QPointF(-3, 4), c + QPointF(4, 0)}));
            }
        } else {
            // Two lines at most; the second ends in an ellipsis when the preview goes on.
            const QString line = l.quoteLine;
            const int lines = l.quoteText.height() > fm.lineSpacing() ? 2 : 1;
            QString shown = line;
            // elidedText() works on one long line, so it gets the width of all lines together,
            // less one average character because wrapped lines do not fill up exactly. Two lines
            // of 200 px with a 7 px character give 393.
            if (fm.boundingRect(QRect(0, 0, l.quoteText.width(), INT_MAX), kTextFlags, line).height() > l.quoteText.height())
                shown = fm.elidedText(line, Qt::ElideRight, l.quoteText.width() * lines - fm.averageCharWidth());
            p.drawText(l.quoteText, kTextFlags | Qt::AlignLeft | Qt::AlignTop, shown);
        }
    }

    if (!l.spinner.isEmpty()) {
        p.setPen(QPen(secondaryText(dark), 1.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock: the
        // arc starts at the top and covers three quarters of the circle.
        p.drawArc(QRectF(l.spinner).adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
    }
    if (!l.failed.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFFFF5252));
        p.drawEllipse(l.failed);
        p.setPen(Qt::white);
        p.setFont(fontOf(font(), 11, true));
        p.drawText(l.failed, Qt::AlignCenter, QStringLiteral("!"));
    }
    p.setFont(fontOf(font(), 10));
    p.setPen(secondaryText(dark));
    p.drawText(l.time, Qt::AlignLeft | Qt::AlignVCenter, m.time);
    if (!l.read.isEmpty()) {
        p.setPen(m.isRead ? secondaryText(dark) : QColor(0xFFFF5252));
        p.drawText(l.read, Qt::AlignLeft | Qt::AlignVCenter, m.isRead ? QStringLiteral("已读") : QStringLiteral("未读"));
    }
}

void ChatBubble::mousePressEvent(QMouseEvent *event)
{
    // Sent before any test, so a press on a tip, on blank space or with another button also tells
    // the listener.
    emit pressed();
    _press = Press::none;
    _longPressFired = false;
    _longPress.reset();
    if (!_row || _row->tipText || _row->blank)
        return;
    const QPoint pos = event->position().toPoint();
    // Kept because the event is gone when the long press fires, and the menu still needs a screen
    // position.
    _pressGlobal = event->globalPosition().toPoint();
    if (event->button() != Qt::LeftButton)
        return;
    const ChatMessage &m = _row->message;
    if (_layout.avatar.contains(pos)) {
        _press = Press::avatar;
        // Only other people's avatars have a long press; an own avatar answers to a tap alone. The
        // handle must be kept in _longPress, as resetting it is how release, bind() and unbind()
        // call the timer off.
        if (!m.isSelf)
            _longPress = Clock::current().singleShot(std::chrono::milliseconds(kLongPressMs), [this] { _onLongPress(); });
    } else if (_layout.bubble.contains(pos) && !_flags.multiSelect && ChatBubbleRules::hasMenu(m)) {
        _press = Press::bubble;
        _longPress = Clock::current().singleShot(std::chrono::milliseconds(kLongPressMs), [this] { _onLongPress(); });
    }
}

void ChatBubble::_onLongPress()
{
    _longPress.reset();
    // Tells the release that follows to do nothing, so one long press does not also count as a
    // tap. The next press clears it.
    _longPressFired = true;
    if (_press == Press::avatar)
        emit avatarLongPressed();
    else if (_press == Press::bubble)
        emit menuRequested(_pressGlobal);
}

void ChatBubble::mouseReleaseEvent(QMouseEvent *event)
{
    _longPress.reset();
    // Reads and clears the pressed part in one step, so no early return below can leave it set for
    // the next press.
    const Press press = std::exchange(_press, Press::none);
    if (!_row || _row->tipText || _row->blank || event->button() != Qt::LeftButton || _longPressFired)
        return;
    const ChatMessage &m = _row->message;
    const QPoint pos = event->position().toPoint();
    if (_flags.multiSelect) {
        // The whole row toggles, blank parts included; rows that cannot be picked ignore it.
        if (ChatBubbleRules::isSelectable(m))
            emit toggleSelect();
        return;
    }
    if (press == Press::avatar && _layout.avatar.contains(pos)) {
        emit avatarTapped(_pressGlobal);
    } else if (!_layout.fullText.isEmpty() && _layout.fullText.contains(pos)) {
        // The link lies inside the bubble, so it has to be tested before the voice and content
        // branches.
        emit fullTextRequested();
    } else if (!_layout.quote.isEmpty() && _layout.quote.contains(pos)) {
        emit quoteTapped();
    } else if (!_layout.failed.isEmpty() && _layout.failed.contains(pos)) {
        runDetached(_askResend(), QStringLiteral("resend question"));
    } else if (_layout.voice && _voice && _layout.bubble.contains(pos)) {
        // The whole bubble, its empty parts included.
        _voice->togglePlay();
    } else if (_layout.content.contains(pos) || (_layout.bubble.contains(pos) && !_layout.card.targets.empty())) {
        // Reached for the content rect, or for the whole bubble when a card has targets. An image
        // or video opens only when it is no longer uploading. Other cards ask which target was
        // hit, with the position taken relative to the content's top left, the origin they are
        // painted from.
        const ChatBubbleContent::Content &c = _layout.body;
        if (c.kind == ChatBubbleContent::Kind::image && !c.isUploading)
            emit imageTapped(c.source);
        else if (c.kind == ChatBubbleContent::Kind::video && !c.isUploading)
            emit videoTapped(c.source, c.isLocal);
        else if (c.kind == ChatBubbleContent::Kind::callRecord)
            _cardAction(ChatBubbleCards::Action::open); // blank parts of the record redial too
        else
            _cardAction(_layout.card.actionAt(pos - _layout.content.topLeft()));
    }
}

// Turns a card action into the matching signal. For open, the content kind picks the signal, and a
// user or group card without an id sends nothing; the invite actions pass on the stored answer.
void ChatBubble::_cardAction(ChatBubbleCards::Action action)
{
    using ChatBubbleCards::Action;
    using ChatBubbleContent::Kind;
    const ChatBubbleContent::Content &c = _layout.body;
    switch (action) {
    case Action::none:
        return;
    case Action::open:
        if (c.kind == Kind::userCard && !c.targetId.isEmpty())
            emit userCardTapped(c.targetId);
        else if (c.kind == Kind::groupCard && !c.targetId.isEmpty())
            emit groupCardTapped(c.targetId);
        else if (c.kind == Kind::forwardRecord)
            emit forwardRecordTapped(c.title, c.records);
        else if (c.kind == Kind::callRecord)
            emit callRecordTapped(c.video);
        return;
    case Action::accept:
        emit inviteAccepted(c.answer);
        return;
    case Action::reject:
        emit inviteRejected(c.answer);
        return;
    case Action::recall:
        // Checked again at the moment of the tap, so the signal depends on the message's state and
        // not just on a target having been hit.
        if (c.recallable)
            emit inviteRecalled(c.answer);
        return;
    }
}

QCoro::Task<> ChatBubble::_askResend()
{
    // The dialog can stay open while this widget is destroyed. The guarded pointer turns null
    // then, so after the co_await members are reached only through self.
    QPointer<ChatBubble> self(this);
    // A copy of the id, taken before the wait, because _row may point to another message by the
    // time the answer comes.
    const QString id = _row ? _row->message.messageId : QString();
    const bool yes = co_await resendQuestion()(this);
    // The widget may have been reused for another row meanwhile.
    if (yes && self && self->_row && self->_row->message.messageId == id)
        emit self->resendConfirmed();
}

void ChatBubble::contextMenuEvent(QContextMenuEvent *event)
{
    // The same conditions as for the long press in mousePressEvent(), so both ways of opening the
    // menu are offered for the same messages.
    if (!_row || _row->tipText || _row->blank || _flags.multiSelect || !ChatBubbleRules::hasMenu(_row->message))
        return;
    if (_layout.bubble.contains(event->pos()))
        emit menuRequested(event->globalPos());
}
