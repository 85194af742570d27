/*
 * Maps account operations to REST calls: a method puts its arguments into a JSON body, a query or
 * the path, and the helpers at the top reduce the answer to an object, or to nothing when no
 * answer is expected. login, loginSms and generateQrCode await the device identity before they
 * send. No exception is caught here, so a failed request reaches whoever awaits the task. The QR
 * calls build on each other: the code and poll token used for the status query are needed again
 * for the exchange.
 */
#include "features/auth/services/auth_api_service.h"

#include "core/common/json_read.h"
#include "core/network/api_client.h"
#include "core/network/envelope_interceptor.h"
#include "core/network/secure_storage_helper.h"

#include <QUrl>

namespace {

// Goes out as a number in JSON bodies and as text in phoneQuery, since query values are strings.
constexpr int kTerminal = 2;

// Ids and codes are one path segment, whatever they hold.
QString segment(const QString &value)
{
    // The slash is escaped too, so "a/b c" becomes "a%2Fb%20c" and cannot add a path level. The
    // encoded form is plain ASCII, which fromLatin1 keeps unchanged.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The choice between an object and nothing is left to ApiClient::objectOrNothing, which also
// receives the request-failed text; login, the QR calls and asObject share it so that they treat
// an answer alike.
std::optional<QJsonObject> objectResult(const QJsonValue &data)
{
    return ApiClient::objectOrNothing(data, QString::fromUtf8(EnvelopeInterceptor::kRequestFailed));
}

// The request is taken by value, so it lives in this coroutine until it has finished. Its answer
// is dropped, but an exception still comes out of the await and reaches the caller.
QCoro::Task<> discard(QCoro::Task<QJsonValue> request)
{
    co_await std::move(request);
}

// Serves methods that can build their request without awaiting anything first. Those that need the
// device identity are coroutines themselves and call objectResult directly.
QCoro::Task<std::optional<QJsonObject>> asObject(QCoro::Task<QJsonValue> request)
{
    const QJsonValue data = co_await std::move(request);
    co_return objectResult(data);
}

// Not a coroutine: the value is copied into the body before the function returns, so the reference
// need not outlive the call. Turning it into a coroutine would require parameters taken by value.
QCoro::Task<> postKey(const char *path, const char *key, const QString &value)
{
    QJsonObject body;
    body.insert(QLatin1String(key), value);
    return discard(ApiClient::instance().post(QString::fromLatin1(path), QJsonValue(body)));
}

// Absent and empty count the same, but blanks are not trimmed: nullopt and "" are false, " " is
// true.
bool given(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

QueryParams phoneQuery(const QString &phone, const QString &code)
{
    QueryParams query;
    query.append({QStringLiteral("phone"), phone});
    query.append({QStringLiteral("code"), code});
    query.append({QStringLiteral("terminal"), QString::number(kTerminal)});
    return query;
}

} // namespace

// ---------------------------------------------------------------- sign-in

QCoro::Task<std::optional<QJsonObject>> AuthApiService::login(QString userName, QString password,
                                                             std::optional<QString> deviceCode,
                                                             std::optional<QString> deviceBrand,
                                                             std::optional<QString> riskSessionId,
                                                             std::optional<QString> verifyMethod,
                                                             std::optional<QString> smsCode)
{
    // Must come before the body, which carries the resolved code and brand. Both arguments are
    // moved from here, so the code below reads device instead.
    const SecureStorageHelper::DeviceIdentity device =
        co_await SecureStorageHelper::getDeviceIdentity(std::move(deviceCode), std::move(deviceBrand));
    QJsonObject body;
    body.insert(QStringLiteral("terminal"), kTerminal);
    body.insert(QStringLiteral("deviceCode"), device.code);
    body.insert(QStringLiteral("deviceBrand"), device.brand);
    body.insert(QStringLiteral("userName"), userName);
    body.insert(QStringLiteral("password"), password);
    // A value that is not given leaves its key out instead of sending it empty. A plain sign-in
    // sends five keys; a repeat with riskSessionId "r1" and smsCode "1234" but no verifyMethod
    // sends seven.
    if (given(riskSessionId))
        body.insert(QStringLiteral("riskSessionId"), *riskSessionId);
    if (given(verifyMethod))
        body.insert(QStringLiteral("verifyMethod"), *verifyMethod);
    if (given(smsCode))
        body.insert(QStringLiteral("smsCode"), *smsCode);
    const QJsonValue data = co_await ApiClient::instance().post(QStringLiteral("/login"), QJsonValue(body));
    co_return objectResult(data);
}

QCoro::Task<std::optional<QJsonObject>> AuthApiService::loginSms(QString phone, QString code)
{
    const SecureStorageHelper::DeviceIdentity device = co_await SecureStorageHelper::getDeviceIdentity();
    QJsonObject body;
    body.insert(QStringLiteral("terminal"), kTerminal);
    // The phone number travels under "userName" here, while registration sends it under both
    // "phone" and "userName".
    body.insert(QStringLiteral("userName"), phone);
    body.insert(QStringLiteral("deviceCode"), device.code);
    body.insert(QStringLiteral("deviceBrand"), device.brand);
    body.insert(QStringLiteral("code"), code);
    const QJsonValue data = co_await ApiClient::instance().post(QStringLiteral("/loginSms"), QJsonValue(body));
    co_return objectResult(data);
}

// ---------------------------------------------------------------- captchas

QCoro::Task<std::optional<QJsonObject>> AuthApiService::getImgCaptcha()
{
    // Posted without a body or query; the answer object is passed on whole for the caller to pick
    // apart.
    return asObject(ApiClient::instance().post(QStringLiteral("/captcha/img/code")));
}

QCoro::Task<bool> AuthApiService::verifyImgCaptcha(QString captchaId, QString code)
{
    QueryParams query;
    query.append({QStringLiteral("id"), captchaId});
    query.append({QStringLiteral("code"), code});
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/captcha/img/vertify"), query);
    // Accepts a bare boolean or an object with a boolean "data": true and {"data": true} pass,
    // while {"data": "true"}, {} and the string "true" are all false. Text is never converted, so
    // a change in the answer's type reads as a wrong captcha.
    if (data.isBool())
        co_return data.toBool();
    if (data.isObject()) {
        const QJsonValue inner = data.toObject().value(QLatin1String("data"));
        co_return inner.isBool() && inner.toBool();
    }
    co_return false;
}

QCoro::Task<> AuthApiService::sendSmsCaptcha(QString phone, QString captchaId, QString captchaCode)
{
    QJsonObject body;
    body.insert(QStringLiteral("phone"), phone);
    // "id" and "code" name the image captcha and its answer, not the SMS code that this request
    // asks for.
    body.insert(QStringLiteral("id"), captchaId);
    body.insert(QStringLiteral("code"), captchaCode);
    body.insert(QStringLiteral("terminal"), kTerminal);
    return discard(ApiClient::instance().post(QStringLiteral("/captcha/sms/code"), QJsonValue(body)));
}

// ---------------------------------------------------------------- registration, reset, device trust

QCoro::Task<std::optional<QJsonObject>> AuthApiService::registerAccount(QString phone, QString code,
                                                                       QString password, QString inviteCode)
{
    QJsonObject body;
    body.insert(QStringLiteral("phone"), phone);
    body.insert(QStringLiteral("userName"), phone);
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("mode"), QStringLiteral("phone"));
    body.insert(QStringLiteral("terminal"), kTerminal);
    const QString invite = inviteCode.trimmed();
    // Blanks around the invite code are cut and a blank one is left out: " AB12 " goes as "AB12",
    // while "   " sends no key.
    if (!invite.isEmpty())
        body.insert(QStringLiteral("inviteCode"), invite);
    const QJsonValue data = co_await ApiClient::instance().post(QStringLiteral("/register"), QJsonValue(body));
    if (!data.isObject())
        co_return std::nullopt;
    const QJsonObject object = data.toObject();
    const QJsonValue inner = object.value(QLatin1String("data"));
    // {"data": {"id": 7}} yields {"id": 7}, and a flat {"id": 7} is returned as it is. With
    // {"data": null} the caller gets the outer object, so a result here does not prove that
    // account fields are present.
    co_return inner.isObject() ? inner.toObject() : object;
}

QCoro::Task<> AuthApiService::resetPassword(QString phone, QString code, QString newPassword)
{
    QJsonObject body;
    body.insert(QStringLiteral("phone"), phone);
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("password"), newPassword);
    // The confirmation is a copy of the same argument, so two differing entries by the user cannot
    // be noticed from here on; the page has to compare them before the call.
    body.insert(QStringLiteral("confirmPassword"), newPassword);
    body.insert(QStringLiteral("email"), QString());
    body.insert(QStringLiteral("mode"), QStringLiteral("phone"));
    return discard(ApiClient::instance().put(QStringLiteral("/resetPwd"), QJsonValue(body)));
}

