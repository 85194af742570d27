#pragma once

#include <QUrl>

// An http or https address with a host: the only kind fetched from the network or
// opened as a web page. Any other scheme (file:, data:, javascript:, qrc:) is not one.
[[nodiscard]] bool isWebUrl(const QUrl &url);
