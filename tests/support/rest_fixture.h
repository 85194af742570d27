#pragma once

#include "core/common/toast_util.h"
#include "core/network/api_client.h"
#include "core/network/http_transport.h"
#include "core/network/secure_storage_helper.h"
#include "core/network/secure_store.h"
#include "core/network/token_refresh_manager.h"
#include "support/fake_service.h"
#include "support/test_key.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTimer>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <memory>

// A REST client wired to a fresh fake service, an in-memory secure store and
// a window that toasts and navigation land on. Installed as the process-wide
// client for as long as it lives.
class RestFixture final {
public:
    explicit RestFixture(std::chrono::milliseconds timeout = std::chrono::milliseconds{3000})
        : transport(HttpTransportConfig{service.httpUrl().toString(), timeout, {}, timeout})
        , refresher([this]() { return service.httpUrl().toString(); }, timeout)
        , client(transport, refresher)
    {
        testkey::install();
        // Each test is a process of its own as far as the keyring's memory fallback goes.
        SecureStorageHelper::resetSession();
        SecureStorageHelper::setStore(&store);
        ApiClient::installInstance(&client);
        window.resize(400, 300);
        ToastUtil::navigatorKey().attach(&window);
        ToastUtil::navigatorKey().setGoHandler([this](const QString &location) { locations << location; });
        ToastUtil::navigatorKey().setPushHandler([this](const QString &location) { pushes << location; });
    }

    ~RestFixture()
    {
        drain();
        ToastUtil::navigatorKey().setGoHandler({});
        ToastUtil::navigatorKey().setPushHandler({});
        ToastUtil::navigatorKey().detach();
        ApiClient::installInstance(nullptr);
        SecureStorageHelper::setStore(nullptr);
        SecureStorageHelper::resetSession();
        SecureStorageHelper::setUnavailableNotice({});
    }

    // Lets requests that detached work still has on the way end before the client goes.
    // Until no request is in flight for three turns of the loop in a row, or two seconds pass.
    // A turn waits at most a millisecond for something to happen, where a fixed nap cost ten.
    void drain()
    {
        const QDeadlineTimer deadline(std::chrono::seconds(2));
        QTimer wake; // ends a wait for a reply that is held back, or for work on another thread
        wake.start(1);
        for (int quiet = 0; quiet < 3 && !deadline.hasExpired();) {
            const bool idle = transport.inFlight() == 0;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            quiet = idle && transport.inFlight() == 0 ? quiet + 1 : 0;
        }
    }

    RestFixture(const RestFixture &) = delete;
    RestFixture &operator=(const RestFixture &) = delete;

    // The text of the toast on screen, or empty.
    [[nodiscard]] static QString toastText()
    {
        const ToastWidget *toast = ToastUtil::currentToast();
        return toast ? toast->message() : QString();
    }

    void storeTokens(const QString &access, const QString &refresh)
    {
        store.setValue(QStringLiteral("auth_token"), access);
        store.setValue(QStringLiteral("refresh_token"), refresh);
    }

    FakeService service;
    MemorySecureStore store;
    HttpTransport transport;
    TokenRefreshManager refresher;
    ApiClient client;
    QWidget window;
    // Where the navigator was moved (the stack replaced), and what was pushed over it.
    QStringList locations;
    QStringList pushes;
};
