/*
 * Keeps decoded objects under their trimmed text, with one mutex guarding both the table and the
 * insertion order. decodeMap looks up under the lock, parses without it so that other threads need
 * not wait, then locks again to insert. Each key must stand once in both containers.
 */
#include "features/chat/utils/message_parse_cache.h"

#include <QHash>
#include <QJsonDocument>

#include <deque>
#include <mutex>

namespace {

struct Cache {
    std::mutex mutex;
    QHash<QString, std::shared_ptr<const QJsonObject>> entries;
    std::deque<QString> order;
};

Cache &cache()
{
    static Cache c;
    return c;
}

} // namespace

std::shared_ptr<const QJsonObject> MessageParseCache::decodeMap(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    const QString key = text.trimmed();
    if (!key.startsWith(u'{') && !key.startsWith(u'['))
        return nullptr;

    Cache &c = cache();
    {
        std::lock_guard lock(c.mutex);
        if (const auto hit = c.entries.constFind(key); hit != c.entries.constEnd())
            return hit.value();
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(key.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return nullptr;
    auto decoded = std::make_shared<const QJsonObject>(doc.object());

    std::lock_guard lock(c.mutex);
    // Another thread may have stored the same text during the parse. Its object is returned, so
    // the key is not queued twice.
    if (const auto raced = c.entries.constFind(key); raced != c.entries.constEnd())
        return raced.value();
    // At 512 entries the oldest insertion goes; hits do not renew an entry. Callers holding the
    // removed object keep it alive.
    if (c.entries.size() >= kCapacity) {
        c.entries.remove(c.order.front());
        c.order.pop_front();
    }
    c.entries.insert(key, decoded);
    c.order.push_back(key);
    return decoded;
}

int MessageParseCache::size()
{
    std::lock_guard lock(cache().mutex);
    return int(cache().entries.size());
}

void MessageParseCache::clear()
{
    std::lock_guard lock(cache().mutex);
    cache().entries.clear();
    cache().order.clear();
}
