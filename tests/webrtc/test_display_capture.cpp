// The screen share's capture: the test picture sent to a peer like a camera, and the Wayland
// path against a desktop portal the test plays on a private session bus.
#include "core/webrtc/gst_display_capture.h"
#include "core/webrtc/gst_engine.h"
#include "core/webrtc/screencast_portal.h"
#include "support/wait_for.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QHash>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <memory>
#include <optional>

using namespace webrtc;
using testing::turnUntil;

namespace {

struct PortalSize {
    int width = 0;
    int height = 0;
};
// One entry of the list that Start answers with, D-Bus signature (ua{sv}): the PipeWire node's
// number, then properties such as the size, itself an (ii) structure.
struct PortalStream {
    uint node = 0;
    QVariantMap properties;
};

} // namespace

// These stand at global scope because the macro specialises a Qt template, which can't be done
// inside the unnamed namespace.
Q_DECLARE_METATYPE(PortalSize)
Q_DECLARE_METATYPE(PortalStream)

namespace {

// The order of the fields is the wire format. The begin and end calls make them one D-Bus
// structure; without them the two ints would go out as separate values.
QDBusArgument &operator<<(QDBusArgument &a, const PortalSize &s)
{
    a.beginStructure();
    a << s.width << s.height;
    a.endStructure();
    return a;
}
// The fake portal only sends these types, but qDBusRegisterMetaType needs both directions. The
// reader must take the fields in the order the writer put them.
const QDBusArgument &operator>>(const QDBusArgument &a, PortalSize &s)
{
    a.beginStructure();
    a >> s.width >> s.height;
    a.endStructure();
    return a;
}
QDBusArgument &operator<<(QDBusArgument &a, const PortalStream &s)
{
    a.beginStructure();
    a << s.node << s.properties;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, PortalStream &s)
{
    a.beginStructure();
    a >> s.node >> s.properties;
    a.endStructure();
    return a;
}

const QVariantMap kVideoCall{
    {"audio", false},
    {"video", QVariantMap{{"facingMode", "user"},
                          {"mandatory", QVariantMap{{"minWidth", "320"}, {"minHeight", "240"}, {"minFrameRate", "30"}}}}},
};
const QVariantMap kShare{{"video", true}, {"audio", true}};
const QSize kTestPicture(1280, 720);
constexpr uint kNode = 57;

QJsonObject noServers()
{
    return QJsonObject{{"iceServers", QJsonArray{}}, {"sdpSemantics", "unified-plan"}};
}

// The test picture is blue; the camera's bars are green in the middle.
bool showsTheShare(const QImage &frame)
{
    // An empty image, or a camera frame of 320x240, has another size and ends here before a pixel
    // is read.
    if (frame.size() != kTestPicture)
        return false;
    const QColor c = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    // Bounds instead of one exact blue, because video coding and colour conversion shift the
    // values a little: (10, 12, 240) passes, a green middle does not.
    return c.blue() > 200 && c.red() < 60 && c.green() < 60;
}

// A task driven to its end in the event loop, without blocking for ever when it never ends.
struct Outcome {
    bool done = false;
    std::shared_ptr<MediaStream> stream;
    std::exception_ptr error;
    // Rethrowing gives access to the exception's type and text. No error yields an empty string;
    // an exception of another type yields a fixed text, so a comparison of messages fails on it.
    [[nodiscard]] QString errorText() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const WebRtcError &e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("(not a WebRtcError)");
        }
        return {};
    }
};
// The outcome is a shared pointer taken by value, so the coroutine's frame owns a share of it and
// can still write to it after finish has given up waiting.
QCoro::Task<> drive(QCoro::Task<std::shared_ptr<MediaStream>> task, std::shared_ptr<Outcome> out)
{
    try {
        out->stream = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    // Set last, after stream or error, since finish stops waiting once it sees this.
    out->done = true;
}
// The coroutine starts at the call to drive; the event loop then turns until it is done. A timeout
// shows only as done still being false, so tests check that first.
std::shared_ptr<Outcome> finish(QCoro::Task<std::shared_ptr<MediaStream>> task)
{
    auto out = std::make_shared<Outcome>();
    auto driver = drive(std::move(task), out);
    (void)turnUntil([&] { return out->done; });
    return out;
}

// One end of a call and the video track last received on it. The handlers set by wire refer to a
// Side, so both must stay in place while either connection can signal.
struct Side {
    std::unique_ptr<PeerConnection> pc;
    std::shared_ptr<RemoteTrack> video;
};

void wire(Side &from, Side &to)
{
    QObject::connect(from.pc.get(), &PeerConnection::iceCandidate, from.pc.get(), [&to](const IceCandidate &c) {
        // The task is not awaited, since a signal handler can't suspend; QCoro keeps the coroutine
        // running after the task object is gone.
        auto task = to.pc->addIceCandidate(c);
        (void)task;
    });
    QObject::connect(to.pc.get(), &PeerConnection::remoteTrack, to.pc.get(), [&to](std::shared_ptr<RemoteTrack> t) {
        if (t->kind() == MediaKind::Video)
            to.video = t;
    });
}

void negotiate(Side &caller, Side &callee)
{
    // Both directions are connected before the first description is set, because from then on
    // candidates and tracks can be announced, and a signal emitted before its connect is lost.
    wire(caller, callee);
    wire(callee, caller);
    const SessionDescription offer = testing::waitFor(caller.pc->createOffer());
    testing::waitFor(caller.pc->setLocalDescription(offer));
    testing::waitFor(callee.pc->setRemoteDescription(offer));
    const SessionDescription answer = testing::waitFor(callee.pc->createAnswer());
    testing::waitFor(callee.pc->setLocalDescription(answer));
    testing::waitFor(caller.pc->setRemoteDescription(answer));
}

// Where a portal puts a request's or a session's object: the caller's unique name without its
// colon and with underscores for dots, then the caller's token.
QString portalPath(const char *kind, QString sender, const QString &token)
{
    // For the caller ":1.42", the kind "request" and the token "t1" this gives
    // /org/freedesktop/portal/desktop/request/1_42/t1. The name is taken by value, so the caller's
    // copy stays unchanged.
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/%1/").arg(QLatin1String(kind)) + sender + QLatin1Char('/') + token;
}

class FakePortalSession final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
    FakePortalSession(QStringList *closed, QString path)
        : _closed(closed)
        , _path(std::move(path))
    {
    }

public slots:
    void Close() { *_closed << _path; }

private:
    // Points at the portal's own list; the portal also owns this session, so the list outlives it.
    QStringList *_closed;
    QString _path;
};

} // namespace

