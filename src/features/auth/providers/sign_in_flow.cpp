/*
 * Stores and reads back the values that pre-fill the login form, and finishes a sign-in.
 * completeSignIn passes the service's result to CurrentUserNotifier; readSavedCredentials reads
 * the same three keys it writes.
 */
#include "features/auth/providers/sign_in_flow.h"

#include "core/common/toast_util.h"
#include "core/network/secure_storage_helper.h"
#include "features/auth/providers/current_user_notifier.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<SavedCredentials> readSavedCredentials()
{
    SavedCredentials saved;
    saved.account = co_await SecureStorageHelper::read(QStringLiteral("last_login_account"));
    saved.phone = co_await SecureStorageHelper::read(QStringLiteral("last_login_phone"));
    saved.password = co_await SecureStorageHelper::read(QStringLiteral("last_login_password"));
    co_return saved;
}

QCoro::Task<bool> completeSignIn(QWidget *page, ProviderContainer &ref, QJsonObject result,
                                 SignInCredentials credentials, PageNavigation navigation)
{
    // The page can be destroyed during the awaits below; the QPointer then turns null and
    // navigation is skipped.
    QPointer<QWidget> shown(page);
    using Kind = SignInCredentials::Kind;
    const QString password = credentials.kind == Kind::password ? credentials.secret : QString();
    const QString userName = credentials.kind == Kind::qrCode ? QString() : credentials.userName;
    auto handover = CurrentUserNotifier::handleLoginResult(page, ref, std::move(result), password, userName);
    const bool signedIn = co_await std::move(handover);
    if (!signedIn)
        co_return false;
    // Reached only with a started session, so a refused sign-in leaves the stored values alone. An
    // SMS sign-in replaces the phone but not a stored account, which accountFieldText still
    // prefers.
    switch (credentials.kind) {
    case Kind::password:
        co_await SecureStorageHelper::write(QStringLiteral("last_login_account"), credentials.userName);
        co_await SecureStorageHelper::write(QStringLiteral("last_login_password"), credentials.secret);
        break;
    case Kind::smsCode:
        co_await SecureStorageHelper::write(QStringLiteral("last_login_phone"), credentials.userName);
        break;
    case Kind::qrCode:
        break;
    }
    ToastUtil::show(QStringLiteral("登录成功！"));
    if (shown && navigation.go)
        navigation.go(QStringLiteral("/"));
    co_return true;
}
