#include "core/network/api_exception.h"

ApiException::ApiException(QString message, bool connectionLost)
    : _message(std::move(message))
    , _utf8(_message.toUtf8())
    , _connectionLost(connectionLost)
{
}

QString errorMessage(const std::exception &e)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&e))
        return api->message();
    return QString::fromUtf8(e.what());
}

QString errorMessage(std::exception_ptr failure)
{
    if (!failure)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return errorMessage(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
