// The entry points of the meeting's web view module: loaded by name, so the main window's
// process never maps the web engine.
#include "features/call/models/meeting_host_rules.h"
#include "features/call/widgets/meeting_overlay_widget.h"

#include <QWebEngineUrlScheme>

extern "C" Q_DECL_EXPORT void orvane_meeting_register_scheme()
{
    // The engine knows its schemes from before the application exists; an unknown one would go
    // to the desktop's handler instead of to the page's navigation check.
    QWebEngineUrlScheme scheme(meeting_host::kActionScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
}

extern "C" Q_DECL_EXPORT QWidget *orvane_meeting_create_host(const QString &joinUrl, bool standalone, QWidget *parent)
{
    return new MeetingOverlayWidget(joinUrl, standalone, parent);
}
