#pragma once

#include <QPixmap>
#include <QString>

// A bundled picture shown `height` logical pixels high, whatever its pixel size: drawn at its own
// pixels on a dense screen instead of scaled. Null when the picture is not bundled.
[[nodiscard]] QPixmap bundledPicture(const QString &path, int height);
