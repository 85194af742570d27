#include "support/test_key.h"

#include <QtGlobal>

namespace testkey {

AesKeyMaterial material()
{
    return {QByteArrayLiteral("T3stK3y-0rvane16"), QByteArrayLiteral("T3st1v-0rvane-16")};
}

void install()
{
    const auto km = material();
    qputenv("ORVANE_AES_KEY", km.key);
    qputenv("ORVANE_AES_IV", km.iv);
    // A settings file beside the test binary must not leak in.
    qputenv("ORVANE_SERVICE_SETTINGS", "/nonexistent/orvane-service.ini");
}

void uninstall()
{
    qunsetenv("ORVANE_AES_KEY");
    qunsetenv("ORVANE_AES_IV");
    qputenv("ORVANE_SERVICE_SETTINGS", "/nonexistent/orvane-service.ini");
}

} // namespace testkey
