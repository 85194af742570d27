#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include <functional>

class QWebChannel;

// Where a meeting page's rights come from: the origin its first load ended at.
class MeetingOrigin final {
public:
    // Follows the first load's redirects until it ends, then holds.
    void follow(const QUrl &url);
    void fix() { _fixed = true; }
    [[nodiscard]] bool isFixed() const { return _fixed; }
    [[nodiscard]] bool matches(const QUrl &url) const;
    [[nodiscard]] const QString &text() const { return _origin; }

private:
    QString _origin;
    bool _fixed = false;
};

// The three handlers the page calls by name. A call is answered only while the page shows
// the meeting's origin: after a navigation elsewhere every call is refused with null.
class MeetingBridge final : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> minimize;
        std::function<void()> end;
    };

    MeetingBridge(QWebEnginePage &page, const MeetingOrigin &origin, Actions actions, QObject *parent = nullptr);

    // handler and its arguments as the page passed them; the reply comes as replied(id, …),
    // which the page's script turns into its promise's value. (A slot's returned future is not
    // answered over this engine's channel.)
    Q_INVOKABLE void call(int id, const QString &handler, const QVariantList &args);

signals:
    void replied(int id, const QVariant &reply);

private:
    // The reply, or null for a call refused or failed; now, or once the exchange ends.
    QCoro::Task<QVariant> _answer(QString handler, QVariantList args);

    QPointer<QWebEnginePage> _page;
    const MeetingOrigin &_origin;
    Actions _actions;
};

// The action scheme's loads: every navigation to it is cancelled before it gets here, so
// whatever still asks (an image, a frame's fetch) is refused and does nothing.
class MeetingActionSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override;
};

// The meeting's page: its action scheme, its console and its permissions.
class MeetingWebPage final : public QWebEnginePage {
    Q_OBJECT
public:
    MeetingWebPage(QWebEngineProfile *profile, MeetingOrigin &origin, QObject *parent = nullptr);

    // The page's bridge: the channel script in the main frame and the handlers behind it.
    void installBridge(MeetingBridge::Actions actions);
    // Only the camera, the microphone and the screen, and only for the meeting's origin.
    [[nodiscard]] static bool grants(const MeetingOrigin &origin, const QUrl &securityOrigin, Feature feature);

signals:
    // An "orvanemeeting" navigation, already cancelled.
    void actionUrl(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceId) override;

private:
    void _onPermission(const QUrl &securityOrigin, Feature feature);

    MeetingOrigin &_origin;
    QWebChannel *_channel = nullptr;
};
