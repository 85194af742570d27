/*
 * Ties a meeting's web page to native code and limits what the page may do to one origin.
 * Main-frame navigations set the MeetingOrigin until it is fixed; the bridge and the permission
 * check then test addresses against that same object, which both hold by reference, so it must
 * outlive them. A script's call enters through call(), is worked out by the _answer coroutine and
 * goes back as the replied signal under the caller's id. The bridge script is injected at document
 * creation, so installBridge has to run before the load that needs it.
 */
#include "features/call/widgets/meeting_web_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "features/call/models/meeting_host_rules.h"
#include "features/call/services/meeting_helper_peer_service.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>


namespace {

void log(const QString &what)
{
    debugPrint(QStringLiteral("[MeetingHost] ") + what);
}

// A file that cannot be opened reads as an empty string, the same as an empty file, so a caller
// cannot tell the two apart.
QString resourceText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The channel library stays inside the bridge's function, out of the page's globals.
QString bridgeScript()
{
    const QString bridge = resourceText(QStringLiteral(":/meeting/meeting_bridge.js"));
    const QString channel = resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    // The newline between the two sources keeps a line comment at the end of the library from
    // swallowing the start of the bridge.
    return QStringLiteral("(function () {\n") + channel + QStringLiteral("\n") + bridge + QStringLiteral("\n})();");
}

// The bridge is held weakly because an answer may arrive after it is destroyed; the reply is then
// dropped. Answers may finish out of order, and the id lets each one find its call.
QCoro::Task<> reply(QPointer<MeetingBridge> bridge, int id, QCoro::Task<QVariant> answer)
{
    const QVariant value = co_await answer;
    if (bridge)
        emit bridge->replied(id, value);
}

} // namespace

// ------------------------------------------------------------------ MeetingOrigin

void MeetingOrigin::follow(const QUrl &url)
{
    if (!_fixed)
        _origin = meeting_host::originOf(url);
}

bool MeetingOrigin::matches(const QUrl &url) const
{
    // Without the empty check, an address whose origin came out empty would match an origin that
    // is not set yet.
    return !_origin.isEmpty() && meeting_host::originOf(url) == _origin;
}

// ------------------------------------------------------------------ MeetingBridge

MeetingBridge::MeetingBridge(QWebEnginePage &page, const MeetingOrigin &origin, Actions actions, QObject *parent)
    : QObject(parent)
    , _page(&page)
    , _origin(origin)
    , _actions(std::move(actions))
{
}

void MeetingBridge::call(int id, const QString &handler, const QVariantList &args)
{
    runDetached(reply(this, id, _answer(handler, args)), QStringLiteral("meeting.bridge"));
}

// The arguments are taken by value: the coroutine can still be suspended when the references
// passed to call() are gone.
QCoro::Task<QVariant> MeetingBridge::_answer(QString handler, QVariantList args)
{
    if (!_page || !_origin.matches(_page->url())) {
        log(QStringLiteral("a call to %1 from outside the meeting was refused").arg(handler));
        co_return QVariant();
    }
    const meeting_host::Argument first = meeting_host::firstArgument(args);
    if (handler == QLatin1String("stopLocalScreenShare")) {
        // The stop runs detached, so true means it was requested, not that it has finished or
        // succeeded.
        runDetached(MeetingHelperPeerService::instance().stopScreenShare(), QStringLiteral("meeting.stopShare"));
        co_return QVariant(true);
    }
    const bool takesObject = handler == QLatin1String("meetingAction") || handler == QLatin1String("localSdpExchange");
    if (!takesObject || !first.present)
        co_return QVariant();
    if (!first.isObject) {
        log(handler + QStringLiteral(": the argument is not an object"));
        co_return QVariant();
    }
    if (handler == QLatin1String("meetingAction")) {
        switch (meeting_host::actionOfType(first.object.value(QStringLiteral("type")).toString())) {
        case meeting_host::Action::Minimize:
            // Either callback may be left unset, and calling an empty std::function throws.
            if (_actions.minimize)
                _actions.minimize();
            break;
        case meeting_host::Action::End:
            if (_actions.end)
                _actions.end();
            break;
        case meeting_host::Action::None:
            break;
        }
        co_return QVariant();
    }
    const meeting_host::SdpRequest request = meeting_host::sdpRequestOf(first.object);
    QVariant answer;
    try {
        // Nothing after this wait touches a member, so the coroutine can resume even when the
        // bridge was destroyed meanwhile. If the exchange throws, answer stays invalid and the
        // page gets null.
        const QJsonObject object = co_await MeetingHelperPeerService::instance().handleLocalSdpExchange(request.sdp, request.type);
        answer = object.toVariantMap();
    } catch (const std::exception &e) {
        log(QStringLiteral("localSdpExchange failed: ") + QString::fromUtf8(e.what()));
    }
    co_return answer;
}

// ------------------------------------------------------------------ MeetingWebPage

void MeetingActionSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
}

MeetingWebPage::MeetingWebPage(QWebEngineProfile *profile, MeetingOrigin &origin, QObject *parent)
    : QWebEnginePage(profile, parent)
    , _origin(origin)
{
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &MeetingWebPage::_onPermission);
}

void MeetingWebPage::installBridge(MeetingBridge::Actions actions)
{
    _channel = new QWebChannel(this);
    // The channel belongs to the page and the bridge to the channel, so both go away with the
    // page.
    _channel->registerObject(QStringLiteral("meetingHost"), new MeetingBridge(*this, _origin, std::move(actions), _channel));
    // The channel's transport object exists only in the world named here, so the script below must
    // run in the same one.
    setWebChannel(_channel, QWebEngineScript::MainWorld);
    QWebEngineScript script;
    script.setName(QStringLiteral("orvane-meeting-bridge"));
    script.setSourceCode(bridgeScript());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    scripts().insert(script);
}

bool MeetingWebPage::grants(const MeetingOrigin &origin, const QUrl &securityOrigin, Feature feature)
{
    // Other features, such as notifications or geolocation, fall to the default and are denied.
    switch (feature) {
    case MediaAudioCapture:
    case MediaVideoCapture:
    case MediaAudioVideoCapture:
    case DesktopVideoCapture:
    case DesktopAudioVideoCapture:
        return origin.matches(securityOrigin);
    default:
        return false;
    }
}

void MeetingWebPage::_onPermission(const QUrl &securityOrigin, Feature feature)
{
    // The page itself must still be the meeting: a frame of the meeting's origin inside some
    // other page gets nothing either.
    const bool granted = _origin.matches(url()) && grants(_origin, securityOrigin, feature);
    log(QStringLiteral("permission %1 %2").arg(int(feature)).arg(granted ? QStringLiteral("granted") : QStringLiteral("denied")));
    setFeaturePermission(securityOrigin, feature, granted ? PermissionGrantedByUser : PermissionDeniedByUser);
}

bool MeetingWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // This test comes before follow(), so an action address opened while the origin is still open
    // cannot become the origin.
    if (url.scheme().compare(QLatin1String(meeting_host::kActionScheme), Qt::CaseInsensitive) == 0) {
        emit actionUrl(url);
        return false;
    }
    // A subframe's navigation must not move the origin, since frames may load other sites.
    if (isMainFrame)
        _origin.follow(url);
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void MeetingWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                              int lineNumber, const QString &)
{
    debugPrint(QStringLiteral("[MeetingPage] %1:%2 %3").arg(int(level)).arg(lineNumber).arg(message));
}
