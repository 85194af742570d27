#pragma once

#include "shared/navigation/page_registry.h"

#include <QLabel>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

// The desktop's face over the page registry: the same pages and arguments as
// the router, with the desktop's own defaults, and a navigation that leaves
// through the pane, dialog or popover the page stands in.
class DesktopPageResolver final {
public:
    // A page that leaves through ResponsiveUtil needs only its arguments.
    using PageFactory = std::function<QWidget *(const QVariantMap &args)>;
    // Who is signed in when a page is built; the main page installs the router's.
    using ContextReader = std::function<RouteContext()>;

    // Attaches the page to the application's registry, for the router too.
    static void setPageFactory(const QString &path, PageFactory factory);
    static void setContextReader(ContextReader reader);

    // The arguments the desktop hands the page of a location; nothing for an unknown path.
    [[nodiscard]] static std::optional<QVariantMap> argumentsFor(const QString &location, const QVariant &extra = {});
};

// Shown for a location the desktop cannot build. Where there is something to
// close (a page pushed in a pane, a dialog) it offers the way back.
class UnknownRoutePage final : public QWidget {
    Q_OBJECT
public:
    explicit UnknownRoutePage(const QString &path, QWidget *parent = nullptr);
    [[nodiscard]] QString text() const { return _label->text(); }
    [[nodiscard]] QPushButton *backButton() const { return _back; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *_label;
    QPushButton *_back;
};

// A new page each call; nothing is cached. A path without a page attached
// shows the unknown-route page too.
[[nodiscard]] QWidget *getPageForRoute(const QString &location, const QVariant &extra = {});
