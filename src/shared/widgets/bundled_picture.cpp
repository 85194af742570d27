/*
 * Sets the pixel ratio from the height: 96 pixels shown at 48 gives 2.
 */
#include "shared/widgets/bundled_picture.h"

QPixmap bundledPicture(const QString &path, int height)
{
    QPixmap picture(path);
    if (!picture.isNull() && height > 0)
        picture.setDevicePixelRatio(qreal(picture.height()) / height);
    return picture;
}
