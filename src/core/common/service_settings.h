#pragma once

#include <QByteArray>
#include <QString>

// Values shared with the service that must not live in the source: read from
// "orvane-service.ini" beside the program, each overridable by an environment
// variable for development and tests.
//
//   [crypto]
//   aesKey=<16 printable ASCII characters>     (env ORVANE_AES_KEY)
//   aesIv=<16 printable ASCII characters>      (env ORVANE_AES_IV)
//
// ORVANE_SERVICE_SETTINGS names another settings file.
class ServiceSettings final {
public:
    [[nodiscard]] static QByteArray aesKey();
    [[nodiscard]] static QByteArray aesIv();
    [[nodiscard]] static QString settingsFilePath();

private:
    [[nodiscard]] static QByteArray value(const char *envName, const QString &iniKey);
};
