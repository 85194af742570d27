/*
 * Runs the session of one account: it restores it from secure storage and the local database,
 * signs in, refreshes the profile, signs out and wipes the data, publishing the user through
 * setState. Construction installs the token and link callbacks, starts the restore and subscribes
 * to frames, which _onFrame then sorts, holding message frames in a shared static buffer while a
 * sync runs. The coroutines can outlive the notifier, so they keep a QPointer and test it after
 * waiting, before they touch members again. logout and clearAllDataAndExit raise _signOuts, and
 * the restore and refresh compare it with their starting value before publishing a user. Where a
 * profile arrives, storage is written before the state is published.
 */
#include "features/auth/providers/current_user_notifier.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/frame_type.h"
#include "core/common/image_cache.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/database/message_row_mapper.h"
#include "core/network/api_exception.h"
#include "core/network/multi_account_manager.h"
#include "core/network/secure_storage_helper.h"
#include "core/network/token_refresh_manager.h"
#include "core/network/web_socket_manager.h"
#include "features/auth/services/auth_api_service.h"
#include "features/session/services/session_links.h"

#include <QCoreApplication>
#include <QDateTime>

#include <stdexcept>

namespace {

// One key for the write after a profile, the read in the restore and the removal in logout; if
// they differed, a restart would not find the user that sign-in stored.
const QString kActiveUserIdKey = QString::fromLatin1(SecureStorageHelper::kActiveUserIdKey);

SessionLinks &links()
{
    return SessionLinks::instance();
}

// A replay hands each frame to its conversation's chain without waiting for it.
QCoro::Task<> replayFrame(QJsonObject frame)
{
    links().enqueueMessage(std::move(frame));
    co_return;
}

// A code of a frame: its text form as a decimal integer, 0 when absent or not one.
qint64 codeOf(const QJsonValue &value)
{
    return json::toInt(value, 0);
}

// toObject gives an empty object when the key is absent or holds another kind, so lookups can be
// chained: a missing payload simply ends in an undefined value.
QJsonObject objectAt(const QJsonObject &object, const QString &key)
{
    return object.value(key).toObject();
}

// The profile values the session stores must have the expected kind when present.
std::optional<QString> requireText(const QJsonValue &value, const char *key)
{
    // Absent and wrongly typed are kept apart: an absent value gives nullopt, while a number such
    // as 5 throws instead of being stored as a text.
    if (!json::isPresent(value))
        return std::nullopt;
    if (!value.isString())
        throw json::TypeError(std::string(key) + " is not a text");
    return value.toString();
}

// The first present key decides, even when its value is unusable: {"nickName": 7, "nickname": "a"}
// throws and does not fall back to "a".
std::optional<QString> firstText(const QJsonObject &profile, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = profile.value(QLatin1String(key));
        if (json::isPresent(value))
            return requireText(value, key);
    }
    return std::nullopt;
}

// Which nickname keys a reading of the own profile tries: the restore reads
// the lower-case form first, sign-in and refresh the service's display form.
enum class NickKeys { Display, Cached };

// With nickName "A" and nickname "b" in one profile, Display gives "A" and Cached gives "b";
// userName is the last resort of both.
std::optional<QString> nickOf(const QJsonObject &profile, NickKeys keys)
{
    if (keys == NickKeys::Display)
        return firstText(profile, {"nickName", "nickname", "userName"});
    return firstText(profile, {"nickname", "userName"});
}

// Missing names and pictures become empty texts, while a missing signature stays nullopt. A
// wrongly typed gender, signature, name or picture throws, so no half-filled row is returned.
UserEntity selfRow(const QJsonObject &profile, NickKeys keys)
{
    UserEntity row;
    row.userId = json::text(profile.value(QLatin1String("id")));
    row.nickname = nickOf(profile, keys).value_or(QString());
    row.avatar = firstText(profile, {"headImage", "headImageThumb", "avatar"}).value_or(QString());
    const QJsonValue gender = profile.value(QLatin1String("gender"));
    if (json::isPresent(gender)) {
        // toInteger answers 0 for a value that is not an integer, so without this test a text
        // would be stored as gender 0.
        if (!json::isInteger(gender))
            throw json::TypeError("gender is not an integer");
        row.gender = gender.toInteger();
    }
    row.signature = requireText(profile.value(QLatin1String("signature")), "signature");
    // memberLevel is tried before vipStatus, and the row gets 0 when neither yields a number.
    row.vipStatus = json::toInt(json::firstPresent(profile, {"memberLevel", "vipStatus"}), 0);
    row.beautifulMark = json::textOf(profile.value(QLatin1String("beautifulMark")));
    row.isBfType = json::toInt(profile.value(QLatin1String("isBfType")), 0);
    // The local time at which the row was built, not a time taken from the profile.
    row.updatedAt = QDateTime::currentDateTime();
    return row;
}

