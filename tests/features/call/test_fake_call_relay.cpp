/*
 * Checks that the fake call relay turns each call request into the right real-time events for the
 * right devices. Requests go through the app's own API service, and every signed-in device has its
 * own web socket link that records the frames it hears. Expected and heard frames are both turned
 * into lines of text, "link {cmd, data}", and compared as lists; the relay's own log is checked
 * against the same lines, reduced to one per user. The process holds a single token, so acting as
 * a device means writing its token first, and devices sign in one after another. After each act a
 * marker frame is sent to all links to show that nothing more is coming.
 */
#include "core/common/json_read.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/network/secure_storage_helper.h"
#include "core/network/web_socket_manager.h"
#include "features/call/services/webrtc_api_service.h"
#include "support/fake_call_relay.h"
#include "support/manual_clock.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QJsonObject>
#include <QStringList>
#include <QTest>
#include <QWebSocket>

#include <functional>
#include <map>
#include <memory>

namespace {

using S = WebRtcApiService;
using SignIns = FakeCallRelay::SignIns;
using Request = std::function<QCoro::Task<QJsonValue>()>;
using Injection = std::function<void(FakeCallRelay &)>;

// A request as one device makes it.
struct Act {
    // Decides who is asking: run() stores it just before the request is made.
    QString token;
    // A function and not a task, because a QCoro task starts as soon as it is created. The tables
    // are built before any row runs, so the request must wait until it is called.
    Request request;
};

// Ids made of digits appear in events as JSON numbers, so the tables expect 1001 for this one.
const QString kA = QStringLiteral("1001");
const QString kB = QStringLiteral("1002");
const QString kC = QStringLiteral("carol"); // an id that goes out as text
const QString kGroup = QStringLiteral("2001");

// `link` is the short name used in the expected lines. Several devices may share a `user`, but
// each has a token of its own.
struct Device {
    QString link;
    QString user;
    QString token;
};

// A is signed in on two devices, so "every device" and "the other device" can be told apart.
const QList<Device> &devices()
{
    // Static, so the returned reference and the entries in it stay valid for the whole run.
    static const QList<Device> all = {{QStringLiteral("a1"), kA, QStringLiteral("tok-a1")},
                                      {QStringLiteral("a2"), kA, QStringLiteral("tok-a2")},
                                      {QStringLiteral("b"), kB, QStringLiteral("tok-b")},
                                      {QStringLiteral("c"), kC, QStringLiteral("tok-c")}};
    return all;
}

// Meant for the names in devices(); any other name gives an empty token.
QString tokenOf(const char *link)
{
    for (const Device &d : devices()) {
        if (d.link == QLatin1String(link))
            return d.token;
    }
    return {};
}

// The way back from a link to its user, used to compare deliveries per device with a log kept per
// user.
QString userOf(const QString &link)
{
    for (const Device &d : devices()) {
        if (d.link == link)
            return d.user;
    }
    return {};
}

// QJsonObject keeps its keys sorted, so two objects with the same content give the same text
// whatever order they were built in.
QString compact(const QJsonValue &value)
{
    return QString::fromUtf8(json::encode(value));
}

// Content that is the text of a JSON list or object, compared by what it holds rather than by
// key order, yet still told apart from content sent as an object.
QJsonValue parsed(const char *text)
{
    // Text that isn't JSON becomes null here, so a typing error in a table shows as a failed
    // comparison.
    return json::decode(QByteArray(text)).value_or(QJsonValue());
}

// Wraps the parsed value in a "jsonText" key, which marks content that travelled as a string.
// Content sent as a real object lacks the wrapper and so can't match.
QJsonValue jsonText(const char *text)
{
    return QJsonObject{{QStringLiteral("jsonText"), parsed(text)}};
}

// Builds an expected line. `data` is taken by value because the time and the content are added to
// it.
QString frameLine(const QString &link, qint64 cmd, QJsonObject data, const QJsonValue &content)
{
    // A fixed word in place of the time; describe() puts the same word where a frame carries the
    // clock's time.
    data.insert(QStringLiteral("sendTime"), QStringLiteral("now"));
    // Undefined means that the event has no content key at all, which is not the same as a null
    // content.
    if (!content.isUndefined())
        data.insert(QStringLiteral("content"), content);
    return link + u' ' + compact(QJsonObject{{QStringLiteral("cmd"), cmd}, {QStringLiteral("data"), data}});
}

// What a link should see, in the form describe() gives what it saw.
QString oneToOne(const char *link, qint64 type, const QJsonValue &from, const QJsonValue &to,
                 const QJsonValue &content = QJsonValue::Undefined)
{
    // One-to-one events travel under cmd 3 and name both sides, group events under cmd 4 with a
    // groupId in place of the receiver.
    return frameLine(QLatin1String(link), 3,
                     {{QStringLiteral("type"), type}, {QStringLiteral("sendId"), from}, {QStringLiteral("recvId"), to}},
                     content);
}

// The group id is the number 2001, although the requests pass it as text.
QString inGroup(const char *link, qint64 type, const QJsonValue &from,
                const QJsonValue &content = QJsonValue::Undefined)
{
    return frameLine(QLatin1String(link), 4,
                     {{QStringLiteral("type"), type}, {QStringLiteral("sendId"), from},
                      {QStringLiteral("groupId"), 2001}},
                     content);
}

// Pairs a request with the token of a device, so a table row reads as who does what.
Act as(const char *link, Request request)
{
    return {tokenOf(link), std::move(request)};
}

// Goes past the typed service methods to send bodies they would not build, which the refusal rows
// need.
Request post(const char *path, const QJsonValue &body, QueryParams query = {})
{
    // Captures copies, since the request runs after the table function has returned. The path is
    // kept as a bare pointer, so it has to be a string literal.
    return [path, body, query]() { return ApiClient::instance().post(QLatin1String(path), body, query); };
}

webrtc::SessionDescription description(const char *type, const char *sdp)
{
    return {QLatin1String(type), QLatin1String(sdp)};
}

const QString kCandidateLine = QStringLiteral("candidate:1 1 UDP 2122 127.0.0.1 50000 typ host");

// Only the line index varies, which lets a test see that it arrives as the number it was sent as.
webrtc::IceCandidate candidate(int line)
{
    return {kCandidateLine, QStringLiteral("0"), line};
}

// As the content of its event.
QJsonValue candidateText(int line)
{
    // The same three fields as candidate(), under the names they have in the event. The index
    // stays a number.
    const QJsonObject c{{QStringLiteral("candidate"), kCandidateLine},
                        {QStringLiteral("sdpMid"), QStringLiteral("0")},
                        {QStringLiteral("sdpMLineIndex"), line}};
    return QJsonObject{{QStringLiteral("jsonText"), c}};
}

// The service, the relay and one real-time link per device, each recording what it hears.
struct Calls {
    // The relay is attached to the fixture's service and knows each device's token before any link
    // tries to sign in.
    explicit Calls(SignIns signIns)
        : relay(rest.service, signIns)
    {
        for (const Device &d : devices()) {
            relay.addDevice(d.user, d.token);
            auto link = std::make_unique<WebSocketManager>(rest.service.wsUrl());
            // The link is also the context object, so the connection ends with it. The name is
            // copied into the callback, which files each frame under its device.
            QObject::connect(link.get(), &WebSocketManager::messageStream, link.get(),
                             [this, name = d.link](const QJsonObject &frame) { heard[name].append(frame); });
            // Counts the accepted sign-ins of each link; a link answered twice would show as 2.
            link->onReconnected = [this, name = d.link]() { ++signInAnswers[name]; };
            // Moving the pointer into the map doesn't move the link itself, so the connection
            // above stays good.
            links[d.link] = std::move(link);
        }
    }

