#pragma once

#include "shared/navigation/route_table.h"

#include <QHash>
#include <QList>
#include <QString>

// The one table of pages: per path its arguments, who may stand on it and the
// page that builds it. The router and the desktop panes both read it; each
// area attaches its pages here, before or after a router exists.
class PageRegistry final {
public:
    // The route table with no pages attached.
    PageRegistry();
    explicit PageRegistry(QList<PageEntry> entries);
    PageRegistry(const PageRegistry &) = delete;
    PageRegistry &operator=(const PageRegistry &) = delete;

    // The application's table; tests that want their own build one.
    [[nodiscard]] static PageRegistry &instance();

    [[nodiscard]] const QList<PageEntry> &entries() const { return _entries; }
    // Nothing for a path outside the table.
    [[nodiscard]] const PageEntry *find(const QString &path) const;

    // An empty factory detaches the page. A path outside the table takes none
    // (false): without arguments no page could be built for it.
    bool setPageFactory(const QString &path, PageFactory factory);
    // The page of a path built from arguments as they stand, for a screen that
    // places another area's page itself; null while no page is attached.
    [[nodiscard]] QWidget *build(const QString &path, const RouteArgs &args,
                                 const PageNavigation &navigation = {}) const;
    void clearPageFactories();

private:
    QList<PageEntry> _entries;
    QHash<QString, qsizetype> _index;
};
