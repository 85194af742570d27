// Pictures the tests make and keep: encoded images to serve, and grabs of
// widgets saved beside the other screenshots.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

namespace testing {

inline QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QByteArray solidPng(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return pngBytes(image);
}

// Saves a grab of w as <name>.png in the screenshot folder, when one is set.
inline bool saveScreenshot(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return true;
    QDir().mkpath(dir);
    return w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace testing
