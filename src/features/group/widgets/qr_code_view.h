#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

// The modules of one QR code as libqrencode lays them out: the smallest
// version that holds the UTF-8 text, error correction level L.
class QrCodeMatrix final {
public:
    // Nothing when the text does not fit any version.
    [[nodiscard]] static std::optional<QrCodeMatrix> encode(const QString &text);

    // Modules per side, without a quiet zone.
    [[nodiscard]] int size() const { return _size; }
    [[nodiscard]] bool isDark(int x, int y) const { return _dark[std::size_t(y) * std::size_t(_size) + std::size_t(x)]; }

private:
    int _size = 0;
    std::vector<bool> _dark;
};

// A QR code drawn crisp at any pixel ratio: every module is a whole number of
// device pixels, the code is centred in the square and a light quiet zone of
// kQuietModules surrounds it.
class QrCodeView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kQuietModules = 2;

    QrCodeView(const QString &text, int side, QColor dark, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const { return _text; }
    [[nodiscard]] bool hasCode() const { return _matrix.has_value(); }
    // Device pixels per module when drawn into a square of that many device pixels; 0 when it does not fit.
    [[nodiscard]] static int moduleSize(int devicePixels, int modules);
    // Paints the code into a square of the painter's logical coordinates.
    static void paint(QPainter &p, const QRect &square, const QrCodeMatrix &matrix, const QColor &dark,
                      const QColor &light);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    std::optional<QrCodeMatrix> _matrix;
    QColor _dark;
};
