// One client of one group video call as a process of its own, for the tests and benches of the
// mesh: the call state reads its user, link and requests process-wide, so each member needs a
// process. It signs in to the fake service named on the command line, opens the call when its
// invitation arrives, takes commands on stdin and reports on stdout, one JSON object a line.
//
//   group_call_peer HTTP_URL WS_URL USER_ID ACCESS_TOKEN
//   stdin:  accept | mute | quit
//   stdout: {"open","waiting","joined","ownFrames","members":[{"id","frames","micOff","cameraOff"}]},
//           frames counting pictures received, and {"open":false,"closed":true,"endReason"} once
//           the call has closed, as the last line.
// GROUP_CALL_PEER_LOG=1 sends the client's diagnostics to stderr, after the wall clock's
// milliseconds (modulo 100 s) and the user, so the members' lines can be merged.
#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/frame_type.h"
#include "core/common/json_read.h"
#include "core/common/toast_util.h"
#include "core/network/api_client.h"
#include "core/network/http_transport.h"
#include "core/network/secure_storage_helper.h"
#include "core/network/secure_store.h"
#include "core/network/token_refresh_manager.h"
#include "core/network/web_socket_manager.h"
#include "core/webrtc/gst_engine.h"
#include "core/webrtc/video_renderer.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/chat_group_video_widget_state.h"
#include "features/call/services/call_engine.h"
#include "features/call/services/call_event.h"
#include "features/session/providers/signed_in_user.h"
#include "support/test_key.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Frame counts move with every picture; what else changes is told at once.
constexpr auto kFrameReportEvery = 100ms;

class Peer final : public QObject {
public:
    Peer(WebSocketManager &link, QWidget &window)
        : _window(window)
        , _stdin(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&link, &WebSocketManager::messageStream, this, &Peer::onFrame);
        connect(&_stdin, &QSocketNotifier::activated, this, &Peer::readCommands);
        connect(&_poll, &QTimer::timeout, this, &Peer::report);
        _poll.start(kFrameReportEvery / 2);
        _sinceReport.start();
    }

private:
    void onFrame(const QJsonObject &frame)
    {
        const std::optional<CallEvent> e = CallEvent::read(frame);
        if (!e || e->type != FrameType::groupCallInvite || _opened)
            return;
        _opened = true;
        // As the call entry does: a bare screen in the call layer, the state its child.
        auto *screen = new QWidget;
        CallPipManager::instance().showGroupCall(screen, &_window, e->groupId);
        _state = new ChatGroupVideoWidgetState({e->groupId, e->senderId, false, e->content().toString(), false}, screen);
        connect(_state, &ChatGroupVideoWidgetState::changed, this, &Peer::report);
        connect(_state, &ChatGroupVideoWidgetState::closed, this, &Peer::onClosed);
        _state->start(screen);
        report();
    }

    void readCommands()
    {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // Whoever started us has gone.
            _stdin.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        _input.append(buffer, int(n));
        for (qsizetype end = _input.indexOf('\n'); end >= 0; end = _input.indexOf('\n')) {
            const QByteArray command = _input.left(end).trimmed();
            _input.remove(0, end + 1);
            debugPrint(QStringLiteral("group call peer: command ") + QString::fromUtf8(command));
            if (!_state)
                continue;
            if (command == "accept")
                _state->_onAccept();
            else if (command == "mute")
                _state->_onSwitchMute();
            else if (command == "quit")
                _state->_onQuit();
        }
    }

    [[nodiscard]] QJsonObject status() const
    {
        QJsonArray members;
        if (_state) {
            for (const GroupCallRules::Tile &tile : _state->tiles()) {
                if (tile.memberId.isEmpty())
                    continue;
                const std::shared_ptr<webrtc::VideoRenderer> renderer = _state->rendererOf(tile.memberId);
                members.append(QJsonObject{{QStringLiteral("id"), tile.memberId},
                                           {QStringLiteral("frames"), renderer ? renderer->framesReceived() : 0},
                                           {QStringLiteral("micOff"), tile.microphoneOff},
                                           {QStringLiteral("cameraOff"), tile.cameraOff}});
            }
        }
        const bool preview = _state && _state->localRenderer();
        return {{QStringLiteral("open"), _state && _state->isShown()},
                {QStringLiteral("waiting"), _state && _state->waiting()},
                {QStringLiteral("joined"), _state && _state->joined()},
                {QStringLiteral("ownFrames"), preview ? _state->localRenderer()->framesReceived() : 0},
                {QStringLiteral("members"), members}};
    }

    // The status with each frame count as "any or none": what is never held back.
    [[nodiscard]] static QJsonObject shapeOf(QJsonObject status)
    {
        QJsonArray members;
        for (const QJsonValue &m : status.value(QStringLiteral("members")).toArray()) {
            QJsonObject member = m.toObject();
            member.insert(QStringLiteral("frames"), member.value(QStringLiteral("frames")).toInt() > 0);
            members.append(member);
        }
        status.insert(QStringLiteral("members"), members);
        status.insert(QStringLiteral("ownFrames"), status.value(QStringLiteral("ownFrames")).toInt() > 0);
        return status;
    }

    // A member's first picture is told when it comes, not at the next poll.
    void watchRenderers()
    {
        _watched.removeAll(nullptr);
        for (const QString &id : _state->memberIds()) {
            const std::shared_ptr<webrtc::VideoRenderer> renderer = _state->rendererOf(id);
            if (!renderer || _watched.contains(renderer.get()))
                continue;
            _watched << renderer.get();
            connect(renderer.get(), &webrtc::VideoRenderer::frameChanged, this, &Peer::report);
        }
    }

    void report()
    {
        if (_closed)
            return;
        if (_state)
            watchRenderers();
        const QJsonObject now = status();
        if (now == _last)
            return;
        if (shapeOf(now) == shapeOf(_last) && _sinceReport.elapsed() < kFrameReportEvery.count())
            return;
        write(now);
        _last = now;
    }

    void onClosed()
    {
        _closed = true;
        write({{QStringLiteral("open"), false},
               {QStringLiteral("closed"), true},
               {QStringLiteral("endReason"), _state ? _state->endReason() : QString()}});
        // The layer deletes the screen and the state with it; the process ends once that is done.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    void write(const QJsonObject &line)
    {
        QByteArray text = json::encode(line);
        debugPrint(QStringLiteral("group call peer: status ") + QString::fromUtf8(text));
        std::fputs(text.append('\n').constData(), stdout);
        std::fflush(stdout);
        _sinceReport.restart();
    }

    QWidget &_window;
    QSocketNotifier _stdin;
    QByteArray _input;
    QTimer _poll;
    QElapsedTimer _sinceReport;
    QPointer<ChatGroupVideoWidgetState> _state;
    QList<QPointer<webrtc::VideoRenderer>> _watched;
    QJsonObject _last;
    bool _opened = false;
    bool _closed = false;
};

