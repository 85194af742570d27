#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// One refresh under way and the callers waiting for it. Each refresh has its
// own, so a later refresh is never answered by an earlier one's outcome.
class TokenRefreshFlight final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Answers every waiter once, then goes away.
    void finish(std::optional<QString> token);

    [[nodiscard]] bool isDone() const { return _done; }
    [[nodiscard]] const std::optional<QString> &token() const { return _token; }

signals:
    void done();

private:
    bool _done = false;
    std::optional<QString> _token;
};

// Trades the stored refresh token for a new pair, once however many callers
// need it at the same moment. A failed refresh ends the signed-in state.
class TokenRefreshManager final : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kNoRefreshToken = "登录信息已过期，请重新登录";
    static constexpr const char *kRefreshRejected = "登录凭证失效，请重新登录";

    // The base address is read at each refresh.
    explicit TokenRefreshManager(std::function<QString()> baseUrl,
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds{25000},
                                 QObject *parent = nullptr);
    ~TokenRefreshManager() override;

    [[nodiscard]] static TokenRefreshManager &instance();
    // Points the process-wide refresher at another one (tests); nullptr restores the default.
    static void installInstance(TokenRefreshManager *manager);

    // The new access token, or nothing when the refresh failed. Never throws.
    QCoro::Task<std::optional<QString>> refreshToken();

    std::function<void(const QString &accessToken)> onTokenRefreshed;
    std::function<void()> onRefreshFailed;

    [[nodiscard]] bool isRefreshing() const { return _flight != nullptr; }

private:
    using Flight = TokenRefreshFlight;

    QCoro::Task<std::optional<QString>> _refresh(QPointer<Flight> flight);
    QCoro::Task<std::optional<std::pair<QString, QString>>> _requestPair(QString refreshToken);
    QCoro::Task<> _handleFailure(QPointer<Flight> flight, QString text);

    std::function<QString()> _baseUrl;
    std::chrono::milliseconds _timeout;
    QNetworkAccessManager *_nam;
    QPointer<Flight> _flight;
};
