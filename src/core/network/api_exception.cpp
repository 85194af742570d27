#include "core/network/api_exception.h"

ApiException::ApiException(QString message)
    : _message(std::move(message))
    , _utf8(_message.toUtf8())
{
}