QCoro::Task<> signIn(WebSocketManager &link, QString token)
{
    co_await SecureStorageHelper::saveTokens(std::move(token), QStringLiteral("refresh"));
    co_await link.connect();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5) {
        std::fputs("usage: group_call_peer HTTP_URL WS_URL USER_ID ACCESS_TOKEN\n", stderr);
        return 2;
    }
    const QString httpUrl = args.at(1);
    if (qEnvironmentVariableIntValue("GROUP_CALL_PEER_LOG") == 1) {
        setDebugSink([user = args.at(3)](const QString &line) {
            std::fprintf(stderr, "%lld %s %s\n", qlonglong(QDateTime::currentMSecsSinceEpoch() % 100000),
                         user.toUtf8().constData(), line.toUtf8().constData());
        });
    }

    // Wired as the fixtures wire a client, against the service named above.
    testkey::install();
    MemorySecureStore store;
    SecureStorageHelper::setStore(&store);
    HttpTransport transport(HttpTransportConfig{httpUrl});
    TokenRefreshManager refresher([httpUrl]() { return httpUrl; });
    ApiClient client(transport, refresher);
    ApiClient::installInstance(&client);
    TokenRefreshManager::installInstance(&refresher);
    WebSocketManager link{QUrl(args.at(2))};
    WebSocketManager::installInstance(&link);
    SignedInUser::setActiveUserId(args.at(3));
    webrtc::GstEngine engine(webrtc::GstEngineOptions{.testMedia = true});
    CallEngine::installInstance(&engine);

    QWidget window;
    window.resize(1000, 760);
    ToastUtil::navigatorKey().attach(&window);

    Peer peer(link, window);
    runDetached(signIn(link, args.at(4)), QStringLiteral("group call peer sign-in"));
    const int code = QApplication::exec();

    CallPipManager::instance().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    link.close();
    CallEngine::installInstance(nullptr);
    WebSocketManager::installInstance(nullptr);
    TokenRefreshManager::installInstance(nullptr);
    ApiClient::installInstance(nullptr);
    ToastUtil::navigatorKey().detach();
    SecureStorageHelper::setStore(nullptr);
    return code;
}
