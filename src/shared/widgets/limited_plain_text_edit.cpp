/*
 * Caps the text at a number of UTF-16 units and sizes the field to its lines. Keys, input method
 * commits and pastes are checked against room() before the edit happens. Changes then reach
 * _enforce through textChanged, which puts back the last accepted text if the cap was passed,
 * remembers the result and has _fit set the height.
 */
#include "shared/widgets/limited_plain_text_edit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace {

// The longest start of text of at most room units that does not end inside a surrogate pair.
QString fitting(const QString &text, int room)
{
    if (room <= 0)
        return {};
    if (text.size() <= room)
        return text;
    int n = room;
    // With a room of 3 and a two-unit emoji after "ab", the third unit is its high half, so only
    // "ab" is kept.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

} // namespace

// At least one line, so that the clamp in _fit has a valid range.
LimitedPlainTextEdit::LimitedPlainTextEdit(int maxLength, int maxLines, QWidget *parent)
    : QPlainTextEdit(parent)
    , _maxLength(std::max(0, maxLength))
    , _maxLines(std::max(1, maxLines))
{
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &LimitedPlainTextEdit::_enforce);
    _fit();
}

int LimitedPlainTextEdit::room() const
{
    // Selected text counts as free because the edit replaces it: a limit of 10, 10 units held and
    // 3 selected leave 3.
    const QTextCursor c = textCursor();
    const int length = int(toPlainText().size());
    return _maxLength - (length - (c.selectionEnd() - c.selectionStart()));
}

void LimitedPlainTextEdit::keyPressEvent(QKeyEvent *event)
{
    // Return arrives as "\r", which is not printable, hence its own test. Backspace and shortcuts
    // go on to the base class even when the field is full.
    const QString text = event->text();
    const bool inserts = !text.isEmpty() && (text.at(0).isPrint() || text == QLatin1String("\r"))
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (inserts && int(text.size()) > room()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LimitedPlainTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() && int(event->commitString().size()) > room()) {
        // The composition goes; what it would commit does not fit.
        QInputMethodEvent cleared(QString(), {});
        QPlainTextEdit::inputMethodEvent(&cleared);
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void LimitedPlainTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    const QString text = fitting(source->text(), room());
    if (!text.isEmpty())
        textCursor().insertText(text);
}

void LimitedPlainTextEdit::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        _fit();
}

void LimitedPlainTextEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    _fit();
}

void LimitedPlainTextEdit::_enforce()
{
    // Whatever came past the guards above (a program's setPlainText, a drop) is put back.
    if (toPlainText().size() > _maxLength) {
        // Without the blocker setPlainText would emit textChanged and enter this method again.
        const QSignalBlocker block(this);
        setPlainText(_accepted.size() <= _maxLength ? _accepted : fitting(toPlainText(), _maxLength));
        moveCursor(QTextCursor::End);
    }
    _accepted = toPlainText();
    _fit();
}

void LimitedPlainTextEdit::_fit()
{
    int lines = 0;
    // Wrapped lines count, not just paragraphs; a block not laid out yet has no lines and counts
    // as one.
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    const int visible = std::clamp(lines, 1, _maxLines);
    const QMargins m = contentsMargins();
    // Six lines with _maxLines 4, a line spacing of 20 and a document margin of 4 give 4 * 20 + 8
    // = 88, plus the contents margins.
    const int height = visible * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + m.top() + m.bottom();
    _visibleLines = visible;
    // Below the last line it grows to, the whole text is in view: no bar.
    setVerticalScrollBarPolicy(lines > _maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // resizeEvent leads back here after setFixedHeight, so a height already fixed is not set
    // again.
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}
