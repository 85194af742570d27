#include "shared/widgets/desktop_empty_panel.h"

#include "core/theme/app_themes.h"

#include <QPainter>
#include <QPainterPath>

DesktopEmptyPanel::DesktopEmptyPanel(QString imagePath, QString title, QString hint, QWidget *parent)
    : QWidget(parent)
    , _title(std::move(title))
    , _hint(std::move(hint))
{
    setObjectName(QStringLiteral("DesktopEmptyPanel"));
    if (!imagePath.isEmpty())
        _picture.load(imagePath.startsWith(QLatin1Char(':')) ? imagePath : QLatin1Char(':') + imagePath);
}

void DesktopEmptyPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeExtension &ext = themeExt(this);
    const int column = 120 + 16 + 24 + 8 + 20;
    int y = (height() - column) / 2;
    const QRect pic((width() - 120) / 2, y, 120, 120);
    if (!_picture.isNull()) {
        p.drawPixmap(pic, _picture);
    } else {
        QColor tint = ext.primaryColor;
        tint.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(pic);
        // A chat-bubble outline.
        QPainterPath bubble;
        const QRectF b = QRectF(pic).adjusted(34, 38, -34, -44);
        bubble.addRoundedRect(b, 10, 10);
        bubble.moveTo(b.left() + 12, b.bottom());
        bubble.lineTo(b.left() + 6, b.bottom() + 10);
        bubble.lineTo(b.left() + 22, b.bottom());
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ext.primaryColor, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(bubble);
    }
    y += 120 + 16;
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(16);
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, y, width(), 24), Qt::AlignCenter, _title);
    y += 24 + 8;
    f.setBold(false);
    f.setPixelSize(13);
    p.setFont(f);
    QColor sub = ext.subTextColor;
    sub.setAlphaF(0.8);
    p.setPen(sub);
    p.drawText(QRect(0, y, width(), 20), Qt::AlignCenter, _hint);
}