QCoro::Task<> AuthApiService::trustDevice(QString deviceCode, QString deviceBrand)
{
    // Both values come from the caller; unlike in login, nothing is filled in from secure storage.
    QJsonObject body;
    body.insert(QStringLiteral("deviceCode"), deviceCode);
    body.insert(QStringLiteral("deviceBrand"), deviceBrand);
    return discard(ApiClient::instance().post(QStringLiteral("/user/device/trust"), QJsonValue(body)));
}

// ---------------------------------------------------------------- QR sign-in

QCoro::Task<std::optional<QJsonObject>> AuthApiService::generateQrCode()
{
    // The code is requested in the name of this device, so the stored identity has to be read
    // before the request can be built.
    const SecureStorageHelper::DeviceIdentity device = co_await SecureStorageHelper::getDeviceIdentity();
    QJsonObject body;
    body.insert(QStringLiteral("deviceCode"), device.code);
    body.insert(QStringLiteral("deviceBrand"), device.brand);
    const QJsonValue data =
        co_await ApiClient::instance().post(QStringLiteral("/qrLogin/generate"), QJsonValue(body));
    co_return objectResult(data);
}

QCoro::Task<std::optional<QJsonObject>> AuthApiService::checkQrCodeStatus(QString qrCode, QString pollToken)
{
    QueryParams query;
    query.append({QStringLiteral("pollToken"), pollToken});
    // The code is part of the path and needs escaping through segment; the poll token goes into
    // the query list as it is.
    return asObject(ApiClient::instance().get(QStringLiteral("/qrLogin/status/") + segment(qrCode), query));
}

