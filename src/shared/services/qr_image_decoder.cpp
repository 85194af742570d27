/*
 * Finds QR codes by giving zxing-cpp a grayscale view of a picture. Files and in-memory images
 * share one decoding path, and an unreadable file stays distinct from a picture without codes.
 */
#include "shared/services/qr_image_decoder.h"

// text() as UTF-8 rather than the deprecated wide form.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

QVariantList QrImageDecoder::decode(const QImage &image)
{
    QVariantList codes;
    if (image.isNull())
        return codes;
    // The view borrows these pixels, so gray must outlive the read. The stride is passed because
    // QImage pads rows to four bytes: 101 pixels take 104.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        const std::string text = result.text();
        codes << (text.empty() ? QVariant() : QVariant(QString::fromStdString(text)));
    }
    return codes;
}

std::optional<QVariantList> QrImageDecoder::decodeFile(const QString &path)
{
    QImage image;
    if (!image.load(path))
        return std::nullopt;
    return decode(image);
}
