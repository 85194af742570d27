/*
 * Keeps the pages in a list and finds them through a hash from path to list position, which
 * setPageFactory, find and build all use. The list keeps its length and order after construction,
 * so the stored positions stay right; only the factories inside the entries change.
 */
#include "shared/navigation/page_registry.h"

#include "core/common/debug_print.h"

PageRegistry::PageRegistry()
    : PageRegistry(routeTable())
{
}

PageRegistry::PageRegistry(QList<PageEntry> entries)
    : _entries(std::move(entries))
{
    // A path listed twice resolves to its later entry, because insert overwrites the earlier
    // position.
    for (qsizetype i = 0; i < _entries.size(); ++i)
        _index.insert(_entries[i].path, i);
}

PageRegistry &PageRegistry::instance()
{
    static PageRegistry registry;
    return registry;
}

const PageEntry *PageRegistry::find(const QString &path) const
{
    const auto it = _index.constFind(path);
    return it == _index.constEnd() ? nullptr : &_entries[*it];
}

bool PageRegistry::setPageFactory(const QString &path, PageFactory factory)
{
    const auto it = _index.constFind(path);
    if (it == _index.constEnd()) {
        debugLog(QStringLiteral("PageRegistry"), QStringLiteral("no route for a page at %1").arg(path));
        return false;
    }
    _entries[*it].factory = std::move(factory);
    return true;
}

QWidget *PageRegistry::build(const QString &path, const RouteArgs &args, const PageNavigation &navigation) const
{
    const PageEntry *entry = find(path);
    return entry && entry->factory ? entry->factory(args, navigation) : nullptr;
}

void PageRegistry::clearPageFactories()
{
    for (PageEntry &e : _entries)
        e.factory = {};
}
