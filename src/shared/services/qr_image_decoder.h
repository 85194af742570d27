#pragma once

#include <QImage>
#include <QString>
#include <QVariantList>

#include <optional>

// QR codes only, through zxing-cpp. Each code found is a QVariant: its text,
// or a null QVariant when the code carried none.
class QrImageDecoder final {
public:
    [[nodiscard]] static QVariantList decode(const QImage &image);
    // Nothing when the file is not a readable picture.
    [[nodiscard]] static std::optional<QVariantList> decodeFile(const QString &path);
};
