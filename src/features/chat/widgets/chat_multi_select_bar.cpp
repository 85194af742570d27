/*
 * Shows how many messages are picked and offers cancel, forward, collect and delete as buttons
 * that do no work of their own. Each click is passed on as a signal of the bar, so the owner acts
 * on it and reports the new number back through setCount(). Icons and the red of the delete button
 * come from _applyTheme(), which runs once at construction and again on a palette change. The
 * background is painted by the bar itself, beneath its child buttons.
 */
#include "features/chat/widgets/chat_multi_select_bar.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace {

constexpr int kPicture = 20;
const QColor kDeleteRed(0xFF, 0x4A, 0x5C);

QToolButton *actionButton(const QString &label, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(label);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(kPicture, kPicture));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The bundled picture, else the drawn mark of the same size.
QIcon pictureOr(const QString &resource, const QString &fallback, const QColor &colour)
{
    // A path that is not in the resources gives a null pixmap rather than an error, and that
    // selects the drawn mark.
    const QPixmap picture(resource);
    // The colour tints the drawn mark alone; a bundled picture keeps its own colours, which is why
    // _applyTheme() picks between dark and light files.
    return picture.isNull() ? AppIcon::icon(fallback, kPicture, colour) : QIcon(picture);
}

} // namespace

ChatMultiSelectBar::ChatMultiSelectBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 16, 0);
    row->setSpacing(8);
    _cancel = new QToolButton(this);
    _cancel->setToolTip(QStringLiteral("取消"));
    _cancel->setAutoRaise(true);
    _cancel->setIconSize(QSize(22, 22));
    _cancel->setCursor(Qt::PointingHandCursor);
    _count = new QLabel(this);
    _count->setTextFormat(Qt::PlainText);
    row->addWidget(_cancel);
    row->addWidget(_count);
    // The stretch takes the spare width, keeping cancel and the count on the left and the three
    // actions on the right.
    row->addStretch(1);
    _forward = actionButton(QStringLiteral("转发"), this);
    _collect = actionButton(QStringLiteral("收藏"), this);
    _delete = actionButton(QStringLiteral("删除"), this);
    row->addWidget(_forward);
    row->addSpacing(12);
    row->addWidget(_collect);
    row->addSpacing(12);
    row->addWidget(_delete);
    connect(_cancel, &QToolButton::clicked, this, &ChatMultiSelectBar::cancelRequested);
    connect(_forward, &QToolButton::clicked, this, &ChatMultiSelectBar::forwardRequested);
    connect(_collect, &QToolButton::clicked, this, &ChatMultiSelectBar::collectRequested);
    connect(_delete, &QToolButton::clicked, this, &ChatMultiSelectBar::deleteRequested);
    // Both calls dereference the buttons and the label, so they have to stay after the creation of
    // those children.
    setCount(0);
    _applyTheme();
}

// With 3 picked the label reads "已选择 3/50 项" and the three actions are enabled; with 0 they are
// disabled while cancel stays usable.
void ChatMultiSelectBar::setCount(int count)
{
    // The bar shows what it is given; the limit is the chat screen's.
    _count->setText(QStringLiteral("已选择 ") + QString::number(count) + QStringLiteral("/%1 项").arg(kMaxPicked));
    for (QToolButton *b : {_forward, _collect, _delete})
        b->setEnabled(count > 0);
}

QString ChatMultiSelectBar::countText() const
{
    return _count->text();
}

void ChatMultiSelectBar::_applyTheme()
{
    const AppTheme &theme = themeOf(this);
    const bool dark = isDarkMode(this);
    _cancel->setIcon(AppIcon::icon(QStringLiteral("close"), 22, theme.inkColor));
    _forward->setIcon(pictureOr(dark ? QStringLiteral(":/assets/icons/chat/zhuanfa.png")
                                     : QStringLiteral(":/assets/icons/chat/zhuanfa_Light.png"),
                                QStringLiteral("forward"), theme.inkColor));
    _collect->setIcon(pictureOr(dark ? QStringLiteral(":/assets/icons/chat/shoucang_icon.png")
                                     : QStringLiteral(":/assets/icons/chat/shoucang_icon_Light.png"),
                                QStringLiteral("star_border"), theme.inkColor));
    _delete->setIcon(pictureOr(QStringLiteral(":/assets/icons/chat/delete.png"), QStringLiteral("delete_outline"),
                               kDeleteRed));
    // setColor() without a colour group covers the disabled group too, so the entries stay red
    // when nothing is picked. Setting this palette notifies the button, not the bar, so
    // changeEvent() does not call back into here.
    QPalette red = _delete->palette();
    red.setColor(QPalette::ButtonText, kDeleteRed);
    red.setColor(QPalette::WindowText, kDeleteRed);
    _delete->setPalette(red);
}

void ChatMultiSelectBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        _applyTheme();
}

void ChatMultiSelectBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const AppTheme &theme = themeOf(this);
    p.fillRect(rect(), theme.cardColor);
    // Drawn after the card fill, which would otherwise cover this one-pixel line.
    p.fillRect(QRect(0, 0, width(), 1), theme.dividerColor);
}
