/*
 * Sorts address texts into web addresses, bundled assets and local paths by their form alone; the
 * disk is asked only through fileExists. forRow builds on this and tries local files before the
 * web address.
 */
#include "features/chat/utils/media_address.h"

#include <QFileInfo>

bool MediaAddress::isWebAddress(const QString &text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool MediaAddress::isBundledAsset(const QString &text)
{
    // "assets/../x" would climb out of the resources, and a backslash or colon could bring in a
    // Windows path or a scheme.
    return text.startsWith(QLatin1String("assets/")) && !text.contains(QLatin1String(".."))
        && !text.contains(u'\\') && !text.contains(u':');
}

std::optional<QString> MediaAddress::localPathOf(const QString &text)
{
    QString path = text.trimmed();
    if (path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        path = path.mid(7);
    // Whatever is left counts as a path, whether or not a file is there, so forRow still checks
    // each one.
    if (path.isEmpty() || isWebAddress(path) || path.startsWith(QLatin1String("data:")) || isBundledAsset(path))
        return std::nullopt;
    return path;
}

std::optional<QString> MediaAddress::acceptedSkin(const QString &value)
{
    const QString v = value.trimmed();
    if (isWebAddress(v) || isBundledAsset(v))
        return v;
    return std::nullopt;
}

std::optional<QString> MediaAddress::forRow(bool isOwn, const QString &localPath, const QString &remote,
                                            const FileExists &fileExists)
{
    // An empty function skips the local step, since calling it would throw. The remote text is
    // tried as well, because it may name a local file.
    if (isOwn && fileExists) {
        for (const QString &candidate : {localPath, remote}) {
            if (const std::optional<QString> path = localPathOf(candidate); path && fileExists(*path))
                return path;
        }
    }
    const QString r = remote.trimmed();
    if (isWebAddress(r))
        return r;
    return std::nullopt;
}

bool MediaAddress::fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile();
}