// The portal's ScreenCast interface on a connection of its own, as the desktop's portal
// process serves it: requests answered on their paths, the last one after a dialog's pause.
class FakeScreenCastPortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
    Q_PROPERTY(uint AvailableCursorModes READ availableCursorModes)
    Q_PROPERTY(uint AvailableSourceTypes READ availableSourceTypes)
    Q_PROPERTY(uint version READ version)

public:
    explicit FakeScreenCastPortal(QDBusConnection bus)
        : _bus(std::move(bus))
    {
        int ends[2] = {-1, -1};
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
        _remote = ends[0];
        // No PipeWire behind it: the reader sees a closed connection, as after a PipeWire that quit.
        ::close(ends[1]);
        struct stat st {};
        ::fstat(_remote, &st);
        // The inode identifies the socket itself. A descriptor passed over D-Bus gets a new number
        // at the receiver, but fstat on it still yields this inode, which the test compares.
        sentInode = st.st_ino;
    }
    ~FakeScreenCastPortal() override
    {
        if (!sessionPath.isEmpty())
            _bus.unregisterObject(sessionPath);
        ::close(_remote);
    }

    [[nodiscard]] uint availableCursorModes() const { return cursorModes; }
    [[nodiscard]] uint availableSourceTypes() const { return 1 | 2; }
    [[nodiscard]] uint version() const { return 4; }

    // Bits, as the property reports them: the test rows describe 1 as hiding the cursor and expect
    // 2 to be chosen where it can be drawn in.
    uint cursorModes = 1 | 2 | 4;
    // The request of `failAt` answers `failCode`.
    QString failAt;
    // Used only for the method failAt names. An empty failAt matches no method, so by default each
    // request answers 0 and carries its results.
    uint failCode = 0;

    QStringList calls;
    QHash<QString, QVariantMap> optionsOf;
    QString parentWindow;
    QString sessionPath;
    QStringList closed;
    ino_t sentInode = 0;

