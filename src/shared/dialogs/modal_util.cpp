/*
 * Builds modal cards with a title, a body and two buttons, and turns the way each one closes into
 * an optional result. buildFrame() makes the common card, the public functions fill its body, and
 * the overlay layer shows it and returns an entry. Button handlers close that entry with a value
 * or without one, and the waiting coroutine reads it back: an invalid QVariant becomes nullopt.
 * ModalTextArea serves the multi-line input, keeping its own length limit and height, while the
 * input dialog resizes the card around it.
 */
#include "shared/dialogs/modal_util.h"

#include "shared/dialogs/dialog_style.h"
#include "shared/widgets/overlay_layer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QEvent>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Plain pointers into one widget tree: the buttons are created under content and body is a layout
// nested in content's layout, so they live no longer than content does.
struct Frame {
    QWidget *content = nullptr;
    QVBoxLayout *body = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *confirm = nullptr;
    QPushButton *closeMark = nullptr;
};

// Title, body, and the two equal buttons; the caller fills the body.
Frame buildFrame(QWidget *context, const QString &title, const QString &cancelText, const QString &confirmText,
                 bool destructive = false)
{
    const DialogColors colors = DialogColors::of(context);
    Frame f;
    f.content = new QWidget;
    f.content->setObjectName(QStringLiteral("modalDialog"));
    dialog_style::fillCard(f.content, colors.card);
    auto *outer = new QVBoxLayout(f.content);
    // The right margin is split so that the close mark can sit 12 px from the edge, while inner
    // adds another 12 and its content ends 24 px in, matching the left side.
    outer->setContentsMargins(24, 12, 12, 24);
    outer->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->addStretch(1);
    f.closeMark = dialog_style::closeMark(f.content, colors.subtle);
    top->addWidget(f.closeMark);
    outer->addLayout(top);

    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(0, 0, 12, 0);
    inner->setSpacing(16);
    QLabel *heading = dialog_style::label(title, f.content, 18, true, colors.title);
    heading->setObjectName(QStringLiteral("modalTitle"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    inner->addWidget(heading);
    f.body = new QVBoxLayout;
    f.body->setSpacing(0);
    inner->addLayout(f.body);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    f.cancel = dialog_style::plainButton(cancelText, f.content, colors.body, colors.field);
    f.cancel->setObjectName(QStringLiteral("modalCancel"));
    // The destructive colour comes from the theme of the context, since content has no parent yet
    // to take one from.
    f.confirm = destructive ? dialog_style::filledButton(confirmText, f.content, themeOf(context).dangerColor)
                            : dialog_style::gradientButton(confirmText, f.content);
    f.confirm->setObjectName(QStringLiteral("modalConfirm"));
    buttons->addWidget(f.cancel, 1);
    buttons->addWidget(f.confirm, 1);
    inner->addSpacing(8);
    inner->addLayout(buttons);
    outer->addLayout(inner);
    return f;
}

OverlayLayer::Options dialogOptions()
{
    OverlayLayer::Options o;
    o.barrierLabel = QStringLiteral("Dismiss");
    o.transitionMs = 200;
    o.startScale = 0.95;
    o.cornerRadius = 16;
    return o;
}

int heightAt(QWidget *content, int width)
{
    return dialog_style::heightFor(content, width);
}

// Shows the frame and waits: true for confirm, false for cancel or the close mark, nothing for a
// tap outside, which only a dismissible dialog takes.
QCoro::Task<std::optional<bool>> answerOf(OverlayLayer *layer, Frame f, int width, bool dismissible)
{
    // Barrier dismissal is the one option that varies here; the buttons and the close mark work
    // whether it is on or off.
    OverlayLayer::Options options = dialogOptions();
    options.barrierDismissible = dismissible;
    // The height is measured here, so the caller must have filled f.body before this call.
    OverlayEntry *entry = layer->showDialog(f.content, QSize(width, heightAt(f.content, width)), options);
    // The entry is the context object of these connections, so Qt drops them when it is destroyed
    // and no handler runs with a dangling entry.
    QObject::connect(f.confirm, &QPushButton::clicked, entry, [entry] { entry->close(true); });
    QObject::connect(f.cancel, &QPushButton::clicked, entry, [entry] { entry->close(false); });
    QObject::connect(f.closeMark, &QPushButton::clicked, entry, [entry] { entry->close(false); });
    const QVariant result = co_await entry->result();
    // A valid QVariant holding false is a real answer, so validity has to be tested before
    // toBool(), which would turn "no answer" into false as well.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toBool();
}

} // namespace

ModalTextArea::ModalTextArea(int maxLength, int maxLines, QWidget *parent)
    : QPlainTextEdit(parent)
    , _maxLength(std::max(0, maxLength))
    , _maxLines(std::max(2, maxLines))
{
    setObjectName(QStringLiteral("modalField"));
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    // Connected in the constructor, so enforce() runs before any textChanged handler added later;
    // those handlers see text already cut and a height already fitted.
    connect(this, &QPlainTextEdit::textChanged, this, &ModalTextArea::enforce);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &ModalTextArea::fit);
    fit();
}

