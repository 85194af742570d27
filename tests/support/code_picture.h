// A picture shaped like a sign-in code, so screenshots of code cards show one.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

namespace testing {

// The picture as the Base64 PNG data URL the service sends.
inline QByteArray codePictureDataUrl()
{
    QImage image(150, 150, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x)
            if (((x * 7 + y * 13) ^ (x * y)) % 3 == 0 || (x < 7 && y < 7) || (x > 17 && y < 7) || (x < 7 && y > 17))
                p.fillRect(x * 6, y * 6, 6, 6, Qt::black);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + png.toBase64();
}

} // namespace testing
