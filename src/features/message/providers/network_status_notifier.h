#pragma once

#include "core/common/provider.h"
#include "core/network/web_socket_manager.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QString>

#include <chrono>
#include <functional>

class ProviderContainer;

// Whether the network can be used at all, answered by name resolution.
using NetworkProbe = std::function<QCoro::Task<bool>()>;

// The link's connection state as the user should see it: single short drops
// never show, and a drop with a working network shows only at the third in a row.
class NetworkStatusNotifier final : public StateProvider<SocketConnectionState> {
public:
    static constexpr std::chrono::milliseconds kProbeTimeout{2000};
    static constexpr const char *kProbeAddress = "223.5.5.5";
    static constexpr const char *kProbeHost = "www.example.com";

    // The link: its change notifier and its current state.
    struct Link {
        StateProvider<SocketConnectionState> *notifier = nullptr;
        std::function<SocketConnectionState()> current;
    };

    explicit NetworkStatusNotifier(ProviderContainer &ref);
    NetworkStatusNotifier(Link link, NetworkProbe probe);
    ~NetworkStatusNotifier() override;

    [[nodiscard]] int disconnectCount() const { return _disconnectCount; }
    [[nodiscard]] bool isProbing() const { return _probing; }

    // Resolves the numeric address, then the host name, each within the time-out. Never throws.
    static QCoro::Task<bool> defaultProbe();
    // Whether a name resolves to at least one address within the time-out.
    static QCoro::Task<bool> resolves(QString name, std::chrono::milliseconds timeout);

private:
    void _onLinkChanged();
    QCoro::Task<> _runProbe();

    Link _link;
    NetworkProbe _probe;
    int _disconnectCount = 0;
    bool _probing = false;
    QMetaObject::Connection _listener;
};

[[nodiscard]] NetworkStatusNotifier &networkStatusProvider(ProviderContainer &ref);