// Text lines plus the document margin at top and bottom and the widget's own margins. With a line
// spacing of 20, a document margin of 4 and no widget margins, three lines need 3 * 20 + 8 = 68.
int ModalTextArea::heightForLines(int lines) const
{
    const QMargins m = contentsMargins();
    return lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + m.top() + m.bottom();
}

void ModalTextArea::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    // The style sheet sets the font only once the field is polished.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit();
}

// The number of wrapped lines depends on the field's width, so the height is fitted again once the
// field is shown.
void ModalTextArea::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    fit();
}

void ModalTextArea::enforce()
{
    const QString text = toPlainText();
    if (text.size() > _maxLength) {
        // The over-long edit is refused as a whole, as a one-line field does.
        QTextCursor c = textCursor();
        // setPlainText() resets the cursor, so its position is saved first and later clamped to
        // the shortened text.
        const int pos = c.position();
        // Without the blocker, setPlainText() would emit textChanged and enter enforce() again. It
        // also holds back blockCountChanged, which is why fit() is called explicitly below.
        const QSignalBlocker block(this);
        // The first _maxLength characters stay. With a limit of 5, typing X after "ab" in "abcde"
        // gives "abXcde", which is cut to "abXcd" with the cursor still after the X.
        setPlainText(text.left(_maxLength));
        c = textCursor();
        c.setPosition(std::min<int>(pos, _maxLength));
        setTextCursor(c);
    }
    fit();
}

void ModalTextArea::fit()
{
    int lines = 0;
    // Counts wrapped lines, not just paragraphs. A block that has not been laid out reports zero
    // lines and still counts as one.
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    // With _maxLines = 3, one line of text still shows 3, four lines show 4, and nine lines show 5
    // and scroll.
    _visibleLines = std::clamp(lines, _maxLines, _maxLines + 2);
    setFixedHeight(heightForLines(_visibleLines));
}

QCoro::Task<std::optional<bool>> ModalUtil::showConfirmDialog(QWidget *context, QString title, QString message,
                                                              QString confirmText, QString cancelText,
                                                              bool destructive, bool dismissible)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        co_return std::nullopt;
    const DialogColors colors = DialogColors::of(context);
    Frame f = buildFrame(context, title, cancelText, confirmText, destructive);
    QLabel *text = dialog_style::label(message, f.content, 15, false, colors.body);
    text->setObjectName(QStringLiteral("modalMessage"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    f.body->addWidget(text);

    const std::optional<bool> answer = co_await answerOf(layer, f, kDialogWidth, dismissible);
    co_return answer;
}

QCoro::Task<std::optional<bool>> ModalUtil::showContentDialog(QWidget *context, QString title, QWidget *body,
                                                              QString confirmText, QString cancelText, int width)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer) {
        // The function owns body from the moment it is called, so it must free it when there is no
        // frame to put it in.
        delete body;
        co_return std::nullopt;
    }
    Frame f = buildFrame(context, title, cancelText, confirmText);
    // From here on the body belongs to the card and is destroyed with it.
    body->setParent(f.content);
    f.body->addWidget(body);
    const std::optional<bool> answer = co_await answerOf(layer, f, width, true);
    co_return answer;
}

