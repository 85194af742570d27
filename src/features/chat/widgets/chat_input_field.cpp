/*
 * Keeps a plain-text edit as tall as its text, within bounds set by the owner. Changes to the
 * document's size, the widget's size, the bounds or the line spacing all end in refit(), which
 * fixes the height and tells the layout to ask for the size hints again. Pasted and dropped data
 * goes to the paste hook first and is inserted as plain text only when the hook declines it.
 */
#include "features/chat/widgets/chat_input_field.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

ChatInputField::ChatInputField(QWidget *parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("chatInputField"));
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = font();
    f.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC"), QStringLiteral("SimSun"),
                   QStringLiteral("Segoe UI"), QStringLiteral("sans-serif")});
    // Sized in pixels because lineSpacing() multiplies pixelSize(), which is -1 for a font sized
    // in points.
    f.setPixelSize(14);
    setFont(f);
    document()->setDefaultFont(f);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { refit(); });
}

void ChatInputField::setHeightBounds(int minHeight, int maxHeight, int minLines)
{
    _minHeight = minHeight;
    _maxHeight = maxHeight;
    _minLines = minLines;
    refit();
}

void ChatInputField::setLineHeight(qreal factor)
{
    if (qFuzzyCompare(_lineHeight, factor))
        return;
    _lineHeight = factor;
    applyLineHeight();
    refit();
}

int ChatInputField::lineSpacing() const
{
    // A factor means that many times the text size, as in the desktop field's 14 x 1.6.
    if (_lineHeight > 1.0)
        return int(std::lround(font().pixelSize() * _lineHeight));
    return fontMetrics().lineSpacing();
}

void ChatInputField::applyLineHeight()
{
    // New blocks inherit the format of the one they split from, so setting every block
    // once (and again whenever the whole text is replaced) keeps the spacing.
    QTextBlockFormat format;
    if (_lineHeight > 1.0)
        format.setLineHeight(lineSpacing(), QTextBlockFormat::FixedHeight);
    else
        format.setLineHeight(0, QTextBlockFormat::SingleHeight);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    const bool undo = document()->isUndoRedoEnabled();
    // Off during the merge, so the spacing never becomes an undo step; switching it off also
    // clears the undo history.
    document()->setUndoRedoEnabled(false);
    all.mergeBlockFormat(format);
    document()->setUndoRedoEnabled(undo);
}

bool ChatInputField::hasPreedit() const
{
    const QTextLayout *layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

void ChatInputField::setTextAndSelection(const QString &text, int base, int extent)
{
    if (toPlainText() != text) {
        // Holds back textChanged, so listeners do not take a text set by the caller for typing.
        // The blocker ends before the caret moves below.
        const QSignalBlocker block(this);
        setPlainText(text);
        applyLineHeight();
    }
    QTextCursor c(document());
    const int length = int(text.size());
    // base is the anchor and extent the caret. Both are clamped: with 5 characters, 9 becomes 5
    // and -1 becomes 0.
    c.setPosition(std::clamp(base, 0, length));
    c.setPosition(std::clamp(extent, 0, length), QTextCursor::KeepAnchor);
    setTextCursor(c);
    refit();
}


QSize ChatInputField::sizeHint() const
{
    return {QTextEdit::sizeHint().width(), _fitted > 0 ? _fitted : _minHeight};
}

QSize ChatInputField::minimumSizeHint() const
{
    return {0, _fitted > 0 ? _fitted : _minHeight};
}

void ChatInputField::refit()
{
    // The document's size holds its own margins; the frame comes on top.
    const int frame = 2 * frameWidth();
    const int content = int(std::ceil(document()->size().height())) + frame;
    // The floor for minLines: 3 lines of 14 px text at 1.6, a document margin of 4 and no frame
    // give 3 * 22 + 8 = 74.
    const int lines = _minLines * lineSpacing() + int(std::ceil(2 * document()->documentMargin())) + frame;
    const int h = std::clamp(std::max(content, lines), std::max(_minHeight, lines), std::max(_maxHeight, lines));
    if (h == _fitted)
        return;
    // Stored before setFixedHeight(), whose resize event calls refit() again; the nested call
    // finds the same height and stops.
    _fitted = h;
    setFixedHeight(h);
    updateGeometry();
}

void ChatInputField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    refit();
}

bool ChatInputField::canInsertFromMimeData(const QMimeData *source) const
{
    // Plain-text mode would refuse an image without text, and the paste hook would then never see
    // it.
    return source && (source->hasUrls() || source->hasImage() || QTextEdit::canInsertFromMimeData(source));
}

void ChatInputField::insertFromMimeData(const QMimeData *source)
{
    if (!source)
        return;
    if (_pasteHook && _pasteHook(source))
        return;
    // Plain text only; a rich source never brings its markup in.
    if (source->hasText())
        insertPlainText(source->text());
}