    // The links go first, while the maps their callbacks write to still exist. Left to the member
    // order, `heard` and `signInAnswers` would be destroyed before them.
    ~Calls()
    {
        links.clear();
        rest.drain();
    }

    // The process has one token store; it holds the written token in memory, so writing it
    // through the helper is what makes the next request or link use it.
    static void actAs(const QString &token)
    {
        testing::waitFor(SecureStorageHelper::saveTokens(token, QStringLiteral("refresh")));
    }

    // Works through the devices one at a time: each link has to be connected before the next token
    // replaces its own in the store. Returns false when a link isn't connected within five
    // seconds.
    [[nodiscard]] bool signInAll()
    {
        for (const Device &d : devices()) {
            actAs(d.token);
            WebSocketManager &link = *links.at(d.link);
            testing::waitFor(link.connect());
            if (!testing::turnUntil([&link]() { return link.isConnected(); }, std::chrono::seconds(5)))
                return false;
        }
        return true;
    }

    // Writes the token, then makes the request and waits for it. An ApiException from the request
    // passes through to the caller, which refusals() relies on.
    void run(const Act &act)
    {
        actAs(act.token);
        testing::waitFor(act.request());
    }

    // "link {cmd, data}" with sendTime shown as "now" when it is the clock's time.
    [[nodiscard]] QString describe(const QString &link, const QJsonObject &frame) const
    {
        QJsonObject data = frame.value(QStringLiteral("data")).toObject();
        // The manual clock gives an exact time to compare with. Any other time stays in the line
        // and makes it differ, and a frame without a time gets none.
        if (data.value(QStringLiteral("sendTime")) == QJsonValue(clock.nowMs()))
            data.insert(QStringLiteral("sendTime"), QStringLiteral("now"));
        const QJsonValue content = data.value(QStringLiteral("content"));
        // Decoding is tried on the content's text, and only a list or an object counts. A reason
        // such as 对方正忙 isn't JSON and stays as it is, and text holding a bare number stays text
        // too.
        const std::optional<QJsonValue> nested = json::decode(content.toString().toUtf8());
        if (content.isString() && nested && (nested->isObject() || nested->isArray()))
            data.insert(QStringLiteral("content"), QJsonObject{{QStringLiteral("jsonText"), *nested}});
        return link + u' '
            + compact(QJsonObject{{QStringLiteral("cmd"), frame.value(QStringLiteral("cmd"))},
                                  {QStringLiteral("data"), data}});
    }

