/*
 * Turns a message into a text document in which emoji with a loadable animation are inline objects
 * and the rest is text. setContent stores the message and rebuild fills the document, reusing
 * emoji widgets whose identity and text still match. The document layout then calls back for each
 * object's size and drawing. A left click on an emoji starts its animation, and one shared timer
 * repaints until none is running. measure fills a separate document through the same fill, so its
 * box sizes and text formats must stay in step with the view's.
 */
#include "features/chat/widgets/chat_text_content.h"

#include "core/common/clock.h"
#include "core/common/emoji_tables.h"
#include "core/common/lottie_service.h"
#include "core/theme/app_themes.h"
#include "features/chat/models/emoji_runs.h"
#include "features/chat/widgets/lottie_emoji_widget.h"

#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr int kEmojiObjectType = QTextFormat::UserObject + 1;
constexpr int kIdentityProperty = QTextFormat::UserProperty + 1;
constexpr int kStillEmojiPx = 18;
constexpr auto kFrameInterval = 16ms;

// The gap is counted on both sides of the width but not in the height. View and measurement both
// take their size from here; a different box in one would make rows too tall or too short.
QSizeF emojiBox()
{
    return {double(LottieEmojiWidget::kSizePx + 2 * LottieEmojiWidget::kGapPx), double(LottieEmojiWidget::kSizePx)};
}

// Sizes the inline emoji of a measured document as the view does; draws nothing.
class EmojiBoxes final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &) override { return emojiBox(); }
    void drawObject(QPainter *, const QRectF &, QTextDocument *, int, const QTextFormat &) override {}
};

} // namespace

ChatTextContent::ChatTextContent(QWidget *parent)
    : SelectionWithCustomLongPress(parent)
{
    // From here on the layout asks this object for the size and the drawing of each character
    // whose format carries the emoji type.
    document()->documentLayout()->registerHandler(kEmojiObjectType, this);
}

ChatTextContent::~ChatTextContent()
{
    // The document outlives this destructor; its layout must not call back into the view.
    document()->documentLayout()->unregisterHandler(kEmojiObjectType, this);
}

ChatTextContent::Style ChatTextContent::defaultStyle(bool isSelf, const AppThemeExtension &theme)
{
    return {defaultFont(), isSelf ? QColor(Qt::white) : theme.otherTextColor};
}

void ChatTextContent::selectionColorsFor(bool isSelf, const AppThemeExtension &theme, QColor &selection,
                                         QColor &handle)
{
    if (isSelf) {
        selection = QColor(255, 255, 255, qRound(255 * 0.38));
        handle = Qt::white;
        return;
    }
    selection = theme.primaryColor;
    selection.setAlphaF(theme.isDark ? 0.40f : 0.25f);
    handle = theme.primaryColor;
}

void ChatTextContent::setContent(const QString &messageId, const QString &text, bool isSelf,
                                 const AppThemeExtension &theme)
{
    QColor selection;
    QColor handle;
    selectionColorsFor(isSelf, theme, selection, handle);
    setSelectionColors(selection, handle);
    setContent(messageId, text, defaultStyle(isSelf, theme));
}

void ChatTextContent::setContent(const QString &messageId, const QString &text, const Style &style)
{
    // Theme changes arrive here as a new style, so the same message in another colour or font
    // still rebuilds.
    const bool styleChanged = style.font != _style.font || style.color != _style.color;
    if (messageId == _messageId && text == _text && !styleChanged && !document()->isEmpty())
        return; // a re-emission of the same row: keep the selection and the emoji as they are
    // Identities contain the message id, so the old emoji cannot match the new message. When only
    // the text or style changes they stay, and rebuild picks out those it can reuse.
    if (messageId != _messageId)
        _emoji.clear();
    _messageId = messageId;
    _text = text;
    _style = style;
    rebuild();
}

