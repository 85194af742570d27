/*
 * Keeps two counts that never drop below zero and feeds them from two sources: live frames as they
 * arrive, and stored events handed over after a sync. A live frame that raises a count leaves a
 * trace, either its event id or its kind and sender. The sync looks for these traces, so an event
 * that came both ways counts once. When no user is signed in, counts and traces are both cleared.
 */
#include "features/contacts/providers/contact_badge_notifier.h"

#include "core/common/frame_type.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/session_id_util.h"
#include "core/network/web_socket_manager.h"
#include "features/session/providers/signed_in_user.h"

#include <algorithm>

namespace {

// Lets the frame handler treat nested and flat frames alike: where a level is missing, the level
// above stands in for it.
QJsonObject objectOr(const QJsonValue &value, const QJsonObject &fallback)
{
    return value.isObject() ? value.toObject() : fallback;
}

// The text form of the first present value among (object, key) pairs; "" when none is.
QString firstText(std::initializer_list<std::pair<const QJsonObject *, const char *>> places)
{
    // The order of the pairs is the precedence; later places are read only if the earlier ones
    // hold nothing.
    for (const auto &[object, key] : places) {
        const QJsonValue v = object->value(QLatin1String(key));
        if (json::isPresent(v))
            return json::text(v);
    }
    return {};
}

qint64 eventTypeOf(const QJsonObject &d, const QJsonObject &p)
{
    return json::toInt(json::firstPresent({{&d, "eventType"}, {&p, "type"}, {&d, "type"}, {&p, "messageType"}}));
}

} // namespace

ContactBadgeState ContactBadgeState::copyWith(std::optional<qint64> friendRequests,
                                              std::optional<qint64> groupApplications) const
{
    // An absent argument keeps the count, while 0 is a real value that resets it. Negative input
    // is stored as 0.
    ContactBadgeState next = *this;
    if (friendRequests)
        next.friendRequestsCount = std::max<qint64>(0, *friendRequests);
    if (groupApplications)
        next.groupApplicationsCount = std::max<qint64>(0, *groupApplications);
    return next;
}