    // Everything the links heard since the last time, by link, then in arrival order. A marker
    // sent after it to every link and heard back shows nothing more is on its way.
    [[nodiscard]] QStringList collect()
    {
        // A new number for each call, so a marker can't be taken for an earlier one.
        const int serial = ++markers;
        const QJsonObject marker{{QStringLiteral("cmd"), 99}, {QStringLiteral("data"), serial}};
        rest.service.pushFrame(marker);
        const bool flushed = testing::turnUntil([this, &marker]() {
            for (const auto &[name, link] : links) {
                // Only connected links are waited for; one that a test has closed would never hear
                // the marker and the wait would fail.
                if (link->isConnected() && !heard[name].contains(marker))
                    return false;
            }
            return true;
        });
        QStringList lines;
        // Added as a line of its own, so a missed marker fails the comparison even where no
        // deliveries are expected.
        if (!flushed)
            lines << QStringLiteral("a link missed the marker");
        // The map is sorted by link name, so the expected lists must run a1, a2, b, c, whoever was
        // told first.
        for (auto &[name, frames] : heard) {
            for (const QJsonObject &frame : std::as_const(frames)) {
                if (frame.value(QStringLiteral("cmd")) != QJsonValue(99))
                    lines << describe(name, frame);
            }
            // Each collect() starts from nothing, which is also how the tests drop frames from
            // their preparation.
            frames.clear();
        }
        return lines;
    }

    // The relay's log in the same form, one line per recipient user.
    [[nodiscard]] QStringList logged() const
    {
        // Covers everything since the log was last cleared; collect() does not empty it.
        QStringList lines;
        for (const FakeCallEvent &e : relay.events())
            lines << describe(e.recipient,
                              QJsonObject{{QStringLiteral("cmd"), e.cmd}, {QStringLiteral("data"), e.data}});
        // Sorted because perUser() sorts as well, so the order in which the relay told the users
        // isn't compared.
        lines.sort();
        return lines;
    }