void ChatTextContent::fill(QTextDocument *doc, const QString &text, const Style &style,
                           const std::function<std::optional<QString>(const TextRun &)> &objectFor)
{
    doc->setDefaultFont(style.font);
    doc->clear();
    QTextCursor cursor(doc);
    // One layout pass for the whole message, not one per run.
    cursor.beginEditBlock();
    QTextCharFormat plain;
    plain.setFont(style.font);
    plain.setForeground(style.color);
    QTextCharFormat still = plain;
    QFont stillFont = style.font;
    stillFont.setPixelSize(kStillEmojiPx);
    still.setFont(stillFont);

    for (const TextRun &run : emojiRuns(text)) {
        switch (run.kind) {
        case TextRun::Kind::plain:
            cursor.insertText(run.text, plain);
            break;
        case TextRun::Kind::stillEmoji:
            cursor.insertText(run.text, still);
            break;
        case TextRun::Kind::emoji: {
            // No identity means that no object can be shown, so the run stays readable as its
            // text.
            const std::optional<QString> identity = objectFor(run);
            if (!identity) {
                cursor.insertText(run.text, plain);
                break;
            }
            QTextCharFormat object = plain;
            object.setObjectType(kEmojiObjectType);
            object.setProperty(kIdentityProperty, *identity);
            object.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            // An emoji takes one document position however long its source text is: one matched
            // from four characters shifts later positions back by three. Document positions are
            // therefore not offsets into the message text.
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
            break;
        }
        }
    }
    cursor.endEditBlock();
}

void ChatTextContent::rebuild()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Text, _style.color);
    // Selected text keeps its own colour; only the background behind it changes.
    pal.setColor(QPalette::HighlightedText, _style.color);
    setPalette(pal);

    // Collects the emoji this pass uses. Swapping it in afterwards drops those that left the text,
    // while the lambda can still look up the old ones during the fill.
    QHash<QString, std::shared_ptr<LottieEmojiWidget>> kept;
    fill(document(), _text, _style, [&](const TextRun &run) -> std::optional<QString> {
        const QString identity = emojiIdentity(_messageId, run.emojiIndex);
        auto emoji = _emoji.value(identity);
        // The identity holds only the position among the emoji, so after an edit the same index
        // may stand for a different emoji. Comparing the text keeps the old animation from showing
        // in its place.
        if (!emoji || emoji->emojiText() != run.text)
            emoji = std::make_shared<LottieEmojiWidget>(emojiLottiePathForCode(run.code), run.text, identity);
        if (!emoji->load())
            return std::nullopt;
        kept.insert(identity, emoji);
        return identity;
    });
    _emoji = std::move(kept);
    documentChanged();
}

QFont ChatTextContent::defaultFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC"), QStringLiteral("SimSun"),
                      QStringLiteral("Segoe UI"), QStringLiteral("sans-serif")});
    font.setPixelSize(14);
    return font;
}

QSize ChatTextContent::measure(const QString &text, const QFont &font, int maxWidth)
{
    // Rows measure on every bind and width change, and the view again as it lays out.
    static QCache<QString, QSize> sizes(2000);
    // The text comes last, so line breaks inside it cannot be mistaken for the separators. Width
    // and font are part of the key because either can change the wrapping.
    const QString key = QString::number(maxWidth) + u'\n' + font.key() + u'\n' + text;
    if (const QSize *known = sizes.object(key))
        return *known;
    // Static, so the handler outlives each temporary document that registers it.
    static EmojiBoxes boxes;
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.documentLayout()->registerHandler(kEmojiObjectType, &boxes);
    QTextOption wrap = doc.defaultTextOption();
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(wrap);
    // Black is arbitrary, as colour does not affect size. The returned identity is not used
    // either, because the measuring handler gives the same box for every format; only whether
    // there is one matters.
    fill(&doc, text, {font, Qt::black}, [](const TextRun &run) -> std::optional<QString> {
        if (!LottieService::instance().info(emojiLottiePathForCode(run.code)))
            return std::nullopt;
        return QString();
    });
    const QSize size = fitDocument(&doc, maxWidth);
    // The cache takes ownership of the new QSize. Each entry has the default cost of 1, so up to
    // 2000 sizes are kept before older ones are evicted.
    sizes.insert(key, new QSize(size));
    return size;
}

QSize ChatTextContent::measuredSize(int maxWidth)
{
    return measure(_text, _style.font, maxWidth);
}

LottieEmojiWidget *ChatTextContent::emoji(const QString &identity) const
{
    return _emoji.value(identity).get();
}