QString contactBadgeText(qint64 count)
{
    if (count <= 0)
        return {};
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

ContactBadgeNotifier::ContactBadgeNotifier(ProviderContainer &ref)
    : StateProvider<ContactBadgeState>(ContactBadgeState{})
    , _ref(ref)
{
    SignedInUser &user = signedInUserProvider(ref);
    const auto onUser = [this, &user]() {
        if (!user.value()) {
            _forget();
            setValue(ContactBadgeState{});
        }
    };
    // Run once by hand, since the signal reports later changes only and there may be no user
    // already.
    onUser();
    _userConnection = QObject::connect(&user, &ProviderBase::changed, this, onUser);
    _subscription = QObject::connect(&WebSocketManager::instance(), &WebSocketManager::messageStream, this,
                                     &ContactBadgeNotifier::_onFrame);
}

ContactBadgeNotifier::~ContactBadgeNotifier()
{
    // Cut here because the members are destroyed before the QObject base, which would drop the
    // connections only in its own destructor.
    QObject::disconnect(_subscription);
    QObject::disconnect(_userConnection);
}

void ContactBadgeNotifier::incrementFriendRequests()
{
    setValue(value().copyWith(value().friendRequestsCount + 1));
}

void ContactBadgeNotifier::decrementFriendRequests()
{
    if (value().friendRequestsCount > 0)
        setValue(value().copyWith(value().friendRequestsCount - 1));
}

void ContactBadgeNotifier::clearFriendRequests()
{
    const ContactBadgeState next = value().copyWith(0);
    // Equal only if this count was already 0, as the other one is carried over unchanged.
    if (next == value())
        emit changed(); // a clear always tells its readers
    else
        setValue(next);
}

void ContactBadgeNotifier::incrementGroupApplications()
{
    setValue(value().copyWith(std::nullopt, value().groupApplicationsCount + 1));
}

void ContactBadgeNotifier::decrementGroupApplications()
{
    if (value().groupApplicationsCount > 0)
        setValue(value().copyWith(std::nullopt, value().groupApplicationsCount - 1));
}

void ContactBadgeNotifier::clearGroupApplications()
{
    // The empty first argument leaves the friend requests as they are.
    const ContactBadgeState next = value().copyWith(std::nullopt, 0);
    if (next == value())
        emit changed();
    else
        setValue(next);
}

void ContactBadgeNotifier::raiseFromSync(const QList<BadgeEvent> &friendRequests,
                                         const QList<BadgeEvent> &groupApplications)
{
    // The predicate has a side effect: _takeLive uses up an id-less trace. count_if calls it
    // exactly once per event, so one such trace cancels one event. With two stored requests from
    // the same sender and one live frame without an id, the first is skipped and the second adds
    // 1.
    const auto fresh = [this](qint64 kind, const QList<BadgeEvent> &events) {
        return std::count_if(events.begin(), events.end(),
                             [this, kind](const BadgeEvent &e) { return !_takeLive(kind, e); });
    };
    const qint64 friends = fresh(FrameType::friendRequest, friendRequests);
    const qint64 groups = fresh(FrameType::groupJoinRequest, groupApplications);
    // Both counts go into a single update, so readers do not see one raised without the other.
    setValue(value().copyWith(value().friendRequestsCount + friends, value().groupApplicationsCount + groups));
}

namespace {
QString kindAndSender(qint64 kind, const QString &senderId)
{
    // The separator keeps the pairs distinct: kind 1 with sender 23 and kind 12 with sender 3
    // would otherwise both read 123.
    return QString::number(kind) + u'\n' + senderId;
}
} // namespace

bool ContactBadgeNotifier::_countedBefore(qint64 kind, const QString &eventId, const QString &senderId)
{
    // Without an id a replay cannot be recognised, so the frame counts each time and leaves one
    // entry each time. Past 256 entries the oldest is dropped.
    if (eventId.isEmpty()) {
        _withoutId.push_back(kindAndSender(kind, senderId));
        if (int(_withoutId.size()) > kSeenEventIds)
            _withoutId.pop_front();
        return false;
    }
    if (_seen.contains(eventId))
        return true;
    // The set answers lookups and the deque remembers age, so they must change together. An id
    // gets here only if the set lacks it, hence it is in the deque once, and removing the front
    // cannot forget a newer copy.
    _seen.insert(eventId);
    _seenOrder.push_back(eventId);
    if (int(_seenOrder.size()) > kSeenEventIds) {
        _seen.remove(_seenOrder.front());
        _seenOrder.pop_front();
    }
    return false;
}

bool ContactBadgeNotifier::_takeLive(qint64 kind, const BadgeEvent &event)
{
    // An id match is not used up, so a later sync that brings the same event is skipped too, for
    // as long as the id is remembered.
    if (!event.eventId.isEmpty() && _seen.contains(event.eventId))
        return true;
    // Tried even when the stored event has an id, because its live frame may have come without
    // one.
    const auto it = std::find(_withoutId.begin(), _withoutId.end(), kindAndSender(kind, event.senderId));
    if (it == _withoutId.end())
        return false;
    _withoutId.erase(it);
    return true;
}

void ContactBadgeNotifier::_forget()
{
    _seen.clear();
    _seenOrder.clear();
    _withoutId.clear();
}

void ContactBadgeNotifier::_onFrame(const QJsonObject &m)
{
    const QJsonValue cmdValue = m.value(QLatin1String("cmd"));
    const qint64 cmd = json::parseInt(json::isPresent(cmdValue) ? json::text(cmdValue) : QStringLiteral("0")).value_or(0);
    if (!FrameCmd::carriesMessage(cmd))
        return;
    const QJsonValue dataValue = m.value(QLatin1String("data"));
    if (!dataValue.isObject())
        return;
    const auto &user = signedInUserProvider(_ref).value();
    if (!user)
        return;
    const QString &me = user->userId;
    const QJsonObject d = dataValue.toObject();
    // Three views of one frame, from outer to inner. In a flat frame all three are the same
    // object, and the lookups below still work.
    const QJsonObject p = objectOr(d.value(QLatin1String("payload")), d);
    const QJsonObject c = objectOr(p.value(QLatin1String("content")), p);

    // The innermost level is asked first, and the alternative key names come last.
    const QString sender = firstText({{&c, "sendId"}, {&p, "sendId"}, {&d, "sendId"}, {&p, "fromId"}});
    const QString receiver =
        firstText({{&c, "recvId"}, {&p, "recvId"}, {&d, "recvId"}, {&p, "toId"}, {&p, "inviteeId"}});
    const qint64 type = eventTypeOf(d, p);

    // The user's own frames are ignored, except for the three types that settle something and so
    // lower a count.
    if (sender == me && type != FrameType::friendRequestAccepted && type != FrameType::groupJoinRequestClosed
        && type != FrameType::groupInvitationClosed)
        return;
    // Drops frames between two other users. For user 7, a frame from 9 to 8 ends here, while one
    // from 9 that names no receiver goes on.
    if (!receiver.isEmpty() && receiver != me && sender != me)
        return;

    const QString eventId = firstText({{&d, "eventId"}, {&p, "eventId"}});
    // A request or application names the user who sent it; a frame that does not is no request.
    const bool fromSomeone = SessionIdUtil::positiveId(sender).has_value();
    switch (type) {
    case FrameType::friendRequest:
        // _countedBefore must stay last: it records the frame as counted. Called for a frame that
        // fails the other tests, it would leave a trace that makes a later sync skip a real
        // request.
        if (sender != me && fromSomeone && !_countedBefore(FrameType::friendRequest, eventId, sender))
            incrementFriendRequests();
        break;
    case FrameType::friendRequestAccepted:
    case FrameType::friendRequestClosed:
    case FrameType::friendRequestRecalled:
        decrementFriendRequests();
        break;
    case FrameType::groupJoinRequest:
    case FrameType::groupInvitation:
        // Invitations are recorded under the join-request kind as well, because raiseFromSync
        // looks up all group events under that one kind.
        if (sender != me && fromSomeone && !_countedBefore(FrameType::groupJoinRequest, eventId, sender))
            incrementGroupApplications();
        break;
    case FrameType::groupJoinRequestClosed:
    case FrameType::groupInvitationClosed:
        decrementGroupApplications();
        break;
    default:
        break;
    }
}

ContactBadgeNotifier &contactBadgeProvider(ProviderContainer &ref)
{
    return ref.get<ContactBadgeNotifier>();
}
