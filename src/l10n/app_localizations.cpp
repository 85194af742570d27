/*
 * Reduces a language code to one canonical form and admits only English and Chinese. The support
 * check and load() both go through that form, and the QLocale overloads pass the locale's language
 * code to the string versions.
 */
#include "l10n/app_localizations.h"

#include <QHash>

#include <stdexcept>

QString AppLocalizations::canonicalLanguage(const QString &code)
{
    // The ISO 639 codes that were withdrawn in favour of others.
    static const QHash<QString, QString> replaced{
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")}, {QStringLiteral("sh"), QStringLiteral("sr")},
        {QStringLiteral("tl"), QStringLiteral("fil")}, {QStringLiteral("no"), QStringLiteral("nb")},
    };
    // Lookup uses the lower-cased code and falls back to it, so "IW" gives "he" and "EN" gives
    // "en". A region is not split off: "zh_CN" becomes "zh_cn", which isSupported() rejects.
    const QString lower = code.toLower();
    return replaced.value(lower, lower);
}

bool AppLocalizations::isSupported(const QString &languageCode)
{
    const QString c = canonicalLanguage(languageCode);
    return c == QLatin1String("en") || c == QLatin1String("zh");
}

bool AppLocalizations::isSupported(const QLocale &locale)
{
    return isSupported(QLocale::languageToCode(locale.language()));
}

AppLocalizations AppLocalizations::load(const QString &languageCode)
{
    const QString c = canonicalLanguage(languageCode);
    // Canonicalising c a second time changes nothing, since no replacement is itself a replaced
    // code. The message quotes the caller's own spelling.
    if (!isSupported(c))
        throw std::invalid_argument(
            QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\"").arg(languageCode).toStdString());
    return AppLocalizations(c);
}

AppLocalizations AppLocalizations::load(const QLocale &locale)
{
    return load(QLocale::languageToCode(locale.language()));
}