QCoro::Task<std::optional<QJsonObject>> AuthApiService::exchangeQrCode(QString qrCode, QString pollToken,
                                                                      QString authCode)
{
    // All three values go in the body, so the code is sent raw here, without the escaping that the
    // status path needs.
    QJsonObject body;
    body.insert(QStringLiteral("qrCode"), qrCode);
    body.insert(QStringLiteral("pollToken"), pollToken);
    body.insert(QStringLiteral("authCode"), authCode);
    return asObject(ApiClient::instance().post(QStringLiteral("/qrLogin/exchange"), QJsonValue(body)));
}

QCoro::Task<> AuthApiService::scanQrCode(QString qrCode)
{
    // Scan, confirm and cancel identify the sign-in by the code alone; the poll token is not among
    // their arguments and stays with the side that polls.
    return postKey("/qrLogin/scan", "qrCode", qrCode);
}

QCoro::Task<> AuthApiService::confirmQrCode(QString qrCode)
{
    return postKey("/qrLogin/confirm", "qrCode", qrCode);
}

QCoro::Task<> AuthApiService::cancelQrCode(QString qrCode)
{
    return postKey("/qrLogin/cancel", "qrCode", qrCode);
}

// ---------------------------------------------------------------- risk check

QCoro::Task<> AuthApiService::sendRiskCaptcha(QString riskSessionId)
{
    // The risk session id is the one value shared by the risk calls, and login takes the same id
    // when the sign-in is repeated.
    return postKey("/login/risk/sendCaptcha", "riskSessionId", riskSessionId);
}

QCoro::Task<> AuthApiService::requestOldDeviceVerify(QString riskSessionId)
{
    return postKey("/login/risk/requestOldDeviceVerify", "riskSessionId", riskSessionId);
}

QCoro::Task<std::optional<QJsonObject>> AuthApiService::checkRiskStatus(QString riskSessionId)
{
    return asObject(ApiClient::instance().get(QStringLiteral("/login/risk/status/") + segment(riskSessionId)));
}

QCoro::Task<> AuthApiService::confirmOldDeviceLogin(QString riskSessionId)
{
    return postKey("/login/risk/confirm", "riskSessionId", riskSessionId);
}

QCoro::Task<> AuthApiService::rejectOldDeviceLogin(QString riskSessionId)
{
    return postKey("/login/risk/reject", "riskSessionId", riskSessionId);
}

// ---------------------------------------------------------------- account

QCoro::Task<std::optional<QJsonObject>> AuthApiService::findUserById(QString userId, bool showToast)
{
    const QString path = QStringLiteral("/user/find/") + segment(userId);
    const QJsonValue data = co_await ApiClient::instance().get(path, {}, showToast);
    // An answer that is no object and an object without keys both mean that no user was found.
    if (!data.isObject() || data.toObject().isEmpty())
        co_return std::nullopt;
    // A null "data" reaches us as the envelope itself; that is no user.
    if (ApiClient::hasNoData(data))
        co_return std::nullopt;
    co_return data.toObject();
}

