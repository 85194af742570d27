#pragma once

#include <QCoroTask>
#include <QJsonValue>

// The safety articles endpoint. A failure reaches the caller as ApiException, already
// toasted by the HTTP layer.
class SecurityAcademyApiService final {
public:
    // The reply's data as sent: a list, a page object, or anything else the service chose.
    static QCoro::Task<QJsonValue> fetchArticlePage(int pageNo, int pageSize);
};
