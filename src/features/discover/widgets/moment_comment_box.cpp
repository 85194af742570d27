#include "features/discover/widgets/moment_comment_box.h"

#include "core/theme/app_themes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

MomentCommentBox::MomentCommentBox(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    _input = new QLineEdit(this);
    _input->setObjectName(QStringLiteral("momentCommentInput"));
    _input->setFrame(false);
    _input->setFixedHeight(36);
    _input->setPlaceholderText(hintFor(QString()));
    row->addWidget(_input, 1);
    _send = new QPushButton(QStringLiteral("发送"), this);
    _send->setObjectName(QStringLiteral("momentCommentSend"));
    _send->setCursor(Qt::PointingHandCursor);
    _send->setFixedHeight(32);
    _send->setMinimumWidth(64);
    row->addWidget(_send);
    connect(_send, &QPushButton::clicked, this, &MomentCommentBox::sendRequested);
    _applyTheme();
}

QString MomentCommentBox::hintFor(const QString &replyToNickName)
{
    return replyToNickName.isEmpty() ? QStringLiteral("评论...") : QStringLiteral("回复 ") + replyToNickName + QStringLiteral("...");
}

void MomentCommentBox::setReplyToNickName(const QString &name)
{
    _input->setPlaceholderText(hintFor(name));
}

void MomentCommentBox::_applyTheme()
{
    const AppTheme &theme = themeOf(this);
    const bool dark = isDarkMode(this);
    _input->setStyleSheet(QStringLiteral("QLineEdit#momentCommentInput { background: %1; color: %2; border: none;"
                                         " border-radius: 18px; padding: 0 14px; font-size: 15px; }")
                              .arg((dark ? QColor(0x2A, 0x2C, 0x3C) : QColor(0xF2, 0xF3, 0xF7)).name(),
                                   theme.largeBodyColor.name()));
    _send->setStyleSheet(QStringLiteral("QPushButton#momentCommentSend { background: %1; color: white; border: none;"
                                        " border-radius: 16px; font-size: 14px; font-weight: bold; padding: 0 16px; }")
                             .arg(theme.primaryColor.name()));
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
    p.fillRect(rect(), theme.cardColor);
    p.fillRect(QRectF(0, 0, width(), 0.5), theme.dividerColor);
}
