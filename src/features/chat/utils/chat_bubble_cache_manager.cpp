/*
 * Turns a picture address into one of three kinds of source and keeps each in a table that lasts
 * as long as the process. getProvider normalizes the address before it looks in the table, so
 * spellings that resolve alike share one source and one download. The origin decides whether a
 * local path is considered at all: a peer's text can only become a web address, an asset or a path
 * under the service's base.
 */
#include "features/chat/utils/chat_bubble_cache_manager.h"

#include "core/common/app_env.h"
#include "core/common/async.h"
#include "features/chat/utils/media_address.h"
#include "shared/widgets/network_image_loader.h"

#include <QHash>

namespace {

QHash<QString, std::shared_ptr<const ChatImageSource>> &cache()
{
    static QHash<QString, std::shared_ptr<const ChatImageSource>> sources;
    return sources;
}

bool startsWithAny(const QString &text, std::initializer_list<const char *> prefixes)
{
    for (const char *prefix : prefixes) {
        if (text.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

} // namespace

// A file is read and decoded from disk on each call. A network picture is only looked up in the
// loader's cache, so it gives nothing until the load begun by startLoading has finished.
std::optional<QImage> ChatImageSource::image() const
{
    switch (_kind) {
    case Kind::asset:
        return NetworkImageLoader::loadBundled(_path);
    case Kind::file: {
        QImage picture(_path);
        if (picture.isNull())
            return std::nullopt;
        return picture;
    }
    case Kind::network:
        return NetworkImageLoader::instance().cached(_path, {});
    }
    return std::nullopt;
}

void ChatImageSource::startLoading() const
{
    if (_kind != Kind::network || _started)
        return;
    // Set before the loader is asked, so later calls return at once even when the picture was
    // already cached or being loaded for someone else.
    _started = true;
    NetworkImageLoader &loader = NetworkImageLoader::instance();
    if (loader.cached(_path, {}) || loader.isLoading(_path, {}))
        return;
    runDetached(loader.load(_path, {}), QStringLiteral("chat image source"));
}

QString ChatBubbleCacheManager::normalizeUrl(const QString &address, Origin origin, const QString &base)
{
    if (address.isEmpty())
        return {};
    if (startsWithAny(address, {"http://", "https://", "assets/"}))
        return address;
    if (origin == Origin::own) {
        if (address.startsWith(QLatin1String("file://")))
            return address;
        // A path on the service may also begin with "/", so such an address counts as local only
        // when a file is really there.
        if ((address.startsWith(u'/') || address.contains(QLatin1String(":\\"))) && MediaAddress::fileExists(address))
            return address;
        if (startsWithAny(address, {"/Users/", "/var/", "/private/", "/data/", "/storage/", "/sdcard/"}))
            return address;
    }
    QString root = base.isEmpty() ? AppEnv::apiUrl() : base;
    // One slash is cut here and one added below if needed: a base ending in "/v1/" with "a.png"
    // gives "/v1/a.png", not "/v1//a.png".
    if (root.endsWith(u'/'))
        root.chop(1);
    return root + (address.startsWith(u'/') ? address : u'/' + address);
}

std::shared_ptr<const ChatImageSource> ChatBubbleCacheManager::getProvider(const QString &address, Origin origin)
{
    if (address.isEmpty())
        return std::make_shared<const ChatImageSource>(ChatImageSource::Kind::asset, QLatin1String(kEmptyAsset));
    const QString key = normalizeUrl(address, origin);
    if (const auto hit = cache().constFind(key); hit != cache().constEnd())
        return *hit;
    std::shared_ptr<const ChatImageSource> source;
    if (key.startsWith(QLatin1String("assets/"))) {
        source = std::make_shared<const ChatImageSource>(ChatImageSource::Kind::asset, key);
    } else if (origin == Origin::own && startsWithAny(key, {"file://", "/Users/", "/var/", "/data/", "/storage/"})) {
        QString path = key;
        if (path.startsWith(QLatin1String("file://")))
            path.remove(0, 7);
        source = std::make_shared<const ChatImageSource>(ChatImageSource::Kind::file, path);
    } else {
        source = std::make_shared<const ChatImageSource>(ChatImageSource::Kind::network, key);
        // Downloaded and decoded before any row paints it.
        source->startLoading();
    }
    cache().insert(key, source);
    return source;
}

void ChatBubbleCacheManager::preload(const QString &address, Origin origin)
{
    if (!address.isEmpty())
        (void)getProvider(address, origin);
}

int ChatBubbleCacheManager::size()
{
    return int(cache().size());
}
