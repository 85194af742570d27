/*
 * Turns a text into a square grid of dark and light modules with libqrencode and paints that grid
 * into a fixed-size widget. The grid is computed once, in the constructor, and paintEvent reuses
 * it on every repaint. The static paint takes its grid and colours as arguments, so it can also
 * draw on another paint device without a widget.
 */
#include "features/group/widgets/qr_code_view.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <qrencode.h>

#include <cmath>
#include <memory>

std::optional<QrCodeMatrix> QrCodeMatrix::encode(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library pick the smallest one that holds the bytes.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_L), &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    QrCodeMatrix m;
    m._size = code->width;
    m._dark.resize(std::size_t(m._size) * std::size_t(m._size));
    // libqrencode stores one byte per module, row by row; the lowest bit is the colour and the
    // others describe the module's role in the layout.
    for (std::size_t i = 0; i < m._dark.size(); ++i)
        m._dark[i] = (code->data[i] & 1) != 0;
    return m;
}

QrCodeView::QrCodeView(const QString &text, int side, QColor dark, QWidget *parent)
    : QWidget(parent)
    , _text(text)
    , _matrix(QrCodeMatrix::encode(text))
    , _dark(std::move(dark))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

int QrCodeView::moduleSize(int devicePixels, int modules)
{
    if (modules <= 0)
        return 0;
    // Integer division rounds down and the remainder becomes extra margin: 300 device pixels for
    // 25 modules give 300 / 29 = 10.
    return devicePixels / (modules + 2 * kQuietModules);
}

void QrCodeView::paint(QPainter &p, const QRect &square, const QrCodeMatrix &matrix, const QColor &dark,
                       const QColor &light)
{
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const int devicePixels = int(std::floor(square.width() * ratio));
    const int module = moduleSize(devicePixels, matrix.size());
    // Filled before the size check, so a square too small for the code still shows a plain light
    // area.
    p.fillRect(square, light);
    if (module <= 0)
        return;
    // One pixel per module, scaled up by a whole factor without smoothing: edges stay on device pixels.
    QImage modules(matrix.size(), matrix.size(), QImage::Format_RGB32);
    for (int y = 0; y < matrix.size(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(modules.scanLine(y));
        for (int x = 0; x < matrix.size(); ++x)
            line[x] = matrix.isDark(x, y) ? dark.rgb() : light.rgb();
    }
    const int codePixels = module * matrix.size();
    // With those 300 pixels the code takes 250 and starts 25 in; dividing by the ratio below turns
    // both back into logical units.
    const int offset = (devicePixels - codePixels) / 2;
    const QRectF target(square.x() + offset / ratio, square.y() + offset / ratio, codePixels / ratio,
                        codePixels / ratio);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawImage(target, modules);
    p.restore();
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (_matrix)
        paint(p, rect(), *_matrix, _dark, Qt::white);
    else
        p.fillRect(rect(), Qt::white);
}