QCoro::Task<std::optional<QString>> ModalUtil::showInputDialog(QWidget *context, QString title, QString hintText,
                                                               int maxLength, std::optional<QString> initialValue,
                                                               int maxLines)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        co_return std::nullopt;
    const DialogColors colors = DialogColors::of(context);
    Frame f = buildFrame(context, title, QStringLiteral("取消"), QStringLiteral("保存"));
    auto *box = new QWidget(f.content);
    box->setObjectName(QStringLiteral("modalFieldBox"));
    box->setStyleSheet(QStringLiteral("QWidget#modalFieldBox { background: %1; border-radius: 10px; }"
                                      " QLineEdit, QPlainTextEdit { background: transparent; border: none; color: %2;"
                                      " font-size: 15px; }")
                           .arg(colors.field.name(), colors.title.name()));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 8, 12, 8);
    std::function<QString()> read;
    QWidget *field = nullptr;
    // Both branches leave the same two things behind, a reader for the final text and the widget
    // to focus, so the code below needs no knowledge of the field's kind except for growth.
    if (maxLines <= 1) {
        auto *line = new QLineEdit(box);
        line->setObjectName(QStringLiteral("modalField"));
        // Set before the text, so that an initial value that is too long is cut as well.
        line->setMaxLength(std::max(0, maxLength));
        line->setPlaceholderText(hintText);
        line->setText(initialValue.value_or(QString()));
        line->setMinimumHeight(28);
        // Enter goes through the button's click and so takes the same path as the mouse. In the
        // multi-line field Enter inserts a line break, and saving needs the button.
        QObject::connect(line, &QLineEdit::returnPressed, f.confirm, &QPushButton::click);
        read = [line] { return line->text(); };
        field = line;
    } else {
        auto *area = new ModalTextArea(maxLength, maxLines, box);
        area->setPlaceholderText(hintText);
        area->setPlainText(initialValue.value_or(QString()));
        read = [area] { return area->toPlainText(); };
        field = area;
    }
    boxLayout->addWidget(field);
    f.body->addWidget(box);

    OverlayEntry *entry = layer->showDialog(f.content, QSize(kDialogWidth, heightAt(f.content, kDialogWidth)),
                                            dialogOptions());
    field->setFocus(Qt::OtherFocusReason);
    // A multi-line field grows; the card follows it.
    if (auto *area = qobject_cast<ModalTextArea *>(field)) {
        QPointer<QWidget> content = f.content;
        // Runs after the field's own enforce(), so the measured card height already includes the
        // field's new height.
        QObject::connect(area, &QPlainTextEdit::textChanged, entry, [entry, content] {
            if (content)
                entry->setCardSize(QSize(kDialogWidth, heightAt(content, kDialogWidth)));
        });
    }
    // The text is read at the moment of the click. An empty string still makes a valid QVariant,
    // so saving an empty field differs from cancelling.
    QObject::connect(f.confirm, &QPushButton::clicked, entry, [entry, read] { entry->close(read().trimmed()); });
    // Closed without a value, unlike in answerOf(): here cancel, the close mark and a tap outside
    // all end as nullopt.
    QObject::connect(f.cancel, &QPushButton::clicked, entry, [entry] { entry->close(); });
    QObject::connect(f.closeMark, &QPushButton::clicked, entry, [entry] { entry->close(); });
    const QVariant result = co_await entry->result();
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}
