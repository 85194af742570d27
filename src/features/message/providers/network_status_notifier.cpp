/*
 * Turns raw link changes into a steadier connection state for display. A change of the link lands
 * in _onLinkChanged, which counts the drops since the link was last connected and, from the second
 * on, starts a detached probe, one at a time. The probe's answer and the drop count together
 * decide whether disconnected is published. Lookup folds one QHostInfo query and its time-out into
 * a single signal that the probe can await.
 */
#include "features/message/providers/network_status_notifier.h"

#include "core/common/async.h"
#include "core/common/provider_container.h"
#include "core/common/signal_wait.h"

#include <QHostInfo>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// The state is asked of the manager at each call, connected before connecting; the notifier only
// tells when to ask.
NetworkStatusNotifier::Link managerLink()
{
    WebSocketManager &m = WebSocketManager::instance();
    return {&m.statusNotifier(), []() {
                WebSocketManager &mgr = WebSocketManager::instance();
                if (mgr.isConnected())
                    return SocketConnectionState::connected;
                if (mgr.isConnecting())
                    return SocketConnectionState::connecting;
                return SocketConnectionState::disconnected;
            }};
}

// Ends once, with the first of the lookup's answer and the time-out.
class Lookup final : public QObject {
    Q_OBJECT
public:
    Lookup(const QString &name, std::chrono::milliseconds timeout)
    {
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this]() { finish(false); });
        _timer.start(timeout);
        _id = QHostInfo::lookupHost(name, this, [this](const QHostInfo &info) {
            bool usable = false;
            if (info.error() == QHostInfo::NoError) {
                for (const QHostAddress &a : info.addresses())
                    usable = usable || !a.isNull();
            }
            finish(usable);
        });
    }
    ~Lookup() override
    {
        if (!_done)
            QHostInfo::abortHostLookup(_id);
    }

    [[nodiscard]] bool isDone() const { return _done; }
    [[nodiscard]] bool usable() const { return _usable; }

signals:
    void finished(bool usable);

private:
    void finish(bool usable)
    {
        if (_done)
            return;
        // The result is in place before the signal goes out, so a waiter resumed by it, or one
        // that asks isDone() later, reads the final answer.
        _done = true;
        _usable = usable;
        _timer.stop();
        emit finished(usable);
    }

    QTimer _timer;
    int _id = -1;
    bool _done = false;
    bool _usable = false;
};

} // namespace

NetworkStatusNotifier::NetworkStatusNotifier(ProviderContainer &)
    : NetworkStatusNotifier(managerLink(), &NetworkStatusNotifier::defaultProbe)
{
}

// Starts as connected, so no outage shows until drops have been counted and probed.
NetworkStatusNotifier::NetworkStatusNotifier(Link link, NetworkProbe probe)
    : StateProvider<SocketConnectionState>(SocketConnectionState::connected)
    , _link(std::move(link))
    , _probe(probe ? std::move(probe) : NetworkProbe(&NetworkStatusNotifier::defaultProbe))
{
    if (_link.notifier)
        _listener = QObject::connect(_link.notifier, &ProviderBase::changed, this, [this]() { _onLinkChanged(); });
}

NetworkStatusNotifier::~NetworkStatusNotifier()
{
    QObject::disconnect(_listener);
}

void NetworkStatusNotifier::_onLinkChanged()
{
    const SocketConnectionState now = _link.current ? _link.current() : _link.notifier->value();
    switch (now) {
    case SocketConnectionState::connected:
        _disconnectCount = 0;
        setValue(SocketConnectionState::connected);
        return;
    // A retry neither clears the count nor shows, so disconnected, connecting, disconnected makes
    // two drops.
    case SocketConnectionState::connecting:
        return;
    case SocketConnectionState::disconnected:
        ++_disconnectCount;
        if (_disconnectCount < 2 || _probing)
            return;
        runDetached(_runProbe(), QStringLiteral("NetworkStatusNotifier probe"));
        return;
    }
}

QCoro::Task<> NetworkStatusNotifier::_runProbe()
{
    QPointer<NetworkStatusNotifier> self(this);
    // Set before the first suspension, so a drop that arrives during the probe raises the count
    // without starting a second one.
    _probing = true;
    bool usable = false;
    try {
        auto task = _probe();
        usable = co_await std::move(task);
    } catch (...) {
        usable = false;
    }
    // The notifier may have gone during the wait, so members are touched only after this check.
    if (!self)
        co_return;
    _probing = false;
    // Link and count are read after the wait: a link that came back meanwhile publishes nothing,
    // and a third drop during the probe still counts. With a usable network a count of 2 stays
    // hidden and 3 shows; without one, 2 is enough.
    const bool linkUp = (_link.current ? _link.current() : _link.notifier->value()) == SocketConnectionState::connected;
    if ((!usable || _disconnectCount >= 3) && !linkUp)
        setValue(SocketConnectionState::disconnected);
}

QCoro::Task<bool> NetworkStatusNotifier::resolves(QString name, std::chrono::milliseconds timeout)
{
    auto lookup = std::make_unique<Lookup>(name, timeout);
    // Some answers (a numeric address) can come before anything waits for them.
    if (lookup->isDone())
        co_return lookup->usable();
    // The extra 500 ms lets Lookup's own timer answer first, at 2000 ms against 2500 for the
    // default probe.
    const std::optional<bool> usable = co_await waitForSignal(lookup.get(), &Lookup::finished, timeout + std::chrono::milliseconds(500));
    co_return usable.value_or(false);
}

QCoro::Task<bool> NetworkStatusNotifier::defaultProbe()
{
    // g++ 12 miscompiles a co_await inside a condition, so the answer is named before it is tested.
    const bool addressAnswered = co_await resolves(QString::fromLatin1(kProbeAddress), kProbeTimeout);
    if (addressAnswered)
        co_return true;
    co_return co_await resolves(QString::fromLatin1(kProbeHost), kProbeTimeout);
}

NetworkStatusNotifier &networkStatusProvider(ProviderContainer &ref)
{
    return ref.get<NetworkStatusNotifier>();
}

#include "network_status_notifier.moc"