// Fields the profile lacks stay nullopt. The picture is looked up in another order than in
// selfRow: a profile with both avatar and headImage gives avatar here and headImage there.
SavedAccountFields accountFields(const QJsonObject &profile, NickKeys keys, std::optional<QString> refreshToken)
{
    SavedAccountFields fields;
    fields.refreshToken = std::move(refreshToken);
    fields.nickName = nickOf(profile, keys);
    fields.headImageThumb = firstText(profile, {"avatar", "headImage"});
    fields.beautifulMark = requireText(profile.value(QLatin1String("beautifulMark")), "beautifulMark");
    fields.userName = requireText(profile.value(QLatin1String("userName")), "userName");
    return fields;
}

// An own profile is stored only when it names its user: an active user, a saved
// account or a users row keyed by "" would name nobody and linger for ever.
bool namesItsUser(const QJsonObject &profile)
{
    return !json::text(profile.value(QLatin1String("id"))).isEmpty();
}

// Turns a profile without an id into nullopt, so callers handle it like no answer at all. The
// where text serves the log line alone.
std::optional<QJsonObject> namedProfile(std::optional<QJsonObject> profile, const QString &where)
{
    if (profile && !namesItsUser(*profile)) {
        debugPrint(QStringLiteral("====== %1: /user/self answered without a user id; nothing stored ======").arg(where));
        return std::nullopt;
    }
    return profile;
}

// The cached users row is a copy: a store that cannot keep it (read-only, full) says so
// on its own, and the session goes on from the profile in hand.
QCoro::Task<> keepOwnRow(UserEntity user)
{
    // The callers still save the account entry and publish the user after a failed write, so the
    // exception must end here.
    try {
        co_await AppDatabase::instance().saveUser(user);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== own profile not stored: %1 ======").arg(QString::fromUtf8(e.what())));
    }
}

// The profile becomes the account pointer and the cached users row.
QCoro::Task<UserEntity> storeOwnProfile(QJsonObject profile, NickKeys keys)
{
    // Both callers have checked that the profile names its user, so id is not empty at this point.
    const QString id = json::text(profile.value(QLatin1String("id")));
    // Unlike the row below, this write is not guarded: an exception from it reaches the caller,
    // and the row is not stored either.
    co_await SecureStorageHelper::write(kActiveUserIdKey, id);
    UserEntity user = selfRow(profile, keys);
    co_await keepOwnRow(user);
    co_return user;
}

void clearImages()
{
    try {
        if (const auto &clear = CurrentUserNotifier::screens().clearImageCaches)
            clear();
    } catch (...) {
        // The caches are a convenience; a failure never stops a session change.
    }
}

} // namespace

// ------------------------------------------------------------------ holders

CurrentUserNotifier &currentUserProvider(ProviderContainer &ref)
{
    return ref.get<CurrentUserNotifier>();
}

// The defaults are set once, on the first call, and the reference is writable, so other code can
// install or replace screens. The dialogs and pushWithExtra start out empty, which is why their
// users here test them before calling.
SessionScreens &CurrentUserNotifier::screens()
{
    static SessionScreens screens = [] {
        SessionScreens s;
        s.clearImageCaches = [] { ImageCache::instance().clear(); };
        // exit asks the event loop to return with this code and then comes back itself, so the
        // calling coroutine still runs to its end.
        s.exitProgram = [](int code) { QCoreApplication::exit(code); };
        return s;
    }();
    return screens;
}

// ------------------------------------------------------------------ statics

RealtimeFrameBuffer &CurrentUserNotifier::_wsMessageBuffer()
{
    // One buffer for the whole process rather than one per notifier: frames held during a sync
    // survive a change of notifier, and logout has to clear them explicitly.
    static RealtimeFrameBuffer buffer;
    return buffer;
}

QCoro::Task<> CurrentUserNotifier::flushWsBuffer()
{
    // Held frames go back through enqueueMessage and not through _onFrame, so the presence and
    // consent checks, which already ran on arrival, are not repeated.
    return _wsMessageBuffer().flush(&replayFrame);
}

