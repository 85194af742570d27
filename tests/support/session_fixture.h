#pragma once

#include "app/session_wiring.h"
#include "core/common/provider_container.h"
#include "core/database/app_database.h"
#include "core/network/token_refresh_manager.h"
#include "core/network/web_socket_manager.h"
#include "database/db_test_support.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/sync/services/sync_service.h"
#include "support/rest_fixture.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <memory>

// Everything a signed-in session talks to, on loopback and in a temp directory:
// the fake service (REST and socket, answering the socket sign-in), a database,
// the sync service and the link, each installed as the process-wide instance.
class SessionFixture final {
public:
    SessionFixture()
        : db(optionsFor(dir))
        , sync(db)
        , link(rest.service.wsUrl(), shortIntervals())
    {
        wireSession();
        AppDatabase::installInstance(&db);
        SyncService::installInstance(&sync);
        WebSocketManager::installInstance(&link);
        TokenRefreshManager::installInstance(&rest.refresher);
        rest.service.setFrameHandler([this](QWebSocket *client, const QString &text) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            if (frame.value(QStringLiteral("cmd")) == QJsonValue(0)) {
                ++socketSignIns;
                client->sendTextMessage(QStringLiteral(R"({"cmd":0,"code":200})"));
            }
        });
        CurrentUserNotifier::screens().exitProgram = [this](int code) { exitCodes << code; };
    }

    ~SessionFixture()
    {
        container.reset();
        link.close();
        // Detached syncs, repairs and page loads of the test finish before what they use goes.
        settle();
        CurrentUserNotifier::screens().exitProgram = {};
        CurrentUserNotifier::setActiveUserId(std::nullopt);
        CurrentUserNotifier::_wsMessageBuffer().clear();
        TokenRefreshManager::installInstance(nullptr);
        WebSocketManager::installInstance(nullptr);
        SyncService::installInstance(nullptr);
        AppDatabase::installInstance(nullptr);
        ::settle(db.worker());
    }

    // Until detached work is still: no sync running, no request in flight, no database job queued.
    // It hops between the store and the service, and a store answer can start a request only
    // on the next turn: this repeats until two rounds in a row find both still. What waits on
    // a timer is not waited for; a test that checks "nothing more happens" moves the clock first.
    void settle()
    {
        for (int round = 0, quiet = 0; round < 10 && quiet < 2; ++round) {
            (void)testing::turnUntil([this]() { return !sync.isSyncing(); }, std::chrono::seconds(5));
            rest.drain();
            ::settle(db.worker());
            quiet = !sync.isSyncing() && rest.transport.inFlight() == 0 ? quiet + 1 : 0;
        }
    }

    SessionFixture(const SessionFixture &) = delete;
    SessionFixture &operator=(const SessionFixture &) = delete;

    static WebSocketIntervals shortIntervals()
    {
        WebSocketIntervals i;
        i.reconnectDelay = std::chrono::milliseconds(100);
        return i;
    }

    // A container as start-up builds it; the notifier is created by the first read.
    ProviderContainer &makeContainer(std::optional<QString> initialToken = std::nullopt,
                                     std::optional<UserEntity> initialUser = std::nullopt)
    {
        container = std::make_unique<ProviderContainer>(std::move(initialToken));
        sessionProviders(*container).initialUserProvider.setValue(std::move(initialUser));
        return *container;
    }

    // A container whose start-up check has ended signed out.
    ProviderContainer &makeSignedOutContainer()
    {
        ProviderContainer &c = makeContainer();
        (void)currentUserProvider(c);
        [&c]() { QTRY_COMPARE(c.authTokenProvider.value(), std::optional<QString>()); }();
        return c;
    }

    // A container that starts signed in as the user and has finished its start-up check.
    ProviderContainer &makeSignedInContainer(const UserEntity &user)
    {
        ProviderContainer &c = makeContainer(QStringLiteral("tok"), user);
        c.authTokenProvider.setValue(QStringLiteral("tok"));
        currentUserProvider(c).setState(user);
        return c;
    }

    // Signs a container in as the user id, as a finished sign-in leaves it.
    static void signIn(ProviderContainer &c, const QString &id)
    {
        c.authTokenProvider.setValue(QStringLiteral("tok"));
        currentUserProvider(c).setState(rows::user(id));
    }

    QTemporaryDir dir;
    RestFixture rest;
    AppDatabase db;
    SyncService sync;
    WebSocketManager link;
    std::unique_ptr<ProviderContainer> container;
    int socketSignIns = 0;
    QList<int> exitCodes;
};