QCoro::Task<std::optional<QJsonObject>> AuthApiService::getSelfInfo()
{
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/user/self"));
    // Unlike findUserById, there is no separate test for an object without keys; what {} gives
    // depends on hasNoData alone.
    if (!data.isObject() || ApiClient::hasNoData(data))
        co_return std::nullopt;
    co_return data.toObject();
}

QCoro::Task<> AuthApiService::modifyPassword(QString oldPassword, QString newPassword, QString smsCode)
{
    QJsonObject body;
    body.insert(QStringLiteral("oldPassword"), oldPassword);
    body.insert(QStringLiteral("newPassword"), newPassword);
    // As in resetPassword, the confirmation repeats the new password, so a typing mistake must be
    // caught before this call.
    body.insert(QStringLiteral("confirmPassword"), newPassword);
    // The SMS code goes under "captcha" here and in setPayPassword, not under "code" or "smsCode"
    // as in the other requests.
    body.insert(QStringLiteral("captcha"), smsCode);
    return discard(ApiClient::instance().put(QStringLiteral("/modifyPwd"), QJsonValue(body)));
}

QCoro::Task<> AuthApiService::setPayPassword(QString payPassword, QString smsCode)
{
    QJsonObject body;
    body.insert(QStringLiteral("payPassword"), payPassword);
    body.insert(QStringLiteral("captcha"), smsCode);
    return discard(ApiClient::instance().put(QStringLiteral("/user/payPassword"), QJsonValue(body)));
}

QCoro::Task<> AuthApiService::verifyOldPhone(QString phone, QString code)
{
    // The nullopt stands for the body: phone, code and terminal travel in the query although this
    // is a POST. bindPhone is built the same way.
    return discard(ApiClient::instance().post(QStringLiteral("/user/verifyOldPhone"), std::nullopt,
                                              phoneQuery(phone, code)));
}

QCoro::Task<> AuthApiService::bindPhone(QString phone, QString code)
{
    return discard(
        ApiClient::instance().post(QStringLiteral("/user/bindPhone"), std::nullopt, phoneQuery(phone, code)));
}

QCoro::Task<> AuthApiService::changePhone(std::optional<QString> oldPhone, QString oldCode, QString newPhone,
                                          QString newCode)
{
    QJsonObject body;
    // Only the old phone is optional. The two codes and the new phone are sent even when empty, so
    // checking them is left to the caller and the service.
    if (given(oldPhone))
        body.insert(QStringLiteral("oldPhone"), *oldPhone);
    body.insert(QStringLiteral("oldCode"), oldCode);
    body.insert(QStringLiteral("newPhone"), newPhone);
    body.insert(QStringLiteral("newCode"), newCode);
    return discard(ApiClient::instance().put(QStringLiteral("/user/changePhone"), QJsonValue(body)));
}

QCoro::Task<> AuthApiService::updateProfile(QJsonObject fields)
{
    // The fields go out exactly as received, with no check of names or values, so the caller must
    // use the service's own keys. submitRealNameAuth and updateUserSetting pass their objects on
    // in the same way.
    return discard(ApiClient::instance().put(QStringLiteral("/user/update"), QJsonValue(fields)));
}

QCoro::Task<> AuthApiService::unregister(QString code)
{
    QJsonObject body;
    body.insert(QStringLiteral("code"), code);
    // A DELETE that carries a body: the code is sent as JSON, not in the path or query.
    return discard(ApiClient::instance().del(QStringLiteral("/unregister"), QJsonValue(body)));
}

QCoro::Task<std::optional<QJsonObject>> AuthApiService::getRealNameInfo()
{
    return asObject(ApiClient::instance().get(QStringLiteral("/realname/auth/info")));
}

QCoro::Task<> AuthApiService::submitRealNameAuth(QJsonObject fields)
{
    return discard(ApiClient::instance().post(QStringLiteral("/realname/auth/submit"), QJsonValue(fields)));
}

QCoro::Task<> AuthApiService::updateUserSetting(QJsonObject settings)
{
    return discard(ApiClient::instance().put(QStringLiteral("/user/updateUserSetting"), QJsonValue(settings)));
}

QCoro::Task<> AuthApiService::applyFriend(QString userId, QString remark, int source)
{
    QJsonObject body;
    // The id is sent as a JSON number, so "42" goes as 42, unlike findUserById, which keeps it as
    // text in the path.
    body.insert(QStringLiteral("friendId"), json::parseInt(userId).value_or(0));
    body.insert(QStringLiteral("remark"), remark);
    body.insert(QStringLiteral("source"), source);
    return discard(ApiClient::instance().post(QStringLiteral("/friend/request/apply"), QJsonValue(body)));
}