QCoro::Task<> CurrentUserNotifier::_processMessage(QJsonObject frame)
{
    return links().processMessage(std::move(frame));
}

QCoro::Task<> CurrentUserNotifier::_handleIncomingWebRtcCallStatic(int type, QString sessionId, QString senderId,
                                                                  QJsonObject data)
{
    return links().routeCall(type, std::move(sessionId), std::move(senderId), std::move(data));
}

qint64 CurrentUserNotifier::parseTime(const QJsonValue &value)
{
    return MessageRowMapper::parseTime(MessageSource::History, value);
}

MessageEntity CurrentUserNotifier::historyRow(const QJsonObject &item, const QString &ownerId,
                                              const QString &sessionId)
{
    return MessageRowMapper::map(MessageSource::History, item, ownerId, sessionId);
}

// ------------------------------------------------------------------ lifecycle

CurrentUserNotifier::CurrentUserNotifier(ProviderContainer &ref)
    : _ref(ref)
    , _user(signedInUserProvider(ref))
{
    // Seeded before the signal is connected below, so the initial user is not repeated as a change
    // of this notifier.
    _user.setValue(sessionProviders(ref).initialUserProvider.value());
    if (_user.value())
        setActiveUserId(_user.value()->userId);
    connect(&_user, &ProviderBase::changed, this, &ProviderBase::changed);
    // Installed before the restore starts: a QCoro task runs at once up to its first suspension,
    // and the requests of the restore may need a token refresh whose outcome these callbacks
    // handle.
    _installCallbacks();
    runDetached(_loadCachedUser(), QStringLiteral("CurrentUserNotifier._loadCachedUser"));
    _initWsListener();
}

// The callbacks it installed stay with the services and do nothing once it is gone;
// a newer notifier has replaced them already.
CurrentUserNotifier::~CurrentUserNotifier()
{
    // QObject would drop the connection too, but later, in its own destructor; cutting it here
    // ends frame delivery while the members still exist.
    QObject::disconnect(_subscription);
}

void CurrentUserNotifier::setState(std::optional<UserEntity> user)
{
    // What chats cached for one account must never show in another's.
    if (!user || !activeUserId() || *activeUserId() != user->userId)
        links().announceAccountChanged();
    // The static id changes before _user does, so a listener woken by the change already reads the
    // id that belongs to the new state.
    setActiveUserId(user ? std::optional<QString>(user->userId) : std::nullopt);
    // Read before user is moved into _user below, as its content is unspecified afterwards.
    const bool signedIn = user.has_value();
    debugPrint(QStringLiteral("====== [CurrentUserNotifier] state: %1 ======")
                   .arg(signedIn ? user->userId : QStringLiteral("signed out")));
    _user.setValue(std::move(user));
    // Detached, so publishing stays synchronous. Republishing the same user, as refreshSelfInfo
    // does, asks for a connection again.
    if (signedIn)
        runDetached(WebSocketManager::instance().connect(), QStringLiteral("WebSocketManager.connect"));
}

// The callbacks sit on shared instances and can fire after this object is gone, so they capture a
// QPointer by value instead of this. Assigning them replaces what an earlier notifier had set.
void CurrentUserNotifier::_installCallbacks()
{
    QPointer<CurrentUserNotifier> self(this);
    TokenRefreshManager &refresher = TokenRefreshManager::instance();
    refresher.onTokenRefreshed = [self](const QString &token) {
        debugPrint(QStringLiteral("====== [CurrentUserNotifier] Token 刷新成功，同步更新 authTokenProvider ======"));
        if (self)
            self->_ref.authTokenProvider.setValue(token);
    };
    refresher.onRefreshFailed = [self]() {
        debugPrint(QStringLiteral("====== [CurrentUserNotifier] Token 刷新失败，触发全局登出 ======"));
        if (self)
            runDetached(self->logout(), QStringLiteral("CurrentUserNotifier.logout"));
    };
    WebSocketManager::instance().onAuthFailed = [self]() {
        if (!self)
            return;
        // self is passed as an argument because parameters are copied into the coroutine's own
        // frame. A capture would live in the temporary lambda object, which is destroyed at the
        // end of this statement while the task may still be waiting.
        runDetached(
            [](QPointer<CurrentUserNotifier> self) -> QCoro::Task<> {
                debugPrint(QStringLiteral(
                    "====== WebSocket onAuthFailed: Token 可能过期，尝试刷新 Token 再重连 WS... ======"));
                const std::optional<QString> token = co_await TokenRefreshManager::instance().refreshToken();
                // A new token leads to a reconnect, which needs no notifier. Without one the
                // session ends, and that needs a notifier that still exists.
                if (token) {
                    debugPrint(QStringLiteral("====== WebSocket onAuthFailed: Token 刷新成功，立即重连 WS ======"));
                    runDetached(WebSocketManager::instance().connect(true), QStringLiteral("WebSocketManager.connect"));
                } else {
                    debugPrint(QStringLiteral("====== WebSocket onAuthFailed: Token 刷新失败，执行登出 ======"));
                    if (self)
                        runDetached(self->logout(), QStringLiteral("CurrentUserNotifier.logout"));
                }
            }(self),
            QStringLiteral("WebSocket.onAuthFailed"));
    };
}