public slots:
    // QtDBus fills the trailing message parameter itself and leaves it out of the D-Bus signature.
    // It supplies the caller's bus name, from which the session and request paths are built.
    QDBusObjectPath CreateSession(const QVariantMap &options, const QDBusMessage &message)
    {
        record(QStringLiteral("CreateSession"), options);
        sessionPath = portalPath("session", message.service(), options.value(QStringLiteral("session_handle_token")).toString());
        _session = std::make_unique<FakePortalSession>(&closed, sessionPath);
        // The session object is on the bus before the answer names its path, so a caller can close
        // it at once.
        _bus.registerObject(sessionPath, _session.get(), QDBusConnection::ExportAllSlots);
        // Answered before the reply: the caller must have listened before it called.
        return respond(message, options, QStringLiteral("CreateSession"), {{QStringLiteral("session_handle"), sessionPath}}, false);
    }
    QDBusObjectPath SelectSources(const QDBusObjectPath &session, const QVariantMap &options, const QDBusMessage &message)
    {
        record(QStringLiteral("SelectSources"), options, session);
        return respond(message, options, QStringLiteral("SelectSources"), {}, false);
    }
    QDBusObjectPath Start(const QDBusObjectPath &session, const QString &parent, const QVariantMap &options,
                          const QDBusMessage &message)
    {
        record(QStringLiteral("Start"), options, session);
        parentWindow = parent;
        const QList<PortalStream> streams{
            PortalStream{kNode, {{QStringLiteral("size"), QVariant::fromValue(PortalSize{2560, 1440})},
                                 {QStringLiteral("source_type"), 1U}}}};
        return respond(message, options, QStringLiteral("Start"), {{QStringLiteral("streams"), QVariant::fromValue(streams)}},
                       true);
    }
    QDBusUnixFileDescriptor OpenPipeWireRemote(const QDBusObjectPath &session, const QVariantMap &options)
    {
        record(QStringLiteral("OpenPipeWireRemote"), options, session);
        // QDBusUnixFileDescriptor duplicates the number it is given, so _remote stays open here
        // and is closed by the destructor.
        return QDBusUnixFileDescriptor(_remote);
    }

private:
    void record(const QString &method, const QVariantMap &options, const QDBusObjectPath &session = {})
    {
        calls << method;
        optionsOf.insert(method, options);
        // CreateSession passes no session and skips this. For the other methods a wrong path adds
        // an entry, which makes the test's comparison of calls fail.
        if (!session.path().isEmpty() && session.path() != sessionPath)
            calls << QStringLiteral("(another session)");
    }
    // Answers a request with a Response signal on a path the caller can work out beforehand from
    // its own name and token. The returned path, the method's reply, is the same one.
    QDBusObjectPath respond(const QDBusMessage &message, const QVariantMap &options, const QString &method,
                            QVariantMap results, bool later)
    {
        const QString path = portalPath("request", message.service(), options.value(QStringLiteral("handle_token")).toString());
        const uint code = failAt == method ? failCode : 0U;
        QDBusMessage signal =
            QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << code << (code == 0 ? results : QVariantMap());
        // A zero timer fires only when control is back in the event loop, after the method has
        // returned its path; the other branch sends while the method still runs. With this as
        // context, the timer is dropped if the portal goes first.
        if (later)
            QTimer::singleShot(0, this, [this, signal]() { _bus.send(signal); });
        else
            _bus.send(signal);
        return QDBusObjectPath(path);
    }

    QDBusConnection _bus;
    std::unique_ptr<FakePortalSession> _session;
    int _remote = -1;
};

// _engine makes test pictures for the tests without a portal; each portal test builds an engine
// without test media. livePipelines is a static count, so a track left running in one test can
// fail a later check for 0.
class TestDisplayCapture final : public QObject {
    Q_OBJECT

    GstEngine _engine{GstEngineOptions{.testMedia = true}};

    // The fake portal on the private session bus for one test; gone with the guard.
    struct PortalOnBus {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
        std::unique_ptr<FakeScreenCastPortal> fake = std::make_unique<FakeScreenCastPortal>(bus);
        PortalOnBus()
        {
            // The object is registered before the service name, so whoever sees the name can
            // already call it.
            bus.registerObject(QString::fromLatin1(ScreenCastPortal::kPath), fake.get(),
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
            bus.registerService(QString::fromLatin1(ScreenCastPortal::kService));
        }
        ~PortalOnBus()
        {
            bus.unregisterObject(QString::fromLatin1(ScreenCastPortal::kPath));
            bus.unregisterService(QString::fromLatin1(ScreenCastPortal::kService));
            // The fake goes while the connection still stands, since its destructor takes the
            // session object off the bus.
            fake.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        }
    };

