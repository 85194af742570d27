#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

// The desktop's page for a location: the pages attach themselves by path, the
// arguments come from the route table with the desktop's own defaults.
class DesktopPageResolver final {
public:
    using PageFactory = std::function<QWidget *(const QVariantMap &args)>;
    // The route table's arguments of a location; nothing for a path it lacks.
    using ArgumentsReader = std::function<std::optional<QVariantMap>(const QString &location, const QVariant &extra)>;

    // The paths the desktop knows; every other path shows the unknown-route page.
    [[nodiscard]] static const QStringList &knownPaths();

    static void setPageFactory(const QString &path, PageFactory factory);
    static void clearPageFactories();
    static void setArgumentsReader(ArgumentsReader reader);

    // The arguments the desktop hands the page of a location; nothing for an unknown path.
    [[nodiscard]] static std::optional<QVariantMap> argumentsFor(const QString &location, const QVariant &extra = {});
};

// Shown for a location the desktop cannot build.
class UnknownRoutePage final : public QWidget {
    Q_OBJECT
public:
    explicit UnknownRoutePage(const QString &path, QWidget *parent = nullptr);
    [[nodiscard]] QString text() const { return _label->text(); }

private:
    QLabel *_label;
};

// A new page each call; nothing is cached. A known path whose page has not
// been attached yet shows the unknown-route page too.
[[nodiscard]] QWidget *getPageForRoute(const QString &location, const QVariant &extra = {});
