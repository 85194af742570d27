/*
 * Looks a setting up in the environment first and then in the ini file, giving an empty array when
 * neither has it.
 */
#include "core/common/service_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

QString ServiceSettings::settingsFilePath()
{
    const QByteArray overridePath = qgetenv("ORVANE_SERVICE_SETTINGS");
    if (!overridePath.isEmpty())
        return QString::fromLocal8Bit(overridePath);
    // applicationDirPath needs an application object; before one exists the working directory is
    // used.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(dir).filePath(QStringLiteral("orvane-service.ini"));
}

QByteArray ServiceSettings::value(const char *envName, const QString &iniKey)
{
    // A variable that is set but empty still wins over the file, whereas an empty settings path
    // counts as unset.
    if (qEnvironmentVariableIsSet(envName))
        return qgetenv(envName);
    const QString path = settingsFilePath();
    if (!QFile::exists(path))
        return {};
    QSettings ini(path, QSettings::IniFormat);
    return ini.value(iniKey).toString().toUtf8();
}

QByteArray ServiceSettings::aesKey()
{
    return value("ORVANE_AES_KEY", QStringLiteral("crypto/aesKey"));
}

QByteArray ServiceSettings::aesIv()
{
    return value("ORVANE_AES_IV", QStringLiteral("crypto/aesIv"));
}
