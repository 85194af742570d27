#pragma once

#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

class ProviderContainer;
class QWidget;

// What the last sign-in left in secure storage.
struct SavedCredentials {
    std::optional<QString> account;
    std::optional<QString> phone;
    std::optional<QString> password;

    // What the account field starts with: the account, else the phone.
    [[nodiscard]] std::optional<QString> accountFieldText() const
    {
        if (account && !account->isEmpty())
            return account;
        if (phone && !phone->isEmpty())
            return phone;
        return std::nullopt;
    }
};
[[nodiscard]] QCoro::Task<SavedCredentials> readSavedCredentials();

// How the user signed in, and so what the next sign-in pre-fills: the account
// and password, the phone of an SMS code, or nothing for a scanned code.
struct SignInCredentials {
    enum class Kind { password, smsCode, qrCode };
    Kind kind = Kind::qrCode;
    QString userName;
    QString secret;
};

// The end of every sign-in page's sign-in, once the service answered: the
// session takes the result; when it started, the credentials are kept, the
// user is told and, while the page is still shown, "/" opens. True when a
// session started. A failure of the hand-over reaches the caller.
QCoro::Task<bool> completeSignIn(QWidget *page, ProviderContainer &ref, QJsonObject result,
                                 SignInCredentials credentials, PageNavigation navigation);
