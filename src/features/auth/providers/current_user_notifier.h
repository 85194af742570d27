#pragma once

#include "core/common/provider.h"
#include "core/database/conversation_store.h"
#include "core/database/tables.h"
#include "features/auth/providers/realtime_frame_buffer.h"
#include "features/session/providers/signed_in_user.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ProviderContainer;

// Extra values handed to handleLoginResult by the sign-in pages.
struct LoginResultOptions {
    std::optional<QString> deviceBrand;
    std::optional<QString> deviceCode;
    bool skipTrustDialog = false;
};

// Screens of other areas that the session core opens; each is a seam so the
// core works (and is tested) before those screens exist.
struct SessionScreens {
    // Offers to trust this device after a sign-in (brand, code).
    std::function<void(QWidget *context, QString deviceBrand, QString deviceCode)> showDeviceTrust;
    // This trusted device approves or rejects a sign-in elsewhere.
    std::function<void(QWidget *context, std::optional<QString> createTime, std::optional<QString> deviceBrand,
                       std::optional<QString> loginIp, QString riskSessionId)>
        showOldDeviceConfirm;
    // Pushes a route with an extra object (the risk verification page).
    std::function<void(QWidget *context, QString location, QJsonObject extra)> pushWithExtra;
    // Clears the decoded-image caches; failures are ignored.
    std::function<void()> clearImageCaches;
    // Ends the program after the clear-all-data operation.
    std::function<void(int code)> exitProgram;
};

// The life of the main window's session: restore, sign-in, profile refresh,
// sign-out, clear-all, and the dispatch of every real-time frame to the local
// store. It is the one writer of SignedInUser, whose changes it repeats as its own.
class CurrentUserNotifier final : public ProviderBase {
    Q_OBJECT
public:
    explicit CurrentUserNotifier(ProviderContainer &ref);
    ~CurrentUserNotifier() override;

    [[nodiscard]] const std::optional<UserEntity> &value() const { return _user.value(); }
    // Publishes the new state; a user also asks the link to connect.
    void setState(std::optional<UserEntity> user);

    [[nodiscard]] ProviderContainer &ref() const { return _ref; }

    // The signed-in user's id as code outside the container reads it.
    [[nodiscard]] static const std::optional<QString> &activeUserId() { return SignedInUser::activeUserId(); }
    static void setActiveUserId(std::optional<QString> userId) { SignedInUser::setActiveUserId(std::move(userId)); }

    [[nodiscard]] static SessionScreens &screens();

    // How long after a sign-in the device-trust dialog is offered, when the service suggests it.
    static constexpr std::chrono::milliseconds kTrustOfferDelay{400};

    // Sign-in pages: true when the sign-in completed.
    static QCoro::Task<bool> handleLoginResult(QWidget *context, ProviderContainer &ref, QJsonObject result,
                                               QString password, QString userName, LoginResultOptions options = {});
    QCoro::Task<> loginSuccess(QJsonObject result);
    QCoro::Task<> logout();
    QCoro::Task<> reloadProfile();
    QCoro::Task<> refreshSelfInfo();
    QCoro::Task<> clearAllDataAndExit();

    // Frames held back while a sync runs; replayed in arrival order afterwards.
    [[nodiscard]] static RealtimeFrameBuffer &_wsMessageBuffer();
    static QCoro::Task<> flushWsBuffer();

    // One frame of the link, as the subscription receives it.
    QCoro::Task<> _onFrame(QJsonObject frame);
    QCoro::Task<> _handleOnlineStatusChange(QJsonObject frame);
    QCoro::Task<> _onReconnected();

    // ---- message and event processing (cmd 3 to 6), applied by MessageIntake ----
    static QCoro::Task<> _processMessage(QJsonObject frame);
    static QCoro::Task<> _handleIncomingWebRtcCallStatic(int type, QString sessionId, QString senderId,
                                                         QJsonObject data);
    // A service time in milliseconds; 1 to 99,999,999,999 count as seconds.
    [[nodiscard]] static qint64 parseTime(const QJsonValue &value);
    // One item of the service's message history as a stored row.
    [[nodiscard]] static MessageEntity historyRow(const QJsonObject &item, const QString &ownerId,
                                                 const QString &sessionId);

private:
    QCoro::Task<> _loadCachedUser();
    QCoro::Task<> _doLoginSuccess(QJsonObject result);
    void _initWsListener();
    void _installCallbacks();

    ProviderContainer &_ref;
    SignedInUser &_user;
    QMetaObject::Connection _subscription;
    // Bumped by every sign-out, so a restore or refresh still under way never republishes its user.
    quint64 _signOuts = 0;
};

// Reading it the first time constructs the notifier (and so restores the session).
[[nodiscard]] CurrentUserNotifier &currentUserProvider(ProviderContainer &ref);
