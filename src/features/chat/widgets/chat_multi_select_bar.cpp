#include "features/chat/widgets/chat_multi_select_bar.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace {

QToolButton *actionButton(const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setToolTip(tip);
    b->setText(tip);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(22, 22));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

ChatMultiSelectBar::ChatMultiSelectBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    _cancel = actionButton(QStringLiteral("取消"), this);
    _cancel->setToolButtonStyle(Qt::ToolButtonTextOnly);
    _count = new QLabel(this);
    _count->setTextFormat(Qt::PlainText);
    row->addWidget(_cancel);
    row->addWidget(_count, 1);
    _forward = actionButton(QStringLiteral("转发"), this);
    _collect = actionButton(QStringLiteral("收藏"), this);
    _delete = actionButton(QStringLiteral("删除"), this);
    row->addWidget(_forward);
    row->addWidget(_collect);
    row->addWidget(_delete);
    connect(_cancel, &QToolButton::clicked, this, &ChatMultiSelectBar::cancelRequested);
    connect(_forward, &QToolButton::clicked, this, &ChatMultiSelectBar::forwardRequested);
    connect(_collect, &QToolButton::clicked, this, &ChatMultiSelectBar::collectRequested);
    connect(_delete, &QToolButton::clicked, this, &ChatMultiSelectBar::deleteRequested);
    setCount(0);
    _applyTheme();
}

void ChatMultiSelectBar::setCount(int count)
{
    _count->setText(QStringLiteral("已选择 ") + QString::number(count) + QStringLiteral("/%1 项").arg(kMaxPicked));
}

QString ChatMultiSelectBar::countText() const
{
    return _count->text();
}

void ChatMultiSelectBar::_applyTheme()
{
    const AppTheme &theme = themeOf(this);
    _forward->setIcon(AppIcon::icon(QStringLiteral("shortcut"), 22, theme.inkColor));
    _collect->setIcon(AppIcon::icon(QStringLiteral("star_border"), 22, theme.inkColor));
    _delete->setIcon(AppIcon::icon(QStringLiteral("delete_outline"), 22, theme.dangerColor));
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
    p.fillRect(QRect(0, 0, width(), 1), theme.dividerColor);
}
