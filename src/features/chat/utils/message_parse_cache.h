#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

// Decoded JSON objects of message contents and extra fields, so redrawing a
// list does not decode the same text again. Bounded, first in first out.
class MessageParseCache final {
public:
    static constexpr int kCapacity = 512;

    // The object a text decodes to, shared and read-only; nothing for an
    // empty text, one that is not a JSON object, or a decoding error.
    [[nodiscard]] static std::shared_ptr<const QJsonObject> decodeMap(const QString &text);

    [[nodiscard]] static int size();
    static void clear();
};