    ManualClock clock; // first: the links start their timers on it
    RestFixture rest;
    // Declared after the fixture whose service it is attached to, so it is built later and
    // destroyed earlier.
    FakeCallRelay relay;
    std::map<QString, std::unique_ptr<WebSocketManager>> links;
    // Frames by link name, markers included, until collect() takes them out.
    std::map<QString, QList<QJsonObject>> heard;
    std::map<QString, int> signInAnswers;
    int markers = 0;
};

// What the links heard, as the log should hold it: one line per user, not per device.
QStringList perUser(const QStringList &deliveries)
{
    // Example: the lines for a1 and a2 both become "1001 {...}" and collapse into one, while the
    // line for b becomes "1002 {...}".
    QStringList lines;
    for (const QString &line : deliveries) {
        // The link's name ends at the first space, so names must not contain one. The space itself
        // stays with the rest of the line.
        const qsizetype space = line.indexOf(u' ');
        lines << userOf(line.left(space)) + line.mid(space);
    }
    lines.removeDuplicates();
    lines.sort();
    return lines;
}

} // namespace

// Lets these types travel through addColumn() and QFETCH. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Act)
Q_DECLARE_METATYPE(Injection)

class TestFakeCallRelay final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Calls> _calls;

    // Runs the act and compares what every link heard, and the relay's log, with deliveries.
    void expectDeliveries(const Act &act, const QStringList &deliveries)
    {
        // Preparation leaves entries in the log, so it is emptied right before the act. The frames
        // need no such step, since the helpers below have collected them.
        _calls->relay.clearEvents();
        _calls->run(act);
        const QStringList heard = _calls->collect();
        QCOMPARE(heard, deliveries);
        QCOMPARE(_calls->logged(), perUser(deliveries));
    }

    // A hosts and the other two are invited but haven't joined. The invitations are collected and
    // thrown away, but they stay in the log until it is cleared.
    void startGroupCall()
    {
        _calls->relay.startGroupCall(kGroup, kA, {kB, kC});
        (void)_calls->collect();
    }

    // Brings the call to the state a row needs and drops the frames this causes, so that only
    // those of the act are compared.
    void runBefore(const QList<Act> &before)
    {
        for (const Act &act : before)
            _calls->run(act);
        (void)_calls->collect();
    }

