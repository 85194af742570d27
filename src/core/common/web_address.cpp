/*
 * Accepts an address by its parsed parts alone, without network access.
 */
#include "core/common/web_address.h"

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // "//host/a" has a host but fails on its empty scheme.
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
