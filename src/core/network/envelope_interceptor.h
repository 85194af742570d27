#pragma once

#include "core/network/http_request.h"

// First stage of the REST client's chain: the access-token header, the
// cookie policy, the service's JSON envelope and the user texts of failures.
class EnvelopeInterceptor final : public HttpInterceptor {
public:
    static constexpr const char *kTokenExpired = "Token expired";
    static constexpr const char *kPleaseSignIn = "请先登录";
    static constexpr const char *kRequestFailed = "网络请求失败";
    static constexpr const char *kMaintenance = "服务器正在维护中，请稍后再试";
    static constexpr const char *kTimeout = "网络连接超时，请重试";
    static constexpr const char *kConnectionFailed = "网络连接异常，请检查网络设置";

    QCoro::Task<> onRequest(HttpRequestOptions &options) override;
    void onResponse(const HttpRequestOptions &options, HttpResponse &response) override;
    void onError(const HttpRequestOptions &options, HttpTransportError &error) override;

    // Sign-in, registration, refresh, captcha and QR sign-in go without the token.
    [[nodiscard]] static bool carriesAccessToken(const QString &path);
};
