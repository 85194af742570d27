/*
 * Sends the HTTP requests of one-to-one and group calls, and turns the ICE server reply into a
 * peer connection configuration. A signalling method builds its query or body with the helpers in
 * the unnamed namespace, then awaits postPrivate or postGroup, which append the action to a fixed
 * path and post through the shared ApiClient. Their exceptions travel to whoever awaits the task;
 * failureOf turns them into a result and sendUnawaited drops them. For ICE, the result of
 * fetchIceServers is meant for peerConfiguration, which accepts its empty result too. No state is
 * kept here between calls.
 */
#include "features/call/services/webrtc_api_service.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/webrtc/ice_configuration.h"

#include <QJsonArray>

#include <exception>
#include <initializer_list>
#include <utility>

namespace {

// Bodies and queries are built outside coroutine frames: g++ 12 rejects braced keys there.

ApiClient &api()
{
    return ApiClient::instance();
}

// Keys must be Latin-1 text. A key given twice keeps its last value, since insert replaces.
QJsonObject body(std::initializer_list<std::pair<const char *, QJsonValue>> members)
{
    QJsonObject o;
    for (const auto &[key, value] : members)
        o.insert(QLatin1String(key), value);
    return o;
}

QueryParams uidQuery(const QString &uid)
{
    return {{QStringLiteral("uid"), uid}};
}

QueryParams setupQuery(const QString &mode, const QString &uid)
{
    return {{QStringLiteral("uid"), uid}, {QStringLiteral("mode"), mode}};
}

// The service knows groups by their bare id; conversation ids carry the prefix.
QString bareGroupId(QString groupId)
{
    // Taken by value because remove edits in place. "group_12" gives "12" and "12" stays "12", so
    // applying it to an id that is already bare does no harm.
    return groupId.remove(QStringLiteral("group_"));
}

QueryParams groupQuery(const QString &groupId)
{
    return {{QStringLiteral("groupId"), bareGroupId(groupId)}};
}

QJsonObject descriptionObject(const webrtc::SessionDescription &d)
{
    return body({{"sdp", d.sdp}, {"type", d.type}});
}

QJsonObject candidateObject(const webrtc::IceCandidate &c)
{
    return body({{"sdpMid", c.sdpMid}, {"sdpMLineIndex", c.sdpMLineIndex}, {"candidate", c.candidate}});
}

// Peers parse it with a JSON reader, but the text is compared as sent on the other side:
// the key order is fixed, which QJsonDocument (it sorts keys) cannot give.
QString candidateText(const webrtc::IceCandidate &c)
{
    // Gives, for mid "0", index 0 and candidate "x",
    // {"sdpMid":"0","sdpMLineIndex":0,"candidate":"x"}; a sorted object would put "candidate"
    // first. The two strings go through the encoder so that quotes or backslashes in them cannot
    // break the hand-built text.
    QByteArray out = QByteArrayLiteral("{\"sdpMid\":");
    out += json::encode(QJsonValue(c.sdpMid));
    out += ",\"sdpMLineIndex\":";
    out += QByteArray::number(c.sdpMLineIndex);
    out += ",\"candidate\":";
    out += json::encode(QJsonValue(c.candidate));
    out += '}';
    return QString::fromUtf8(out);
}

QString descriptionText(const webrtc::SessionDescription &d)
{
    // No hand-built text is needed here: the sorted order of a QJsonObject already puts "sdp"
    // before "type".
    return QString::fromUtf8(json::encode(descriptionObject(d)));
}

// The description or candidate goes in as a string member, not as an object, so its JSON is
// escaped inside the body and the receiver has to parse it a second time. The key is the kind of
// message: "offer", "answer" or "candidate".
QJsonObject groupBody(const QString &groupId, const QString &userId, const char *key, const QString &text)
{
    return body({{"groupId", bareGroupId(groupId)}, {"userId", userId}, {key, text}});
}

QJsonObject deviceBody(const QString &groupId, bool isCamera, bool isMicroPhone)
{
    return body({{"groupId", bareGroupId(groupId)},
                 {"isCamera", isCamera},
                 {"isMicroPhone", isMicroPhone},
                 {"isShareScreen", false}});
}

// A plain function that hands on the task of post, not a coroutine: the path is built before it
// returns, so the action text need not outlive the call. "offer" gives "/webrtc/private/offer".
// Without data no body is passed.
QCoro::Task<QJsonValue> postPrivate(const char *action, QueryParams query,
                                    std::optional<QJsonValue> data = std::nullopt)
{
    return api().post(QStringLiteral("/webrtc/private/") + QLatin1String(action), std::move(data), std::move(query));
}

// Takes the body before the query, the reverse of postPrivate.
QCoro::Task<QJsonValue> postGroup(const char *action, std::optional<QJsonValue> data, QueryParams query = {})
{
    return api().post(QStringLiteral("/webrtc/group/") + QLatin1String(action), std::move(data), std::move(query));
}

// Older services wrap the settings once more in an envelope of their own, or send the bare list.
std::optional<QJsonObject> iceServersOf(const QJsonValue &reply)
{
    // The shapes are tried from the plainest: a bare list, an object with its own "iceServers",
    // then an envelope with "data". An object holding both "iceServers" and "data" is returned
    // whole, without a look at its "code".
    if (reply.isArray())
        return body({{"iceServers", reply}});
    if (!reply.isObject())
        return std::nullopt;
    const QJsonObject o = reply.toObject();
    if (o.contains(QLatin1String("iceServers")))
        return o;
    if (!o.contains(QLatin1String("data")))
        return std::nullopt;
    const std::optional<qint64> code = json::intOf(o.value(QLatin1String("code")));
    // An empty optional differs from both numbers, so an envelope whose code could not be read is
    // turned down like one with a failure code.
    if (code != 200 && code != 0)
        return std::nullopt;
    const QJsonValue inner = o.value(QLatin1String("data"));
    // Returned without checking that it holds "iceServers"; normalisedServers makes an empty list
    // of it if it does not.
    if (inner.isObject())
        return inner.toObject();
    if (inner.isArray())
        return body({{"iceServers", inner}});
    return std::nullopt;
}

// Scalars give their text form; a null, list or map inside the list is no URL and is dropped.
QJsonArray urlTexts(const QJsonArray &urls)
{
    QJsonArray out;
    for (const QJsonValue &u : urls) {
        if (const std::optional<QString> text = json::textOf(u))
            out.append(*text);
    }
    return out;
}

// The map without null members and with "urls" as a list of texts; "urls" of another kind is
// no address at all and is left out.
QJsonObject normalisedServer(const QJsonObject &server)
{
    QJsonObject out;
    for (auto it = server.begin(); it != server.end(); ++it) {
        if (it.value().isNull())
            continue;
        if (it.key() != QLatin1String("urls")) {
            out.insert(it.key(), it.value());
            continue;
        }
        // A single address "stun:a" becomes ["stun:a"]. A list stays a list even when all its
        // entries are dropped, so "urls" can be present and empty.
        if (it.value().isString())
            out.insert(it.key(), QJsonArray{it.value()});
        else if (it.value().isArray())
            out.insert(it.key(), urlTexts(it.value().toArray()));
    }
    return out;
}

QJsonArray normalisedServers(const std::optional<QJsonObject> &iceServers)
{
    if (!iceServers)
        return {};
    // A missing key gives an undefined value, which is not a list, so it ends in the same empty
    // result as a wrong type.
    const QJsonValue list = iceServers->value(QLatin1String("iceServers"));
    if (!list.isArray())
        return {};
    QJsonArray out;
    for (const QJsonValue &entry : list.toArray()) {
        // Entries that are not objects are skipped; the others keep their order.
        if (entry.isObject())
            out.append(normalisedServer(entry.toObject()));
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- one-to-one

QCoro::Task<QJsonValue> WebRtcApiService::privateSetup(QString mode, QString uid)
{
    // Parameters of these coroutines are taken by value so that the frame owns them across the
    // suspension; a reference could outlive the caller's string.
    co_return co_await postPrivate("setup", setupQuery(mode, uid));
}

QCoro::Task<QJsonValue> WebRtcApiService::privateAccept(QString uid)
{
    co_return co_await postPrivate("accept", uidQuery(uid));
}

QCoro::Task<QJsonValue> WebRtcApiService::privateReject(QString uid)
{
    co_return co_await postPrivate("reject", uidQuery(uid));
}

QCoro::Task<QJsonValue> WebRtcApiService::privateCancel(QString uid)
{
    co_return co_await postPrivate("cancel", uidQuery(uid));
}

QCoro::Task<QJsonValue> WebRtcApiService::privateHandup(QString uid)
{
    co_return co_await postPrivate("handup", uidQuery(uid));
}

QCoro::Task<QJsonValue> WebRtcApiService::privateHeartbeat(QString uid)
{
    co_return co_await postPrivate("heartbeat", uidQuery(uid));
}

QCoro::Task<QJsonValue> WebRtcApiService::privateSendOffer(webrtc::SessionDescription description, QString uid)
{
    co_return co_await postPrivate("offer", uidQuery(uid), descriptionObject(description));
}

QCoro::Task<QJsonValue> WebRtcApiService::privateSendAnswer(webrtc::SessionDescription description, QString uid)
{
    co_return co_await postPrivate("answer", uidQuery(uid), descriptionObject(description));
}

QCoro::Task<QJsonValue> WebRtcApiService::privateSendCandidate(webrtc::IceCandidate candidate, QString uid)
{
    co_return co_await postPrivate("candidate", uidQuery(uid), candidateObject(candidate));
}

// ---------------------------------------------------------------- group

QCoro::Task<QJsonValue> WebRtcApiService::groupJoin(QString groupId)
{
    // Join, reject, cancel, quit and heartbeat name the group in the query and send no body;
    // offer, answer, candidate and device put it in the body and leave the query empty.
    co_return co_await postGroup("join", std::nullopt, groupQuery(groupId));
}

QCoro::Task<QJsonValue> WebRtcApiService::groupReject(QString groupId)
{
    co_return co_await postGroup("reject", std::nullopt, groupQuery(groupId));
}

QCoro::Task<QJsonValue> WebRtcApiService::groupCancel(QString groupId)
{
    co_return co_await postGroup("cancel", std::nullopt, groupQuery(groupId));
}

QCoro::Task<QJsonValue> WebRtcApiService::groupQuit(QString groupId)
{
    co_return co_await postGroup("quit", std::nullopt, groupQuery(groupId));
}

QCoro::Task<QJsonValue> WebRtcApiService::groupHeartbeat(QString groupId)
{
    co_return co_await postGroup("heartbeat", std::nullopt, groupQuery(groupId));
}

QCoro::Task<QJsonValue> WebRtcApiService::groupSendOffer(QString groupId, webrtc::SessionDescription offer,
                                                         QString userId)
{
    co_return co_await postGroup("offer", groupBody(groupId, userId, "offer", descriptionText(offer)));
}

QCoro::Task<QJsonValue> WebRtcApiService::groupSendAnswer(webrtc::SessionDescription answer, QString groupId,
                                                          QString userId)
{
    // Here groupId comes before userId as neighbouring strings, so swapping them still compiles;
    // groupSendOffer takes groupId first and has the description between them.
    co_return co_await postGroup("answer", groupBody(groupId, userId, "answer", descriptionText(answer)));
}

QCoro::Task<QJsonValue> WebRtcApiService::groupSendCandidate(webrtc::IceCandidate candidate, QString groupId,
                                                             QString userId)
{
    co_return co_await postGroup("candidate", groupBody(groupId, userId, "candidate", candidateText(candidate)));
}

QCoro::Task<QJsonValue> WebRtcApiService::groupDeviceSync(QString groupId, bool isCamera, bool isMicroPhone)
{
    co_return co_await postGroup("device", deviceBody(groupId, isCamera, isMicroPhone));
}

// ---------------------------------------------------------------- ICE servers

QCoro::Task<std::optional<QJsonObject>> WebRtcApiService::fetchIceServers()
{
    // Only the user-facing text is logged: Qt's own error strings carry the URL.
    QString failure;
    try {
        const QJsonValue reply = co_await api().get(QStringLiteral("/webrtc/config/iceServers"));
        // Unwrapping happens inside the try, so an exception from it also ends as an empty result.
        // A reply of unknown shape gives the same empty result, but without the log line below.
        co_return iceServersOf(reply);
    } catch (const ApiException &e) {
        failure = e.message();
    } catch (...) {
        failure = QStringLiteral("request failed");
    }
    debugPrint(QStringLiteral("====== [fetchIceServers ERROR] %1 ======").arg(failure));
    co_return std::nullopt;
}

QJsonObject WebRtcApiService::peerConfiguration(const std::optional<QJsonObject> &iceServers)
{
    QJsonArray servers;
    try {
        servers = normalisedServers(iceServers);
    } catch (...) {
        servers = {};
    }
    // Only the masked copy goes to the log; the returned object keeps the real server values and
    // must not be printed as it is.
    debugPrint(QStringLiteral("====== [peerConfiguration] iceServers: %1 ======")
                   .arg(QString::fromUtf8(json::encode(webrtc::maskedForLog(servers)))));
    return body({{"iceServers", servers}, {"sdpSemantics", QStringLiteral("unified-plan")}});
}

void WebRtcApiService::sendUnawaited(QCoro::Task<QJsonValue> request, const QString &what)
{
    // The request is a parameter of the lambda, not a capture: parameters are moved into the
    // coroutine frame, while captures live in the closure, a temporary gone once this statement
    // ends though the request may still be running.
    runDetached(
        [](QCoro::Task<QJsonValue> r) -> QCoro::Task<> {
            try {
                co_await std::move(r);
            } catch (const std::exception &) {
            }
        }(std::move(request)),
        what);
}

// The request is already under way when it arrives, as a QCoro task starts at once; awaiting it
// only collects the outcome. Callers must test whether the optional holds a value, not whether the
// text is empty: an empty text still means failure.
QCoro::Task<std::optional<QString>> WebRtcApiService::failureOf(QCoro::Task<QJsonValue> request, QString refused)
{
    try {
        co_await std::move(request);
    } catch (const ApiException &) {
        co_return refused;
    } catch (const std::exception &) {
        co_return QString();
    }
    co_return std::nullopt;
}