void CurrentUserNotifier::_initWsListener()
{
    // Dropped first so that a repeated call does not leave two subscriptions that would process
    // each frame twice. On the first call the connection is empty and this does nothing.
    QObject::disconnect(_subscription);
    WebSocketManager &link = WebSocketManager::instance();
    QPointer<CurrentUserNotifier> self(this);
    link.onReconnected = [self]() {
        if (self)
            runDetached(self->_onReconnected(), QStringLiteral("CurrentUserNotifier.onReconnected"));
    };
    // With this as context object the connection ends with the notifier. _onFrame takes the frame
    // by value, so the signal's reference need not outlive the call. Each frame runs as its own
    // task, so a later one can start while an earlier one is still waiting.
    _subscription = QObject::connect(&link, &WebSocketManager::messageStream, this, [this](const QJsonObject &frame) {
        runDetached(_onFrame(frame), QStringLiteral("CurrentUserNotifier.frame"));
    });
}

// ------------------------------------------------------------------ restore

QCoro::Task<> CurrentUserNotifier::_loadCachedUser()
{
    // Works in two stages. The first publishes the cached users row and the token, so the client
    // can start from local data; the second fetches the profile, stores it and publishes it again.
    // An error in the first clears the token provider and ends the restore, an error in the second
    // may end in logout.
    QPointer<CurrentUserNotifier> self(this);
    const quint64 signOuts = _signOuts;
    // The order matters: _signOuts may be read only while the notifier exists. If the restore
    // began at 2 and a logout raised the count to 3, it is stale and must not publish. Capturing
    // by reference works because the locals live in the coroutine frame across each wait.
    const auto stale = [&]() { return !self || _signOuts != signOuts; };
    std::optional<QString> token;
    // Declared outside the try block because the second stage also asks whether an id was stored.
    std::optional<QString> storedUserId;
    try {
        token = co_await SecureStorageHelper::getToken();
        if (stale())
            co_return;
        // Without a token there is no session to restore: readers of the provider learn that, and
        // no profile is requested.
        if (!token || token->isEmpty()) {
            _ref.authTokenProvider.setValue(std::nullopt);
            co_return;
        }
        storedUserId = co_await SecureStorageHelper::read(kActiveUserIdKey);
        std::optional<UserEntity> row;
        if (storedUserId && !storedUserId->isEmpty())
            row = co_await AppDatabase::instance().getUser(*storedUserId);
        if (stale())
            co_return;
        // No stored id, an empty one or no cached row: the token is published alone, and the user
        // follows once the second stage has the profile.
        if (!row) {
            _ref.authTokenProvider.setValue(*token);
        } else {
            // Copied before row is moved into setState, because the sync below still needs the id.
            const QString userId = row->userId;
            setState(std::move(row));
            _ref.authTokenProvider.setValue(*token);
            // setState has already asked for a connection; waiting here makes the sync start after
            // connect has returned.
            co_await WebSocketManager::instance().connect();
            runDetached(links().sync(userId), QStringLiteral("SyncService.triggerSync"));
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== _loadCachedUser error: %1 ======").arg(errorMessage(e)));
        if (!stale())
            _ref.authTokenProvider.setValue(std::nullopt);
        co_return;
    }
    if (stale())
        co_return;

    // C++ forbids co_await inside a catch handler, so this flag carries the failure out to the
    // logout below.
    bool failed = false;
    try {
        const std::optional<QJsonObject> profile = co_await AuthApiService::getSelfInfo();
        // No profile is not treated as an error: the restore ends here, without a logout, and what
        // the first stage published stays.
        if (stale() || !profile)
            co_return;
        // Read like a failed answer: a restored user stays, a session with nobody to show ends.
        if (!namesItsUser(*profile))
            throw std::runtime_error("/user/self answered without a user id");
        sessionProviders(_ref).rawUserProfileProvider.setValue(*profile);
        UserEntity user = co_await storeOwnProfile(*profile, NickKeys::Cached);
        const QString id = user.userId;
        const std::optional<QString> refresh = co_await SecureStorageHelper::getRefreshToken();
        // token holds a value here, since the first stage returns when there is none. A missing
        // refresh token is passed on as nullopt.
        co_await MultiAccountManager::saveOrUpdateAccount(id, *token,
                                                          accountFields(*profile, NickKeys::Cached, refresh));
        // Tested again because the profile request and the writes above leave time for a sign-out,
        // after which the user must not reappear.
        if (stale())
            co_return;
        setState(std::move(user));
        // No stored id means the first stage found no row and started no sync, so it is started
        // here.
        if (!storedUserId) {
            co_await WebSocketManager::instance().connect();
            runDetached(links().sync(id), QStringLiteral("SyncService.triggerSync"));
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== _loadCachedUser background load ERROR: %1 ======").arg(errorMessage(e)));
        failed = true;
    }
    // A published cached user stays: the client works from its local data.
    if (failed && !stale() && !_user.value())
        co_await logout();
}

// ------------------------------------------------------------------ sign-in

QCoro::Task<bool> CurrentUserNotifier::handleLoginResult(QWidget *context, ProviderContainer &ref, QJsonObject result,
                                                         QString password, QString userName,
                                                         LoginResultOptions options)
{
    // The page may close while the device identity is read, so it is held weakly. An access token
    // completes the sign-in and gives true; a risk session opens the verification page and gives
    // false; an answer with neither just gives false.
    QPointer<QWidget> page(context);
    const QString accessToken = json::text(result.value(QLatin1String("accessToken")));
    const QString riskSessionId = json::text(result.value(QLatin1String("riskSessionId")));
    const QJsonValue trust = result.value(QLatin1String("deviceTrustSuggestion"));
    // Only the JSON value true counts as a suggestion; the text "true" or the number 1 does not.
    const bool trustSuggested = trust.isBool() && trust.toBool();

    if (!accessToken.isEmpty()) {
        // Without a refresh token nothing would start; the page must not believe it signed in.
        if (!json::isPresent(result.value(QLatin1String("refreshToken"))))
            co_return false;
        co_await currentUserProvider(ref).loginSuccess(result);
        if (trustSuggested && !options.skipTrustDialog) {
            // Read now, so that the delayed callback needs nothing but two copied values.
            const SecureStorageHelper::DeviceIdentity device =
                co_await SecureStorageHelper::getDeviceIdentity(options.deviceCode, options.deviceBrand);
            // The dialog's parent is looked up when the timer fires, because the sign-in page may
            // be gone by then. With no window or no installed dialog the offer is dropped.
            Clock::current().singleShot(kTrustOfferDelay, qApp, [brand = device.brand, code = device.code]() {
                QWidget *ctx = ToastUtil::navigatorKey().currentContext();
                if (ctx && CurrentUserNotifier::screens().showDeviceTrust)
                    CurrentUserNotifier::screens().showDeviceTrust(ctx, brand, code);
            });
        }
        co_return true;
    }

    // Reached only without an access token, so an answer carrying both is treated as a completed
    // sign-in.
    if (!riskSessionId.isEmpty()) {
        const SecureStorageHelper::DeviceIdentity device =
            co_await SecureStorageHelper::getDeviceIdentity(options.deviceCode, options.deviceBrand);
        // A page closed in the meantime, or a route function that is not installed, means nothing
        // is pushed; the result is false either way.
        if (page && screens().pushWithExtra) {
            // The password travels in memory to the verification page only.
            QJsonObject extra;
            extra.insert(QStringLiteral("riskData"), result);
            extra.insert(QStringLiteral("userName"), userName);
            extra.insert(QStringLiteral("password"), password);
            extra.insert(QStringLiteral("deviceCode"), device.code);
            extra.insert(QStringLiteral("deviceBrand"), device.brand);
            screens().pushWithExtra(page, QStringLiteral("/risk_verification"), extra);
        }
        co_return false;
    }
    co_return false;
}

QCoro::Task<> CurrentUserNotifier::loginSuccess(QJsonObject result)
{
    return _doLoginSuccess(std::move(result));
}

QCoro::Task<> CurrentUserNotifier::_doLoginSuccess(QJsonObject result)
{
    debugPrint(QStringLiteral("====== 收到登录成功回调，开始刷新 token 与用户资料... ======"));
    const QJsonValue access = result.value(QLatin1String("accessToken"));
    const QJsonValue refresh = result.value(QLatin1String("refreshToken"));
    // Tested before anything is changed, so an answer lacking a token leaves the running link and
    // the stored session as they were.
    if (!json::isPresent(access) || !json::isPresent(refresh))
        co_return;
    QPointer<CurrentUserNotifier> self(this);

    // The link, the images and the initial user may belong to the previous account, so they are
    // dropped before the new tokens are stored.
    WebSocketManager::instance().close();
    clearImages();
    sessionProviders(_ref).invalidateInitial();
    if (!access.isString() || !refresh.isString())
        throw json::TypeError("the sign-in tokens are not texts");
    const QString accessToken = access.toString();
    const QString refreshToken = refresh.toString();
    // getSelfInfo takes no token argument, so the new tokens are put in place before it is called.
    co_await SecureStorageHelper::saveTokens(accessToken, refreshToken);

    const std::optional<QJsonObject> profile =
        namedProfile(co_await AuthApiService::getSelfInfo(), QStringLiteral("sign-in"));
    if (!self)
        co_return;
    // Without a usable profile the sign-in still goes on: the token is published and the link
    // connects below, but no user is.
    if (profile) {
        sessionProviders(_ref).rawUserProfileProvider.setValue(*profile);
        const QString id = json::text(profile->value(QLatin1String("id")));
        debugPrint(QStringLiteral("====== 登录获取个人信息成功: userId = %1, userName = %2 ======")
                       .arg(id, json::text(profile->value(QLatin1String("userName")))));
        // Set ahead of the writes below, so code that reads the id while they are pending already
        // sees the new account.
        setActiveUserId(id);
        co_await SecureStorageHelper::write(kActiveUserIdKey, id);
        UserEntity user = selfRow(*profile, NickKeys::Display);
        co_await keepOwnRow(user);
        co_await MultiAccountManager::saveOrUpdateAccount(
            id, accessToken, accountFields(*profile, NickKeys::Display, refreshToken));
        if (!self)
            co_return;
        setState(std::move(user));
        // Detached, so the sign-in page does not wait for the sync to finish.
        runDetached(links().sync(id), QStringLiteral("SyncService.triggerSync"));
    }
    // Outside the profile branch, so it runs with or without a user. When there is one, it has
    // been published first, so code reacting to the token finds it.
    _ref.authTokenProvider.setValue(accessToken);
    co_await WebSocketManager::instance().connect();
}

// ------------------------------------------------------------------ sign-out and reloads

QCoro::Task<> CurrentUserNotifier::logout()
{
    debugPrint(QStringLiteral("====== 用户点击退出登录，清空本地 Token 与缓存状态... ======"));
    QPointer<CurrentUserNotifier> self(this);
    // Raised before the first wait, so a restore or refresh that resumes at any later point sees
    // the change and gives up.
    ++_signOuts;
    // Held frames belong to the account that is leaving and must not be replayed into the next
    // one.
    _wsMessageBuffer().clear();
    links().announceSigningOut();
    clearImages();
    // The call is ended while the link is open and the tokens exist, in case the hang-up needs
    // them. A failure here must not keep the user signed in, so it is only logged.
    try {
        co_await links().endCall();
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [Logout Hangup] failed: %1 ======").arg(errorMessage(e)));
    }
    WebSocketManager::instance().close();
    // The stored session goes before the notifier is tested: even if the notifier is gone, the
    // next start finds neither token nor user id.
    co_await SecureStorageHelper::clearTokens();
    co_await SecureStorageHelper::remove(kActiveUserIdKey);
    if (!self)
        co_return;
    _ref.authTokenProvider.setValue(std::nullopt);
    sessionProviders(_ref).rawUserProfileProvider.setValue(std::nullopt);
    // Without a user, setState also announces the account change, clears the active id and
    // requests no connection.
    setState(std::nullopt);
}

QCoro::Task<> CurrentUserNotifier::reloadProfile()
{
    // A plain function that returns the task of the restore: the initial user and the link are
    // dropped at the call itself, and the restore connects again when it publishes a user.
    sessionProviders(_ref).invalidateInitial();
    WebSocketManager::instance().close();
    return _loadCachedUser();
}

QCoro::Task<> CurrentUserNotifier::refreshSelfInfo()
{
    // Failures are logged and not passed on, and the published user stays. Unlike the restore,
    // this path starts no sync and does not sign out.
    QPointer<CurrentUserNotifier> self(this);
    const quint64 signOuts = _signOuts;
    try {
        const std::optional<QString> token = co_await SecureStorageHelper::getToken();
        const std::optional<QJsonObject> profile =
            namedProfile(co_await AuthApiService::getSelfInfo(), QStringLiteral("refreshSelfInfo"));
        if (!self || !profile)
            co_return;
        sessionProviders(_ref).rawUserProfileProvider.setValue(*profile);
        UserEntity user = co_await storeOwnProfile(*profile, NickKeys::Display);
        const QString id = user.userId;
        // Without a stored token there is nothing to save an account with, but the fresh profile
        // is still published below.
        if (token) {
            const std::optional<QString> refresh = co_await SecureStorageHelper::getRefreshToken();
            co_await MultiAccountManager::saveOrUpdateAccount(id, *token,
                                                              accountFields(*profile, NickKeys::Display, refresh));
        }
        // The same test as in the restore: a sign-out during the waits above must win over the
        // user fetched before it.
        if (!self || _signOuts != signOuts)
            co_return;
        setState(std::move(user));
        debugPrint(QStringLiteral("====== [CurrentUserNotifier] refreshSelfInfo SUCCESS, state updated ======"));
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [CurrentUserNotifier] refreshSelfInfo ERROR: %1 ======").arg(errorMessage(e)));
    }
}

QCoro::Task<> CurrentUserNotifier::clearAllDataAndExit()
{
    QPointer<CurrentUserNotifier> self(this);
    ++_signOuts;
    links().announceSigningOut();
    co_await SecureStorageHelper::clearTokens();
    co_await MultiAccountManager::clearAllAccounts();
    // Closed before the database is wiped, so that newly arriving frames do not write rows into
    // it.
    WebSocketManager::instance().close();
    // By now the tokens and saved accounts are gone. On false the exception leaves the published
    // state as it is and the program running, so the caller has to handle it.
    const bool cleared = co_await AppDatabase::instance().clearAllData();
    // Leaving with half the data wiped and the program still running would be worse than stopping here.
    if (!cleared)
        throw std::runtime_error("clearing the local data failed");
    if (self) {
        setState(std::nullopt);
        _ref.authTokenProvider.setValue(std::nullopt);
        sessionProviders(_ref).rawUserProfileProvider.setValue(std::nullopt);
    }
    // Runs even when the notifier is gone. If the function was emptied, the operation ends signed
    // out with the program still open.
    if (const auto &exitProgram = screens().exitProgram)
        exitProgram(0);
}

// ------------------------------------------------------------------ real-time intake

QCoro::Task<> CurrentUserNotifier::_onFrame(QJsonObject frame)
{
    const qint64 cmd = codeOf(frame.value(QLatin1String("cmd")));
    // Nothing else in such a frame is read, as the session it belongs to is ending.
    if (cmd == FrameCmd::signedInElsewhere) {
        ToastUtil::show(QStringLiteral("您已在其他地方登录，已被强制下线"));
        runDetached(logout(), QStringLiteral("CurrentUserNotifier.logout"));
        co_return;
    }
    QPointer<CurrentUserNotifier> self(this);
    // During a sync the frame is held for a later replay, otherwise it is processed now. Either
    // way the same frame goes on to the presence and consent checks below.
    if (FrameCmd::carriesMessage(cmd)) {
        if (links().isSyncing())
            _wsMessageBuffer().append(frame);
        else
            co_await _processMessage(frame);
    }
    if (!self)
        co_return;
    if (FrameType::isPresence(cmd))
        co_await _handleOnlineStatusChange(frame);
    // Repeated because the wait above may have outlived the notifier, and a member function is
    // called again further down.
    if (!self)
        co_return;

    // Kept next to data because toObject turns a missing or wrongly typed value into an empty
    // object; the isObject tests below tell these cases apart.
    const QJsonValue dataValue = frame.value(QLatin1String("data"));
    const QJsonObject data = dataValue.toObject();
    // Looked up from the outside in: the frame, then data, then data.payload. For
    // {"data":{"payload":{"eventType":5}}} the third lookup finds 5; when all three fail the code
    // becomes 0.
    QJsonValue eventTypeValue = frame.value(QLatin1String("eventType"));
    if (!json::isPresent(eventTypeValue))
        eventTypeValue = data.value(QLatin1String("eventType"));
    if (!json::isPresent(eventTypeValue))
        eventTypeValue = objectAt(data, QStringLiteral("payload")).value(QLatin1String("eventType"));
    const qint64 eventType = codeOf(eventTypeValue);

    if (eventType == FrameCmd::signInConsent || cmd == FrameCmd::signInConsent) {
        // The request may be wrapped in different ways, so the first object found is used: the
        // frame's payload, then data.payload, then data, and last the frame itself.
        QJsonObject source = frame;
        if (frame.value(QLatin1String("payload")).isObject())
            source = objectAt(frame, QStringLiteral("payload"));
        else if (dataValue.isObject() && data.value(QLatin1String("payload")).isObject())
            source = objectAt(data, QStringLiteral("payload"));
        else if (dataValue.isObject())
            source = data;
        const QString riskSessionId = json::text(source.value(QLatin1String("riskSessionId")));
        QWidget *context = ToastUtil::navigatorKey().currentContext();
        // The dialog needs a window, a session id to answer for and an installed screen. If one is
        // missing the request is dropped, and the frame ends here in both cases.
        if (context && !riskSessionId.isEmpty() && screens().showOldDeviceConfirm) {
            screens().showOldDeviceConfirm(context, json::textOf(source.value(QLatin1String("createTime"))),
                                           json::textOf(source.value(QLatin1String("deviceBrand"))),
                                           json::textOf(source.value(QLatin1String("loginIp"))), riskSessionId);
        }
        co_return;
    }

    // An event frame can carry presence in two ways: data has its own presence code and is handed
    // on as a frame, or the event type says so and the whole frame is. The else keeps one frame
    // from being applied twice.
    if (cmd == FrameCmd::event) {
        const qint64 dataCmd = codeOf(data.value(QLatin1String("cmd")));
        if (dataValue.isObject() && FrameType::isPresence(dataCmd)) {
            co_await _handleOnlineStatusChange(data);
        } else if (FrameType::isPresence(eventType)) {
            co_await _handleOnlineStatusChange(frame);
        }
    }
}

QCoro::Task<> CurrentUserNotifier::_handleOnlineStatusChange(QJsonObject frame)
{
    // A copy, so the status is written under the account that was active on arrival, even if that
    // changes during the wait.
    const std::optional<QString> me = activeUserId();
    if (!me)
        co_return;
    try {
        // The innermost object wins. {"data":{"payload":{"userId":"9"}}} is read from payload,
        // {"data":{"userId":"9"}} from data, and a bare {"userId":"9"} from the frame itself.
        QJsonObject source;
        const QJsonValue data = frame.value(QLatin1String("data"));
        if (data.isObject()) {
            const QJsonValue payload = data.toObject().value(QLatin1String("payload"));
            source = payload.isObject() ? payload.toObject() : data.toObject();
        } else {
            const QJsonValue payload = frame.value(QLatin1String("payload"));
            source = payload.isObject() ? payload.toObject() : frame;
        }
        const QString target = json::text(json::firstPresent(source, {"userId", "sendId", "id"}));
        if (target.isEmpty())
            co_return;
        const bool online = json::parseBool(source.value(QLatin1String("online")));
        const bool busy = json::parseBool(source.value(QLatin1String("isBusy")));
        debugPrint(QStringLiteral("====== WebSocket presence: %1 online=%2 busy=%3 ======")
                       .arg(target, online ? QStringLiteral("1") : QStringLiteral("0"),
                            busy ? QStringLiteral("1") : QStringLiteral("0")));
        co_await AppDatabase::instance().updateUserOnlineStatus(*me, target, online, busy);
    } catch (const std::exception &e) {
        // Logged here so that a failed status write does not break off the rest of _onFrame.
        debugPrint(QStringLiteral("====== WebSocket _handleOnlineStatusChange ERROR: %1 ======").arg(errorMessage(e)));
    }
}

QCoro::Task<> CurrentUserNotifier::_onReconnected()
{
    const std::optional<QString> me = activeUserId();
    if (!me)
        co_return;
    // Kept as a copy, so both steps below work for the same account even if the active one changes
    // between them.
    const QString userId = *me;
    debugPrint(QStringLiteral("====== [CurrentUserNotifier] WebSocket 重连成功！触发增量同步与数据补齐 ======"));
    // The repair waits for the sync, so it starts from the rows the sync has already brought in.
    co_await links().sync(userId);
    co_await links().repairAfterReconnect(userId);
}
