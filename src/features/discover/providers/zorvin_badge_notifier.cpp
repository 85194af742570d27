/*
 * Keeps the unread count of moments notices with two visited flags, and derives from them a plain
 * count and two badge switches. The count is fetched from the server when a user is present at
 * construction or the account changes, and goes up by one for each matching web socket frame.
 * Changes of state go through setValue, and the changed signal then runs _updateDerived, which
 * refills the derived holders. The functions at the end hand out the notifier and those holders.
 */
#include "features/discover/providers/zorvin_badge_notifier.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/frame_type.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/network/api_client.h"
#include "core/network/web_socket_manager.h"
#include "features/contacts/providers/contact_badge_notifier.h"
#include "features/session/providers/signed_in_user.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

QJsonObject objectOr(const QJsonValue &value, const QJsonObject &fallback)
{
    return value.isObject() ? value.toObject() : fallback;
}

// Clamps because a plain cast would alter an oversized value: 3000000000 becomes 2147483647 here.
int clampedInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The integer part of a JSON number, held inside int.
int integerPart(const QJsonValue &number)
{
    if (json::isInteger(number))
        return clampedInt(number.toInteger());
    // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2.
    const double d = std::trunc(number.toDouble());
    // NaN would pass through the clamp, and casting it to int is undefined, so it is turned into 0
    // first.
    if (!std::isfinite(d))
        return 0;
    return int(std::clamp<double>(d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Accepts a bare number such as 5 or an object such as {"data": 5}. Any other inner value is read
// as text, and whatever yields no integer counts as 0.
int unreadCountOf(const QJsonValue &data)
{
    if (data.isDouble())
        return integerPart(data);
    if (!data.isObject())
        return 0;
    const QJsonValue inner = data.toObject().value(QLatin1String("data"));
    if (inner.isDouble())
        return integerPart(inner);
    return clampedInt(json::parseInt(json::text(inner)).value_or(0));
}

qint64 noticeTypeOf(const QJsonObject &d, const QJsonObject &p, const QJsonObject &c)
{
    return json::toInt(json::firstPresent({{&d, "eventType"}, {&p, "type"}, {&d, "type"}, {&c, "type"}}));
}

} // namespace

// An argument left as nullopt keeps that flag as it is, and the count is always carried over.
ZorvinBadgeState ZorvinBadgeState::copyWith(std::optional<bool> visitedTab, std::optional<bool> visitedPage) const
{
    ZorvinBadgeState next = *this;
    if (visitedTab)
        next.hasVisitedTab = *visitedTab;
    if (visitedPage)
        next.hasVisitedPage = *visitedPage;
    return next;
}

QString zorvinBadgeText(int count)
{
    return contactBadgeText(count);
}

ZorvinBadgeNotifier::ZorvinBadgeNotifier(ProviderContainer &ref)
    : StateProvider<ZorvinBadgeState>(ZorvinBadgeState{})
    , _ref(ref)
{
    // First, so that the derived holders are current for every other reader of a change.
    QObject::connect(this, &ProviderBase::changed, this, &ZorvinBadgeNotifier::_updateDerived);
    SignedInUser &user = signedInUserProvider(ref);
    // Recorded before the signal is connected, so _onUserChanged compares against the account
    // whose count is already being fetched.
    _lastUserId = _userId();
    if (_lastUserId)
        runDetached(refresh(), QStringLiteral("ZorvinBadgeNotifier.refresh"));
    _userConnection = QObject::connect(&user, &ProviderBase::changed, this, &ZorvinBadgeNotifier::_onUserChanged);
    _subscription = QObject::connect(&WebSocketManager::instance(), &WebSocketManager::messageStream, this,
                                     &ZorvinBadgeNotifier::_onFrame);
}

ZorvinBadgeNotifier::~ZorvinBadgeNotifier()
{
    // Qt would drop both connections only in the QObject destructor, after the derived holders are
    // gone. Cutting them here keeps the slots from running during teardown.
    QObject::disconnect(_subscription);
    QObject::disconnect(_userConnection);
}

std::optional<QString> ZorvinBadgeNotifier::_userId() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? std::optional<QString>(user->userId) : std::nullopt;
}

void ZorvinBadgeNotifier::_onUserChanged()
{
    // Stores the new id and returns the old one in a single step, so both are at hand for the
    // comparison below.
    const std::optional<QString> previous = std::exchange(_lastUserId, _userId());
    if (!_lastUserId) {
        setValue(ZorvinBadgeState{});
        return;
    }
    // The user's changed signal may arrive with the same id, and then no new request is made.
    if (_lastUserId != previous)
        runDetached(refresh(), QStringLiteral("ZorvinBadgeNotifier.refresh"));
}

void ZorvinBadgeNotifier::_updateDerived()
{
    const ZorvinBadgeState &s = value();
    _unreadCount.setValue(s.count);
    // With a count of 3, a visited tab and an unvisited page, the tab badge is off while the item
    // badge stays on.
    _showTabBadge.setValue(s.count >= 1 && !s.hasVisitedTab);
    _showItemBadge.setValue(s.count >= 1 && !s.hasVisitedPage);
}

void ZorvinBadgeNotifier::increment()
{
    // Stays at the largest int, since adding one more would overflow.
    const int count = value().count < std::numeric_limits<int>::max() ? value().count + 1 : value().count;
    debugPrint(QStringLiteral("🔔 [ZorvinBadge] 朋友圈通知 +1 → %1").arg(count));
    // Both flags are lowered, so a new notice brings the badges back after a visit.
    setValue(ZorvinBadgeState{count, false, false});
}

QCoro::Task<> ZorvinBadgeNotifier::refresh()
{
    const std::optional<QString> userId = _userId();
    if (!userId) {
        setValue(ZorvinBadgeState{});
        co_return;
    }
    // The notifier may be destroyed while the request is pending, so a guarded pointer is taken
    // before the wait and tested before any member is used.
    QPointer<ZorvinBadgeNotifier> self(this);
    const QString path = QStringLiteral("/dynamic/notice/noReadCount");
    QJsonValue data;
    bool failed = false;
    try {
        data = co_await ApiClient::instance().get(path);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("⚠️ [ZorvinBadge] 未读数获取失败: %1").arg(QString::fromUtf8(e.what())));
        failed = true;
    } catch (...) {
        failed = true;
    }
    // A failed request leaves the present count and flags untouched.
    if (failed || !self)
        co_return;
    // Quick account switches overlap refreshes; an answer for an account that is no longer
    // signed in is dropped, so its count never shows for the next one.
    if (self->_userId() != userId)
        co_return;
    const int count = unreadCountOf(data);
    // Zero and negative counts reset the state, while a positive one also lowers both visited
    // flags.
    self->setValue(count < 1 ? ZorvinBadgeState{} : ZorvinBadgeState{count, false, false});
}

