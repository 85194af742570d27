/*
 * Draws a bundled picture stretched over a fixed square; a path that does not load leaves the
 * button blank but still clickable.
 */
#include "features/chat/widgets/chat_picture_button.h"

#include <QPainter>

ChatPictureButton::ChatPictureButton(const QString &objectName, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(objectName);
    // A click leaves the keyboard focus where it was, for example in a text field.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
}

void ChatPictureButton::setPicture(const QString &resource)
{
    if (resource == _resource)
        return;
    _resource = resource;
    _picture = QPixmap(resource);
    update();
}

void ChatPictureButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_picture.isNull())
        p.drawPixmap(rect(), _picture);
}
