#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The account endpoints of the REST service. Stateless: every operation is one
// request through ApiClient, which adds the token, encrypts by path, toasts the
// service's message and turns failures into ApiException; nothing is added here.
class AuthApiService final {
public:
    // ---- sign-in ----
    // Device code and brand not given are read from secure storage, the code first.
    // The three risk values go only when given and not empty.
    static QCoro::Task<std::optional<QJsonObject>> login(QString userName, QString password,
                                                        std::optional<QString> deviceCode = std::nullopt,
                                                        std::optional<QString> deviceBrand = std::nullopt,
                                                        std::optional<QString> riskSessionId = std::nullopt,
                                                        std::optional<QString> verifyMethod = std::nullopt,
                                                        std::optional<QString> smsCode = std::nullopt);
    static QCoro::Task<std::optional<QJsonObject>> loginSms(QString phone, QString code);

    // ---- captchas ----
    static QCoro::Task<std::optional<QJsonObject>> getImgCaptcha();
    // A wrong or unreadable answer is false; only a failed request throws.
    static QCoro::Task<bool> verifyImgCaptcha(QString captchaId, QString code);
    static QCoro::Task<> sendSmsCaptcha(QString phone, QString captchaId, QString captchaCode);

    // ---- registration, reset, device trust ----
    // `register` is a C++ keyword. The inner "data" object when the answer nests one,
    // else the answer object; nothing when the answer is not an object.
    static QCoro::Task<std::optional<QJsonObject>> registerAccount(QString phone, QString code, QString password,
                                                                  QString inviteCode = {});
    static QCoro::Task<> resetPassword(QString phone, QString code, QString newPassword);
    static QCoro::Task<> trustDevice(QString deviceCode, QString deviceBrand);

    // ---- QR sign-in: this desktop ----
    static QCoro::Task<std::optional<QJsonObject>> generateQrCode();
    static QCoro::Task<std::optional<QJsonObject>> checkQrCodeStatus(QString qrCode, QString pollToken);
    static QCoro::Task<std::optional<QJsonObject>> exchangeQrCode(QString qrCode, QString pollToken,
                                                                 QString authCode);
    // ---- QR sign-in: the approving device ----
    static QCoro::Task<> scanQrCode(QString qrCode);
    static QCoro::Task<> confirmQrCode(QString qrCode);
    static QCoro::Task<> cancelQrCode(QString qrCode);

    // ---- risk check of a suspicious sign-in ----
    static QCoro::Task<> sendRiskCaptcha(QString riskSessionId);
    static QCoro::Task<> requestOldDeviceVerify(QString riskSessionId);
    static QCoro::Task<std::optional<QJsonObject>> checkRiskStatus(QString riskSessionId);
    static QCoro::Task<> confirmOldDeviceLogin(QString riskSessionId);
    static QCoro::Task<> rejectOldDeviceLogin(QString riskSessionId);

    // ---- account ----
    // GET "/user/find/<id>"; nothing when the service has no data for the id.
    // showToast false: a background look-up never speaks to the user.
    static QCoro::Task<std::optional<QJsonObject>> findUserById(QString userId, bool showToast = true);
    // GET "/user/self": the own profile, or nothing when the answer carries none.
    static QCoro::Task<std::optional<QJsonObject>> getSelfInfo();
    static QCoro::Task<> modifyPassword(QString oldPassword, QString newPassword, QString smsCode);
    static QCoro::Task<> setPayPassword(QString payPassword, QString smsCode);
    static QCoro::Task<> verifyOldPhone(QString phone, QString code);
    static QCoro::Task<> bindPhone(QString phone, QString code);
    // The old phone goes only when given and not empty.
    static QCoro::Task<> changePhone(std::optional<QString> oldPhone, QString oldCode, QString newPhone,
                                     QString newCode);
    static QCoro::Task<> updateProfile(QJsonObject fields);
    static QCoro::Task<> unregister(QString code);
    static QCoro::Task<std::optional<QJsonObject>> getRealNameInfo();
    static QCoro::Task<> submitRealNameAuth(QJsonObject fields);
    static QCoro::Task<> updateUserSetting(QJsonObject settings);
    // A user id that is not a number goes as friend id 0.
    static QCoro::Task<> applyFriend(QString userId, QString remark, int source);
};