    // The engine is gone when this returns, so the stream in the outcome outlives it and must
    // still work and stop. The session type has to be set before the call, as it decides which
    // source is used.
    static std::shared_ptr<Outcome> shareThroughThePortal()
    {
        GstEngine engine{GstEngineOptions{.testMedia = false}};
        return finish(engine.getDisplayMedia(kShare));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs under a private session bus");
        // D-Bus can carry these types only once they are registered, so this must come before the
        // first Start. The list follows its element, whose signature it is built from.
        qDBusRegisterMetaType<PortalSize>();
        qDBusRegisterMetaType<PortalStream>();
        qDBusRegisterMetaType<QList<PortalStream>>();
    }

    void choosesTheSource_data()
    {
        QTest::addColumn<bool>("testMedia");
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<bool>("waylandDisplay");
        QTest::addColumn<bool>("x11Display");
        QTest::addColumn<int>("source");
        const int test = int(gst::DisplaySource::TestPicture);
        const int x11 = int(gst::DisplaySource::X11);
        const int portal = int(gst::DisplaySource::Portal);
        QTest::newRow("test media, whatever the session") << true << "wayland" << true << false << test;
        QTest::newRow("a Wayland session") << false << "wayland" << true << true << portal;
        // Neither display is set here: the session type alone decides, whatever its case.
        QTest::newRow("a Wayland session, said in capitals") << false << "Wayland" << false << false << portal;
        QTest::newRow("a Wayland display and no X one") << false << "" << true << false << portal;
        QTest::newRow("an X11 session") << false << "x11" << false << true << x11;
        QTest::newRow("an X11 session beside a Wayland display") << false << "x11" << true << true << x11;
        QTest::newRow("nothing said: X11") << false << "" << false << true << x11;
    }
    void choosesTheSource()
    {
        QFETCH(bool, testMedia);
        QFETCH(QString, sessionType);
        QFETCH(bool, waylandDisplay);
        QFETCH(bool, x11Display);
        QFETCH(int, source);
        QCOMPARE(int(gst::displaySourceFor(testMedia, sessionType, waylandDisplay, x11Display)), source);
    }