QStringList ChatTextContent::emojiIdentities() const
{
    QStringList out = _emoji.keys();
    // Hash order is unspecified, so sorting makes the result repeatable. It is string order: index
    // 10 comes before index 2.
    out.sort();
    return out;
}

QRect ChatTextContent::emojiRect(const QString &identity) const
{
    const auto *found = emoji(identity);
    if (!found)
        return {};
    // Emoji record their rectangle in viewport coordinates; the viewport's offset converts it to
    // this widget's.
    return found->lastRect().toAlignedRect().translated(viewport()->geometry().topLeft());
}

QSizeF ChatTextContent::intrinsicSize(QTextDocument *, int, const QTextFormat &)
{
    return emojiBox();
}

void ChatTextContent::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                                 const QTextFormat &format)
{
    if (auto *found = emoji(format.property(kIdentityProperty).toString()))
        found->paint(painter, rect, Clock::current().elapsed());
}

LottieEmojiWidget *ChatTextContent::emojiAt(QPoint viewportPos) const
{
    // Hits are tested against the rectangles of the last paint, so an emoji that has not been
    // drawn yet cannot be found by its place.
    for (const auto &emoji : _emoji) {
        if (emoji->lastRect().contains(viewportPos))
            return emoji.get();
    }
    return nullptr;
}

void ChatTextContent::mousePressEvent(QMouseEvent *event)
{
    const auto *pressed = event->button() == Qt::LeftButton ? emojiAt(event->position().toPoint()) : nullptr;
    // The identity is kept rather than the pointer, because a rebuild between press and release
    // may destroy the emoji.
    _pressedEmoji = pressed ? pressed->identity() : QString();
    SelectionWithCustomLongPress::mousePressEvent(event);
}

void ChatTextContent::mouseReleaseEvent(QMouseEvent *event)
{
    // Read before the base class handles the release, so its handling cannot alter the answer.
    const bool fired = longPressFired();
    SelectionWithCustomLongPress::mouseReleaseEvent(event);
    // Cleared on every path, so a rejected click leaves nothing behind for the next release.
    const QString pressed = std::exchange(_pressedEmoji, QString());
    // A long press or a drag that selected text is not a tap, even if it ends on the emoji where
    // it began.
    if (pressed.isEmpty() || fired || event->button() != Qt::LeftButton || hasSelectedText())
        return;
    auto *released = emojiAt(event->position().toPoint());
    if (!released || released->identity() != pressed)
        return;
    released->_playAnimation();
    // One timer serves all emoji; a second tap while it runs joins the existing ticks.
    if (released->isRunning() && !_ticker)
        _ticker = Clock::current().repeating(kFrameInterval, [this]() { tick(); });
}

void ChatTextContent::tick()
{
    const auto now = Clock::current().elapsed();
    bool running = false;
    for (const auto &emoji : std::as_const(_emoji)) {
        if (emoji->isRunning()) {
            (void)emoji->frameAt(now);
            // Asked again after frameAt, so an emoji that stops while its frame is computed no
            // longer keeps the timer alive.
            running = running || emoji->isRunning();
        }
    }
    // Updating before the timer is dropped also gets the last frame painted.
    viewport()->update();
    if (!running)
        _ticker.reset();
}

QMimeData *ChatTextContent::createMimeDataFromSelection() const
{
    // Copy the emoji as the text they were matched from, not as object placeholders.
    const QTextCursor selection = textCursor();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    QString out;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        // Line breaks in the message became separate blocks when it was inserted. Each block after
        // the first selected one puts its break back.
        if (block.position() > start)
            out += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Cuts the fragment to the selection. For a fragment covering 10 to 15 and a selection
            // from 12 to 14, from is 12 and to is 14, so two characters are taken from offset 2.
            const int from = qMax(start, fragment.position());
            const int to = qMin(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() == kEmojiObjectType) {
                const auto *found = emoji(format.property(kIdentityProperty).toString());
                // Each selected position stands for one whole emoji, so its full source text is
                // added once per position.
                for (int i = from; i < to; ++i)
                    out += found ? found->emojiText() : QString();
            } else {
                out += fragment.text().mid(from - fragment.position(), to - from);
            }
        }
    }
    auto *data = new QMimeData;
    data->setText(out);
    return data;
}

#include "chat_text_content.moc"
