#pragma once

#include <QString>

// What a scanned QR text means to the client.
struct QrScanTarget {
    enum class Kind { user, group, signIn, webLink };

    Kind kind = Kind::signIn;
    QString userId;
    QString groupId;
    // The sign-in code: the code found, else the whole text trimmed.
    QString signInCode;

    // The in-app location of a user or group; empty for the other kinds.
    [[nodiscard]] QString location() const;
};

// Reads every QR payload the system deals in: join links, sign-in links,
// JSON objects, tagged texts and bare codes.
class QrPayloadParser final {
public:
    [[nodiscard]] static QrScanTarget parse(const QString &raw);
};
