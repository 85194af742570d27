/*
 * Appends percent-encoded pairs to an unchanged path: "/chat" with id "a&b" gives
 * "/chat?id=a%26b", and no pairs give the path alone.
 */
#include "shared/navigation/route_builder.h"

#include <QUrl>

namespace RouteBuilder {

QString build(const QString &path, const Query &query)
{
    QString location = path;
    QChar separator = u'?';
    for (const auto &[key, value] : query) {
        location += separator + QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'='
            + QString::fromLatin1(QUrl::toPercentEncoding(value));
        separator = u'&';
    }
    return location;
}

} // namespace RouteBuilder