    // A larger screen is shrunk to fit 1920x1080 with its shape kept. 2560x1600 is too tall: 1080
    // / 1600 = 0.675, and 2560 * 0.675 = 1728. 3840x1080 is too wide and is halved to 1920x540.
    void sizesThePicture_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("sent");
        QTest::newRow("smaller: its own size") << QSize(1280, 800) << QSize(1280, 800);
        QTest::newRow("an odd size that fits stays") << QSize(1366, 767) << QSize(1366, 767);
        QTest::newRow("exactly the largest") << QSize(1920, 1080) << QSize(1920, 1080);
        QTest::newRow("4K: scaled down") << QSize(3840, 2160) << QSize(1920, 1080);
        QTest::newRow("16:10, taller than it may be") << QSize(2560, 1600) << QSize(1728, 1080);
        QTest::newRow("wide, wider than it may be") << QSize(3840, 1080) << QSize(1920, 540);
        QTest::newRow("only too wide") << QSize(2000, 1000) << QSize(1920, 960);
        // 1080 * 1080 / 1920 = 607.5, and the expected width is 606, the even number below. A size
        // that already fits is not rounded, as 1366x767 shows.
        QTest::newRow("portrait") << QSize(1080, 1920) << QSize(606, 1080);
        // With no usable size the largest picture is taken; one side of 0 is enough for that.
        QTest::newRow("not known") << QSize() << QSize(1920, 1080);
        QTest::newRow("nonsense") << QSize(0, 5000) << QSize(1920, 1080);
    }
    void sizesThePicture()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, sent);
        QCOMPARE(gst::displayFormatFor(screen), sent);
    }

    void onlyAPictureIsShared_data()
    {
        QTest::addColumn<QVariantMap>("constraints");
        QTest::addColumn<bool>("shares");
        QTest::newRow("picture and sound asked") << kShare << true;
        QTest::newRow("a picture with options") << QVariantMap{{"video", QVariantMap{{"cursor", "always"}}}} << true;
        QTest::newRow("only sound") << QVariantMap{{"video", false}, {"audio", true}} << false;
        QTest::newRow("nothing") << QVariantMap{} << false;
    }
    void onlyAPictureIsShared()
    {
        QFETCH(QVariantMap, constraints);
        QFETCH(bool, shares);
        const std::shared_ptr<Outcome> out = finish(_engine.getDisplayMedia(constraints));
        QVERIFY(out->done);
        QCOMPARE(bool(out->stream), shares);
        if (!shares) {
            QVERIFY(!out->errorText().isEmpty());
            return;
        }
        QCOMPARE(out->stream->tracks().size(), std::size_t(1));
        QCOMPARE(out->stream->tracksOf(MediaKind::Video).size(), std::size_t(1));
        // Its preview: the picture as it is, not mirrored like a camera's.
        const std::shared_ptr<VideoRenderer> preview = out->stream->renderer();
        QVERIFY(preview);
        QVERIFY(!preview->mirror());
        QVERIFY(turnUntil([&] { return preview->framesReceived() >= 5 && showsTheShare(preview->frame()); }));
        QVERIFY_THROWS_EXCEPTION(WebRtcError, testing::waitFor(_engine.switchCamera(out->stream->tracks().front())));
        out->stream->tracks().front()->stop();
        // Checked without turning the event loop: stopping the share's one track must have ended
        // its pipeline when stop returns.
        QCOMPARE(GstEngine::livePipelines(), 0);
    }

    // The share's track on a connection as a camera's is: added as a track, or put on a
    // transceiver that sent the camera until then.
    void thePictureReachesAPeer_data()
    {
        QTest::addColumn<bool>("replacing");
        QTest::newRow("added as a track") << false;
        QTest::newRow("replacing the camera on a transceiver") << true;
    }
    void thePictureReachesAPeer()
    {
        QFETCH(bool, replacing);
        {
            // The inner scope destroys streams and connections before the pipelines are counted,
            // so nothing they hold is still live then.
            std::shared_ptr<MediaStream> screen = testing::waitFor(_engine.getDisplayMedia(kShare));
            std::shared_ptr<MediaStream> camera = testing::waitFor(_engine.getUserMedia(kVideoCall));
            Side caller{_engine.createPeerConnection(noServers())};
            Side callee{_engine.createPeerConnection(noServers())};
            std::shared_ptr<RtpTransceiver> sender;
            if (replacing)
                sender = caller.pc->addTransceiver(camera->tracksOf(MediaKind::Video).front(), TransceiverDirection::SendOnly,
                                                   {camera->id()});
            else
                caller.pc->addTrack(screen->tracks().front(), screen->id());
            negotiate(caller, callee);
            QVERIFY(turnUntil([&] { return callee.video && callee.video->renderer()->framesReceived() >= 5; }));
            if (replacing) {
                // The camera's size proves that the camera arrived first. The share then comes
                // through the same receiving track without a second negotiation, and the frame
                // goes from 320x240 to 1280x720.
                QCOMPARE(callee.video->renderer()->frame().size(), QSize(320, 240));
                sender->replaceTrack(screen->tracks().front());
            }
            QVERIFY(turnUntil([&] { return showsTheShare(callee.video->renderer()->frame()); }));

            caller.pc->close();
            callee.pc->close();
            for (auto &t : camera->tracks())
                t->stop();
            screen->tracks().front()->stop();
        }
        QCOMPARE(GstEngine::livePipelines(), 0);
    }

    // The Wayland path: the portal's four steps with our options, its stream read from the node
    // and fd it gave, and the session closed when the share stops.
    void sharesThroughThePortal_data()
    {
        QTest::addColumn<uint>("cursorModes");
        QTest::addColumn<QVariant>("cursorMode");
        QTest::newRow("the cursor drawn in where it can be") << (1U | 2U | 4U) << QVariant(2U);
        // QVariant() is what the options map yields for a missing key: a portal that offers only 1
        // must be sent no cursor_mode at all.
        QTest::newRow("a portal that can only hide it") << 1U << QVariant();
    }
    void sharesThroughThePortal()
    {
        QFETCH(uint, cursorModes);
        QFETCH(QVariant, cursorMode);
        // Set before the engine is built, and undone by the guard on every return, since a failing
        // QVERIFY leaves from the middle of the test.
        qputenv("XDG_SESSION_TYPE", "wayland");
        const auto unset = qScopeGuard([] { qunsetenv("XDG_SESSION_TYPE"); });
        PortalOnBus portal;
        FakeScreenCastPortal &fake = *portal.fake;
        fake.cursorModes = cursorModes;

        const std::shared_ptr<Outcome> out = shareThroughThePortal();
        QVERIFY(out->done);
        QCOMPARE(out->errorText(), QString());
        QVERIFY(out->stream);
        QCOMPARE(fake.calls, (QStringList{"CreateSession", "SelectSources", "Start", "OpenPipeWireRemote"}));
        QVERIFY(!fake.optionsOf.value("CreateSession").value("session_handle_token").toString().isEmpty());
        const QVariantMap sources = fake.optionsOf.value("SelectSources");
        QCOMPARE(sources.value("types"), QVariant(1U));
        QCOMPARE(sources.value("multiple"), QVariant(false));
        QCOMPARE(sources.value("cursor_mode"), cursorMode);
        QCOMPARE(fake.parentWindow, QString());
        QCOMPARE(out->stream->tracks().size(), std::size_t(1));
        QCOMPARE(out->stream->tracks().front()->kind(), MediaKind::Video);

        // The portal's node and its very connection (another fd number, the same socket).
        const auto display = std::dynamic_pointer_cast<gst::DisplayCapture>(out->stream);
        QVERIFY(display);
        const std::optional<gst::DisplayCapture::PipeWireTarget> target = display->pipeWireTarget();
        QVERIFY(target);
        QCOMPARE(target->path, QString::number(kNode));
        struct stat st {};
        QCOMPARE(::fstat(target->fd, &st), 0);
        QCOMPARE(st.st_ino, fake.sentInode);
        QVERIFY(fake.closed.isEmpty());

        out->stream->tracks().front()->stop();
        // Close comes in over the bus, so the event loop must turn before the fake has noted it.
        // The list was empty just before, so it is the stop that closed the session.
        QVERIFY(turnUntil([&] { return fake.closed == QStringList{fake.sessionPath}; }));
        QVERIFY(!display->pipeWireTarget());
        // The reader was still waiting for PipeWire: stopping ends that wait.
        QVERIFY(turnUntil([] { return GstEngine::livePipelines() == 0; }));
    }

    // A refusal in the dialog or a portal that fails: the share fails with the matching text,
    // nothing is read and the session is closed again.
    void aShareThePortalDoesNotGrant_data()
    {
        QTest::addColumn<QString>("failAt");
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("calls");
        const QStringList toStart{"CreateSession", "SelectSources", "Start"};
        // Both codes at Start give the text for a refusal, while a failure at SelectSources,
        // before the dialog, gives the general one. Each list ends at the failing step, so
        // OpenPipeWireRemote must not be called.
        QTest::newRow("the user cancels the dialog") << "Start" << 1U << "屏幕共享已被拒绝" << toStart;
        QTest::newRow("the dialog ends otherwise") << "Start" << 2U << "屏幕共享已被拒绝" << toStart;
        QTest::newRow("no source can be chosen") << "SelectSources" << 2U << "无法共享屏幕"
                                                 << QStringList{"CreateSession", "SelectSources"};
    }
    void aShareThePortalDoesNotGrant()
    {
        QFETCH(QString, failAt);
        QFETCH(uint, code);
        QFETCH(QString, text);
        QFETCH(QStringList, calls);
        qputenv("XDG_SESSION_TYPE", "wayland");
        const auto unset = qScopeGuard([] { qunsetenv("XDG_SESSION_TYPE"); });
        PortalOnBus portal;
        FakeScreenCastPortal &fake = *portal.fake;
        fake.failAt = failAt;
        fake.failCode = code;

        const std::shared_ptr<Outcome> out = shareThroughThePortal();
        QVERIFY(out->done);
        QVERIFY(!out->stream);
        QCOMPARE(out->errorText(), text);
        QCOMPARE(fake.calls, calls);
        // CreateSession succeeds in every row, so there is always a session to close and
        // sessionPath is set.
        QVERIFY(turnUntil([&] { return fake.closed == QStringList{fake.sessionPath}; }));
        QCOMPARE(GstEngine::livePipelines(), 0);
    }

    // No PortalOnBus here, so nobody owns the portal's service name. That holds only on a private
    // bus, where no desktop portal runs. The text is the one for a portal that fails.
    void noPortalNoShare()
    {
        qputenv("XDG_SESSION_TYPE", "wayland");
        const auto unset = qScopeGuard([] { qunsetenv("XDG_SESSION_TYPE"); });
        const std::shared_ptr<Outcome> out = shareThroughThePortal();
        QVERIFY(out->done);
        QCOMPARE(out->errorText(), QStringLiteral("无法共享屏幕"));
    }
};

// Makes a QCoreApplication: D-Bus, timers and the coroutines need its event loop, but no window is
// opened, so no display is needed.
QTEST_GUILESS_MAIN(TestDisplayCapture)
#include "test_display_capture.moc"
