#include "features/chat/widgets/selection_with_custom_long_press.h"

#include "core/common/clock.h"
#include "features/chat/widgets/chat_selection_manager.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextDocument>

#include <cmath>

using namespace std::chrono_literals;

SelectionWithCustomLongPress::SelectionWithCustomLongPress(QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The bubble paints the fill behind the text.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    viewport()->setCursor(Qt::IBeamCursor);
    connect(ChatSelectionManager::instance(), &ChatSelectionManager::onClear, this,
            &SelectionWithCustomLongPress::onClear);
}

SelectionWithCustomLongPress::~SelectionWithCustomLongPress() = default;

void SelectionWithCustomLongPress::setSelectionColors(const QColor &selectionColor, const QColor &handleColor)
{
    _selectionColor = selectionColor;
    _handleColor = handleColor;
    QPalette pal = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, selectionColor);
        // The text keeps its colour under the translucent highlight.
        pal.setColor(group, QPalette::HighlightedText, pal.color(group, QPalette::Text));
    }
    setPalette(pal);
}

void SelectionWithCustomLongPress::setMaximumTextWidth(int width)
{
    if (width == _maxTextWidth)
        return;
    _maxTextWidth = qMax(1, width);
    relayout();
}

QString SelectionWithCustomLongPress::selectedText() const
{
    return textCursor().selection().toPlainText();
}

bool SelectionWithCustomLongPress::hasSelectedText() const
{
    const QTextCursor cursor = textCursor();
    return cursor.selectionStart() != cursor.selectionEnd();
}

void SelectionWithCustomLongPress::documentChanged()
{
    relayout();
}

void SelectionWithCustomLongPress::relayout()
{
    // The view would wrap at its current width while the text is fitted.
    setLineWrapColumnOrWidth(QWIDGETSIZE_MAX);
    const QSize size = measuredSize(_maxTextWidth);
    setLineWrapColumnOrWidth(size.width());
    if (size != _laidOut) {
        _laidOut = size;
        setFixedSize(size);
        updateGeometry();
    }
    // The whole text is shown, so it always starts at the top left; a view of the same size
    // gets no resize to reset it.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

QSize SelectionWithCustomLongPress::measuredSize(int maxWidth)
{
    return fitDocument(document(), maxWidth);
}

QSize SelectionWithCustomLongPress::fitDocument(QTextDocument *doc, int maxWidth)
{
    // Unbounded, so the widest line is its natural width, whatever width came before.
    doc->setTextWidth(QWIDGETSIZE_MAX);
    const int ideal = int(std::ceil(doc->idealWidth()));
    const int width = qMax(1, qMin(ideal, qMax(1, maxWidth)));
    doc->setTextWidth(width);
    return {width, int(std::ceil(doc->size().height()))};
}

QSize SelectionWithCustomLongPress::sizeHint() const
{
    return _laidOut.isValid() ? _laidOut : QSize(1, 1);
}

QSize SelectionWithCustomLongPress::minimumSizeHint() const
{
    return sizeHint();
}

void SelectionWithCustomLongPress::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // QTextEdit re-wraps at the viewport width; keep the width chosen in relayout.
    if (_laidOut.isValid() && document()->textWidth() != _laidOut.width())
        document()->setTextWidth(_laidOut.width());
    verticalScrollBar()->setValue(0);
}

void SelectionWithCustomLongPress::showEvent(QShowEvent *event)
{
    // A text edit scrolls to its caret when first shown, and filling the text left the caret
    // at its end: a wrapped text showed its last line in a bubble of all its height.
    QTextEdit::showEvent(event);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

void SelectionWithCustomLongPress::wheelEvent(QWheelEvent *event)
{
    // The whole text is shown; the list around it scrolls.
    event->ignore();
}

void SelectionWithCustomLongPress::keyPressEvent(QKeyEvent *event)
{
    QTextEdit::keyPressEvent(event);
    verticalScrollBar()->setValue(0);
}

void SelectionWithCustomLongPress::cancelTimer()
{
    _timer.reset();
}

void SelectionWithCustomLongPress::mousePressEvent(QMouseEvent *event)
{
    _longPressFired = false;
    cancelTimer();
    // A long press is a held primary button; the right button has its own menu, and the open
    // menu takes its release, so a timer for it would open a second one.
    if (event->button() != Qt::LeftButton) {
        _downPosition.reset();
        QTextEdit::mousePressEvent(event);
        return;
    }
    _downPosition = event->globalPosition().toPoint();
    _timer = Clock::current().singleShot(std::chrono::milliseconds(kLongPressMs), [this]() {
        _longPressFired = true;
        if (_onLongPress && _downPosition)
            _onLongPress(*_downPosition);
    });
    QTextEdit::mousePressEvent(event);
}

void SelectionWithCustomLongPress::mouseMoveEvent(QMouseEvent *event)
{
    if (_downPosition) {
        const QPointF delta = event->globalPosition() - QPointF(*_downPosition);
        if (std::hypot(delta.x(), delta.y()) > kMoveTolerancePx)
            cancelTimer();
    }
    QTextEdit::mouseMoveEvent(event);
}

void SelectionWithCustomLongPress::mouseReleaseEvent(QMouseEvent *event)
{
    cancelTimer();
    QTextEdit::mouseReleaseEvent(event);
}

void SelectionWithCustomLongPress::contextMenuEvent(QContextMenuEvent *event)
{
    if (_longPressFired) {
        // The message menu took this press.
        event->accept();
        return;
    }
    if (!hasSelectedText()) {
        // No selection: the bubble's own menu.
        event->ignore();
        return;
    }
    QMenu *menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    _menu = menu;
    menu->popup(event->globalPos());
    event->accept();
}

void SelectionWithCustomLongPress::focusOutEvent(QFocusEvent *event)
{
    // The selection stays; its menu goes when another field takes the keyboard.
    if (_menu && event->reason() != Qt::PopupFocusReason)
        _menu->close();
    QTextEdit::focusOutEvent(event);
}

void SelectionWithCustomLongPress::onClear()
{
    if (!hasSelectedText())
        return;
    if (_menu)
        _menu->close();
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
}