private slots:
    // Runs before every table row, so each starts with a new relay, new links and four fresh
    // sign-ins.
    void init()
    {
        _calls = std::make_unique<Calls>(SignIns::Answered);
        QVERIFY(_calls->signInAll());
    }

    void cleanup() { _calls.reset(); }

    // An event goes to every device of the peer, and the sender's own devices hear nothing. The
    // accept is the exception: it also reaches the accepting user's other device, so that one can
    // stop ringing.
    void privateRequests_data()
    {
        QTest::addColumn<Act>("act");
        QTest::addColumn<QStringList>("deliveries");

        QTest::newRow("a voice call rings every device of the callee")
            << as("b", [] { return S::privateSetup(QStringLiteral("voice"), kA); })
            << QStringList{oneToOne("a1", 100, 1002, 1001), oneToOne("a2", 100, 1002, 1001)};
        QTest::newRow("a video call")
            << as("a1", [] { return S::privateSetup(QStringLiteral("video"), kB); })
            << QStringList{oneToOne("b", 101, 1001, 1002)};
        // 111 names the caller as recvId, so the other device finds the same conversation.
        QTest::newRow("an accept tells the caller, and the callee's other device alone")
            << as("a1", [] { return S::privateAccept(kB); })
            << QStringList{oneToOne("a2", 111, 1001, 1002), oneToOne("b", 102, 1001, 1002)};
        QTest::newRow("a reject") << as("a1", [] { return S::privateReject(kB); })
                                  << QStringList{oneToOne("b", 103, 1001, 1002)};
        QTest::newRow("a cancel") << as("b", [] { return S::privateCancel(kA); })
                                  << QStringList{oneToOne("a1", 104, 1002, 1001), oneToOne("a2", 104, 1002, 1001)};
        // "carol" isn't a number, so it stays text in the event while the receiver's id is sent as
        // one.
        QTest::newRow("a hang-up from a user whose id is text")
            << as("c", [] { return S::privateHandup(kB); }) << QStringList{oneToOne("b", 106, "carol", 1002)};
        QTest::newRow("a heartbeat tells nobody") << as("a1", [] { return S::privateHeartbeat(kB); })
                                                  << QStringList{};
        // The description arrives as JSON text inside the content, hence jsonText() and not a
        // plain object.
        QTest::newRow("an offer")
            << as("a1", [] { return S::privateSendOffer(description("offer", "v=0 o"), kB); })
            << QStringList{oneToOne("b", 107, 1001, 1002, jsonText(R"({"sdp":"v=0 o","type":"offer"})"))};
        QTest::newRow("an answer")
            << as("b", [] { return S::privateSendAnswer(description("answer", "v=0 a"), kA); })
            << QStringList{oneToOne("a1", 108, 1002, 1001, jsonText(R"({"sdp":"v=0 a","type":"answer"})")),
                           oneToOne("a2", 108, 1002, 1001, jsonText(R"({"sdp":"v=0 a","type":"answer"})"))};
        QTest::newRow("a candidate")
            << as("a1", [] { return S::privateSendCandidate(candidate(0), kB); })
            << QStringList{oneToOne("b", 109, 1001, 1002, candidateText(0))};
    }

    void privateRequests()
    {
        QFETCH(Act, act);
        QFETCH(QStringList, deliveries);
        expectDeliveries(act, deliveries);
    }

    // Each case starts from a call A hosts, B and C invited; "before" moves it on first.
    void groupRequests_data()
    {
        QTest::addColumn<QList<Act>>("before");
        QTest::addColumn<Act>("act");
        QTest::addColumn<QStringList>("deliveries");

        // Used both as the act under test and as a step before others, so it is named once.
        const Act bJoins = as("b", [] { return S::groupJoin(kGroup); });
        const Act cJoins = as("c", [] { return S::groupJoin(kGroup); });

        // The member's entry carries the same id under two keys, as a number here. Camera and
        // microphone count as on until the member says otherwise.
        const QJsonValue bInfo = jsonText(R"({"id":1002,"userId":1002,"isCamera":true,"isMicroPhone":true})");
        QTest::newRow("a join reaches who joined, not who still rings")
            << QList<Act>{} << bJoins << QStringList{inGroup("a1", 207, 1002, bInfo), inGroup("a2", 207, 1002, bInfo)};
        const QJsonValue cInfo = jsonText(R"({"id":"carol","userId":"carol","isCamera":true,"isMicroPhone":true})");
        QTest::newRow("a later join reaches every joined member")
            << QList<Act>{bJoins} << cJoins
            << QStringList{inGroup("a1", 207, "carol", cInfo), inGroup("a2", 207, "carol", cInfo),
                           inGroup("b", 207, "carol", cInfo)};
        // The second of two syncs wins: first camera on and microphone off, then the reverse, so
        // the join reports the camera off and the microphone on. Both syncs come before the member
        // has joined.
        const QJsonValue bDark = jsonText(R"({"id":1002,"userId":1002,"isCamera":false,"isMicroPhone":true})");
        QTest::newRow("a join carries the member's last device state")
            << QList<Act>{as("b", [] { return S::groupDeviceSync(kGroup, true, false); }),
                          as("b", [] { return S::groupDeviceSync(kGroup, false, true); })}
            << bJoins << QStringList{inGroup("a1", 207, 1002, bDark), inGroup("a2", 207, 1002, bDark)};
        // Unlike a quit, this comes from a member who never joined. It is told to the joined
        // members, all devices of the host included.
        QTest::newRow("a reject") << QList<Act>{bJoins} << as("c", [] { return S::groupReject(kGroup); })
                                  << QStringList{inGroup("a1", 202, "carol"), inGroup("a2", 202, "carol"),
                                                 inGroup("b", 202, "carol")};
        // Everyone who stays is told, and the one who leaves hears nothing.
        QTest::newRow("a quit reaches who stays") << QList<Act>{bJoins, cJoins}
                                                  << as("b", [] { return S::groupQuit(kGroup); })
                                                  << QStringList{inGroup("a1", 205, 1002), inGroup("a2", 205, 1002),
                                                                 inGroup("c", 205, 1002)};
        // Uses the same type 205 as a quit, with the host as sender. The host's own second device
        // isn't told.
        QTest::newRow("the host's cancel ends the call for who still rings")
            << QList<Act>{} << as("a1", [] { return S::groupCancel(kGroup); })
            << QStringList{inGroup("b", 205, 1001), inGroup("c", 205, 1001)};
        QTest::newRow("a heartbeat tells nobody")
            << QList<Act>{bJoins} << as("b", [] { return S::groupHeartbeat(kGroup); }) << QStringList{};
        // All three are in the call here, so the silence of c shows that the offer isn't spread to
        // the group.
        QTest::newRow("an offer reaches only the member it names")
            << QList<Act>{bJoins, cJoins}
            << as("a1", [] { return S::groupSendOffer(kGroup, description("offer", "v=0 g"), kB); })
            << QStringList{inGroup("b", 208, 1001, jsonText(R"({"sdp":"v=0 g","type":"offer"})"))};
        // Naming a user reaches all of that user's devices, so both links of A get the answer.
        QTest::newRow("an answer")
            << QList<Act>{bJoins, cJoins}
            << as("b", [] { return S::groupSendAnswer(description("answer", "v=0 h"), kGroup, kA); })
            << QStringList{inGroup("a1", 209, 1002, jsonText(R"({"sdp":"v=0 h","type":"answer"})")),
                           inGroup("a2", 209, 1002, jsonText(R"({"sdp":"v=0 h","type":"answer"})"))};
        QTest::newRow("a candidate")
            << QList<Act>{bJoins, cJoins} << as("c", [] { return S::groupSendCandidate(candidate(1), kGroup, kB); })
            << QStringList{inGroup("b", 210, "carol", candidateText(1))};
        // The sync passes only camera and microphone; the event adds the screen sharing state,
        // which is false here.
        const QJsonValue state = jsonText(R"({"isCamera":false,"isMicroPhone":true,"isShareScreen":false})");
        QTest::newRow("a device state reaches the other joined members")
            << QList<Act>{bJoins} << as("b", [] { return S::groupDeviceSync(kGroup, false, true); })
            << QStringList{inGroup("a1", 211, 1002, state), inGroup("a2", 211, 1002, state)};
    }

    void groupRequests()
    {
        QFETCH(QList<Act>, before);
        QFETCH(Act, act);
        QFETCH(QStringList, deliveries);
        startGroupCall();
        runBefore(before);
        expectDeliveries(act, deliveries);
    }

    // Here the test acts on the relay directly, with no request from a client, to check what other
    // tests can push through it.
    void injections_data()
    {
        QTest::addColumn<Injection>("inject");
        QTest::addColumn<QStringList>("deliveries");

        // The first user receives the event and the second stands as its sender, so both devices
        // of A hear it as coming from B.
        QTest::newRow("a failure with its reason")
            << Injection([](FakeCallRelay &r) { r.pushFailure(kA, kB, QStringLiteral("对方正忙")); })
            << QStringList{oneToOne("a1", 105, 1002, 1001, QStringLiteral("对方正忙")),
                           oneToOne("a2", 105, 1002, 1001, QStringLiteral("对方正忙"))};
        // The list names everyone in the call, the host included, although the host gets no
        // invitation.
        const QJsonValue members =
            jsonText(R"([{"id":1001,"userId":1001},{"id":1002,"userId":1002},{"id":"carol","userId":"carol"}])");
        QTest::newRow("a group call invites all but the host")
            << Injection([](FakeCallRelay &r) { r.startGroupCall(kGroup, kA, {kB, kC}); })
            << QStringList{inGroup("b", 200, 1001, members), inGroup("c", 200, 1001, members)};
        // A frame made by hand: it has no sendTime, so the expected line has none either, and its
        // content is the text "[]", which describe() shows as an empty list under jsonText.
        const QJsonObject list = parsed(R"({"cmd":4,"data":{"type":201,"sendId":1001,"groupId":2001,"content":"[]"}})")
                                     .toObject();
        QTest::newRow("any frame to one user")
            << Injection([list](FakeCallRelay &r) { r.pushTo(kB, list); })
            << QStringList{QStringLiteral(
                   R"(b {"cmd":4,"data":{"content":{"jsonText":[]},"groupId":2001,"sendId":1001,"type":201}})")};
    }

    void injections()
    {
        QFETCH(Injection, inject);
        QFETCH(QStringList, deliveries);
        // No clearing is needed first: init() has just built this relay, and nothing but sign-ins
        // has happened since.
        inject(_calls->relay);
        QCOMPARE(_calls->collect(), deliveries);
        QCOMPARE(_calls->logged(), perUser(deliveries));
    }

    // Each is refused with an error envelope, the client does not take it for an expired token,
    // and nobody hears of it. Each case starts from a call A hosts, B and C invited.
    void refusals_data()
    {
        // There is no column for deliveries, because every row expects none.
        QTest::addColumn<QList<Act>>("before");
        QTest::addColumn<Act>("act");

        // Built by hand, since as() only finds the tokens of listed devices.
        QTest::newRow("an unknown token") << QList<Act>{}
                                          << Act{QStringLiteral("tok-stranger"),
                                                 [] { return S::privateSetup(QStringLiteral("voice"), kB); }};
        QTest::newRow("a peer nobody signed in as")
            << QList<Act>{}
            << as("a1", [] { return S::privateSetup(QStringLiteral("voice"), QStringLiteral("9999")); });
        QTest::newRow("a group without a call") << QList<Act>{}
                                                << as("b", [] { return S::groupJoin(QStringLiteral("2002")); });
        // The call must be gone for those who were still ringing, so a late join finds nothing to
        // enter.
        QTest::newRow("a join after the host cancelled")
            << QList<Act>{as("a1", [] { return S::groupCancel(kGroup); })}
            << as("b", [] { return S::groupJoin(kGroup); });
        // B is invited to the call, so what is refused here is the role and not a stranger.
        QTest::newRow("a cancel by a member who is not the host")
            << QList<Act>{} << as("b", [] { return S::groupCancel(kGroup); });
        // The index is the text "0" where a number belongs, which the typed candidate can't
        // express, so the body is posted directly.
        QTest::newRow("a candidate whose line index is text")
            << QList<Act>{}
            << as("a1", post("/webrtc/private/candidate",
                             parsed(R"({"candidate":"candidate:1","sdpMid":"0","sdpMLineIndex":"0"})"),
                             {{QStringLiteral("uid"), kB}}));
        QTest::newRow("a group offer sent as an object, not as its text")
            << QList<Act>{}
            << as("a1", post("/webrtc/group/offer",
                             parsed(R"({"groupId":"2001","userId":"1002","offer":{"sdp":"v=0","type":"offer"}})")));
    }

    void refusals()
    {
        QFETCH(QList<Act>, before);
        QFETCH(Act, act);
        startGroupCall();
        runBefore(before);
        // The invitations and the steps before are in the log by now; without this the check for
        // an empty log would always fail.
        _calls->relay.clearEvents();

        QString message;
        // A refusal reaches the caller as an ApiException. If none is thrown the message stays
        // empty, and the next check reports that the request went through.
        try {
            _calls->run(act);
        } catch (const ApiException &e) {
            message = e.message();
        }
        QVERIFY2(!message.isEmpty(), "the request went through");
        // The user sees the same reason that the caller gets.
        QCOMPARE(RestFixture::toastText(), message);
        // A refusal mistaken for an expired token would make the client ask for a new one, which
        // would show as a request here.
        QCOMPARE(_calls->rest.service.requestCount(QStringLiteral("/refreshToken")), 0);
        QCOMPARE(_calls->collect(), QStringList());
        QVERIFY(_calls->relay.events().isEmpty());
    }

    // A link counts for its user from its sign-in to its end; an unknown token is refused.
    void linksFollowSignInsAndEnds()
    {
        Calls &calls = *_calls;
        QCOMPARE(calls.relay.linkCount(kA), 2);
        // Each link was answered exactly once by the relay.
        QCOMPARE(calls.signInAnswers, (std::map<QString, int>{{"a1", 1}, {"a2", 1}, {"b", 1}, {"c", 1}}));

        // Kept out of the links map, so collect() doesn't wait for a marker on a link that is
        // never signed in.
        WebSocketManager stranger(calls.rest.service.wsUrl());
        int refused = 0;
        stranger.onAuthFailed = [&refused]() { ++refused; };
        Calls::actAs(QStringLiteral("tok-stranger"));
        testing::waitFor(stranger.connect());
        // Waits for the refusal to arrive and then expects just one.
        TURN_COMPARE(refused, 1);
        QVERIFY(!stranger.isConnected());

        // The other device of the same user stays connected, so the count should fall from 2 to 1
        // and not to 0.
        calls.links.at(QStringLiteral("a2"))->close();
        // The relay learns of the end through the socket, so the count follows only after some
        // turns of the event loop.
        TURN_COMPARE(calls.relay.linkCount(kA), 1);
        calls.relay.pushFailure(kA, kB, QStringLiteral("x"));
        QCOMPARE(calls.collect(), QStringList{oneToOne("a1", 105, 1002, 1001, QStringLiteral("x"))});
        // The log entry tells how many links the event went to: one, now that a2 is closed.
        QCOMPARE(calls.relay.events().last().links, 1);
        QCOMPARE(calls.relay.linkCount(kB), 1);
    }

    // Beside SessionFixture's frame handler, which answers the sign-ins, the relay only listens:
    // each link hears one answer and still gets its events.
    void listensBesideTheFrameHandler()
    {
        // Taken down first, because make_unique() would otherwise build the new set while the old
        // one still held its links and its clock.
        _calls.reset();
        _calls = std::make_unique<Calls>(SignIns::AnsweredElsewhere);
        Calls &calls = *_calls;
        // Answers the sign-in frame, cmd 0, and ignores all others. It has to be in place before
        // signInAll(), since this relay leaves sign-ins to someone else.
        calls.rest.service.setFrameHandler([](QWebSocket *client, const QString &text) {
            // Text that isn't a JSON object becomes an empty one, which has no cmd and gets no
            // answer.
            const QJsonObject frame = json::decode(text.toUtf8()).value_or(QJsonValue()).toObject();
            if (frame.value(QStringLiteral("cmd")) == QJsonValue(0))
                client->sendTextMessage(QStringLiteral(R"({"cmd":0,"code":200})"));
        });
        QVERIFY(calls.signInAll());

        // An accept reaches two users and leaves out the sender's own link, so it shows that the
        // relay still knows which link belongs to whom.
        expectDeliveries(as("a1", [] { return S::privateAccept(kB); }),
                         {oneToOne("a2", 111, 1001, 1002), oneToOne("b", 102, 1001, 1002)});
        // Had the relay answered as well as the handler, the counts would be 2.
        QCOMPARE(calls.signInAnswers, (std::map<QString, int>{{"a1", 1}, {"a2", 1}, {"b", 1}, {"c", 1}}));
    }
};

// Supplies main() for this test program. The moc file follows because the test class is defined in
// this source file.
QTEST_MAIN(TestFakeCallRelay)
#include "test_fake_call_relay.moc"
