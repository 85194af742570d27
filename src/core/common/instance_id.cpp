#include "core/common/instance_id.h"

#include <QtGlobal>

bool InstanceId::isPlainName(const QString &id)
{
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'
            || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<QString> InstanceId::current()
{
    if (!qEnvironmentVariableIsSet(kEnvName))
        return std::nullopt;
    const QString id = qEnvironmentVariable(kEnvName);
    if (!isPlainName(id))
        return std::nullopt;
    return id;
}
