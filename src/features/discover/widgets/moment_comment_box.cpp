/*
 * Builds the input bar from a line edit and a send button, and styles both from the current theme.
 * The bar keeps no copy of the typed text; it only forwards the button's click, and the host reads
 * the field. Two outside influences reach it: the application's input method, whose keyboard
 * height becomes bottom margin, and theme changes, which rebuild the style sheets.
 */
#include "features/discover/widgets/moment_comment_box.h"

#include "core/theme/app_themes.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kSide = 12;
constexpr int kVertical = 8;
constexpr int kFieldRadius = 20;
constexpr int kButtonRadius = 16;

QColor hairlineColor(bool dark)
{
    return dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 31);
}

} // namespace

MomentCommentBox::MomentCommentBox(QString replyToNickName, QWidget *parent)
    : QWidget(parent)
    , _replyToNickName(std::move(replyToNickName))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt no longer clears the background, so paintEvent has to fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);

    _input = new QLineEdit(this);
    _input->setFrame(false);
    _input->setFixedHeight(kFieldHeight);
    _input->setAttribute(Qt::WA_MacShowFocusRect, false);
    _input->setPlaceholderText(hintFor(_replyToNickName));

    _send = new QPushButton(QStringLiteral("发送"), this);
    _send->setFixedHeight(kButtonHeight);
    _send->setCursor(Qt::PointingHandCursor);
    // Enter in the field must not reach the button through a dialog's default button.
    _send->setAutoDefault(false);
    _send->setDefault(false);
    // A click leaves the focus (and the keyboard) with the field; Tab still reaches the button.
    _send->setFocusPolicy(Qt::TabFocus);
    connect(_send, &QPushButton::clicked, this, &MomentCommentBox::sendRequested);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kSide, kVertical, kSide, kVertical);
    row->setSpacing(10);
    row->addWidget(_input, 1);
    row->addWidget(_send);

    QInputMethod *keyboard = QGuiApplication::inputMethod();
    // Both signals are needed because the inset depends on visibility as well as on the rectangle,
    // and either can change alone. The input method belongs to the application; with this widget
    // as receiver, the connections end when the bar is destroyed.
    connect(keyboard, &QInputMethod::keyboardRectangleChanged, this, &MomentCommentBox::_applyKeyboardInset);
    connect(keyboard, &QInputMethod::visibleChanged, this, &MomentCommentBox::_applyKeyboardInset);
    // Run once by hand, as a keyboard that is already up may send no signal.
    _applyKeyboardInset();
    _applyTheme();
}

QString MomentCommentBox::hintFor(const QString &replyToNickName)
{
    if (replyToNickName.isEmpty())
        return QStringLiteral("评论...");
    return QStringLiteral("回复 ") + replyToNickName + QStringLiteral("...");
}

void MomentCommentBox::setReplyToNickName(const QString &name)
{
    if (_replyToNickName == name)
        return;
    _replyToNickName = name;
    _input->setPlaceholderText(hintFor(_replyToNickName));
}

// The keyboard's height is added to the bottom margin, so the bar grows and its row moves up. A
// keyboard 300 high turns the margin of 8 into 308, and a hidden one brings back 8.
void MomentCommentBox::_applyKeyboardInset()
{
    const QInputMethod *keyboard = QGuiApplication::inputMethod();
    const int inset = keyboard->isVisible() ? int(keyboard->keyboardRectangle().height()) : 0;
    layout()->setContentsMargins(kSide, kVertical, kSide, kVertical + std::max(0, inset));
}

// Runs at construction and on each palette or style change. Setting a style sheet makes Qt polish
// the widget again even if the text is the same, so a sheet is replaced only when it differs.
void MomentCommentBox::_applyTheme()
{
    const AppTheme &theme = themeOf(this);
    // Under the app's style sheet the children take no colours from this widget: each gets its own.
    const QString field = QStringLiteral("QLineEdit{background:%1;color:%2;border:none;border-radius:%3px;"
                                         "padding:0 14px;font-size:15px;}")
                              .arg(theme.cardColor.name(), theme.largeBodyColor.name())
                              .arg(kFieldRadius);
    // The hint takes the text colour at half strength from the sheet.
    if (_input->styleSheet() != field)
        _input->setStyleSheet(field);
    const QString button = QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:%2px;"
                                          "padding:0 16px;font-size:14px;font-weight:bold;}")
                               .arg(theme.primaryColor.name())
                               .arg(kButtonRadius);
    if (_send->styleSheet() != button)
        _send->setStyleSheet(button);
    update();
}

void MomentCommentBox::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        _applyTheme();
}

void MomentCommentBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const AppTheme &theme = themeOf(this);
    // Covers the whole widget, as the opaque paint attribute demands.
    p.fillRect(rect(), theme.pageBackground);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hairlineColor(theme.isDark), 0.5));
    // A pen 0.5 wide centred at 0.25 covers the top half pixel, so none of it is cut off at the
    // edge.
    p.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
}
