#pragma once

#include <QLocale>
#include <QString>

// The client's localisation: English and Chinese. Every text the client shows
// is a fixed Chinese text, so an instance carries no texts of its own.
class AppLocalizations final {
public:
    [[nodiscard]] QString languageCode() const { return _language; }

    // Language codes after replacing deprecated ISO 639 codes ("iw" is "he").
    [[nodiscard]] static QString canonicalLanguage(const QString &code);
    [[nodiscard]] static bool isSupported(const QString &languageCode);
    [[nodiscard]] static bool isSupported(const QLocale &locale);
    // Synchronous; throws std::invalid_argument naming an unsupported locale.
    [[nodiscard]] static AppLocalizations load(const QString &languageCode);
    [[nodiscard]] static AppLocalizations load(const QLocale &locale);
    [[nodiscard]] static constexpr bool shouldReload() { return false; }

private:
    explicit AppLocalizations(QString language)
        : _language(std::move(language))
    {
    }
    QString _language;
};