void ZorvinBadgeNotifier::clear()
{
    setValue(ZorvinBadgeState{});
}

void ZorvinBadgeNotifier::markDiscoverTabVisited()
{
    if (!value().hasVisitedTab)
        setValue(value().copyWith(true));
}

void ZorvinBadgeNotifier::markZorvinPageVisited()
{
    if (!value().hasVisitedPage)
        setValue(value().copyWith(std::nullopt, true));
}

void ZorvinBadgeNotifier::_onFrame(const QJsonObject &frame)
{
    const qint64 cmd = json::parseInt(json::text(frame.value(QLatin1String("cmd")))).value_or(0);
    if (cmd != FrameCmd::event)
        return;
    const QJsonValue dataValue = frame.value(QLatin1String("data"));
    if (!dataValue.isObject())
        return;
    const QJsonObject d = dataValue.toObject();
    // Each missing level falls back to the one around it. For a flat frame without payload or
    // content, p and c are both equal to d, and the type is still found.
    const QJsonObject p = objectOr(d.value(QLatin1String("payload")), d);
    const QJsonObject c = objectOr(p.value(QLatin1String("content")), p);
    if (noticeTypeOf(d, p, c) == FrameType::momentNotice)
        increment();
}

ZorvinBadgeNotifier &zorvinBadgeProvider(ProviderContainer &ref)
{
    return ref.get<ZorvinBadgeNotifier>();
}

StateProvider<int> &zorvinUnreadCountProvider(ProviderContainer &ref)
{
    // Going through the notifier also creates or fetches the object that keeps this holder
    // current. The reference is to its member and is valid only as long as it lives.
    return zorvinBadgeProvider(ref)._unreadCount;
}

StateProvider<bool> &showDiscoverTabBadgeProvider(ProviderContainer &ref)
{
    return zorvinBadgeProvider(ref)._showTabBadge;
}

StateProvider<bool> &showZorvinItemBadgeProvider(ProviderContainer &ref)
{
    return zorvinBadgeProvider(ref)._showItemBadge;
}
