#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

// The desktop portal's screen cast over QtDBus: on Wayland the one way to read the screen, the
// portal's own dialog being the user's consent.
namespace webrtc {

// A monitor the user agreed to share: the PipeWire stream that shows it and the portal session
// that keeps it shared. Closed (or destroyed), the share ends.
class ScreenCastSession final {
public:
    ScreenCastSession(QDBusConnection bus, QString handle);
    ~ScreenCastSession();
    ScreenCastSession(const ScreenCastSession &) = delete;
    ScreenCastSession &operator=(const ScreenCastSession &) = delete;

    [[nodiscard]] const QString &handle() const { return _handle; }
    // Any thread; once.
    void close();

    quint32 nodeId = 0;
    // As the portal reports it; empty when it does not.
    QSize size;
    // The connection to PipeWire the stream is read through.
    QDBusUnixFileDescriptor remote;

private:
    QDBusConnection _bus;
    QString _handle;
    std::atomic<bool> _closed{false};
};

class ScreenCastPortal final {
public:
    static constexpr const char *kService = "org.freedesktop.portal.Desktop";
    static constexpr const char *kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char *kInterface = "org.freedesktop.portal.ScreenCast";
    static constexpr const char *kRequestInterface = "org.freedesktop.portal.Request";
    static constexpr const char *kSessionInterface = "org.freedesktop.portal.Session";

    explicit ScreenCastPortal(QDBusConnection bus = QDBusConnection::sessionBus());

    // One monitor, picked in the portal's dialog, with the cursor drawn in where the portal can.
    // Throws WebRtcError: a refusal's text when the dialog does not grant it, else a failure's.
    [[nodiscard]] QCoro::Task<std::unique_ptr<ScreenCastSession>> open() const;

private:
    QDBusConnection _bus;
};

} // namespace webrtc
