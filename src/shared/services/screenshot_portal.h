#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QVariantMap>

#include <optional>

// The desktop portal's screenshot service: the way to a picture of the screen
// where a client may not read the screen itself (Wayland compositors).
class ScreenshotPortal final {
public:
    static constexpr const char *kService = "org.freedesktop.portal.Desktop";
    static constexpr const char *kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char *kInterface = "org.freedesktop.portal.Screenshot";
    static constexpr const char *kRequestInterface = "org.freedesktop.portal.Request";

    explicit ScreenshotPortal(QDBusConnection bus = QDBusConnection::sessionBus());

    // Whether the bus has a portal that takes screenshots (it may be started on demand).
    [[nodiscard]] QCoro::Task<bool> isAvailable() const;
    // The whole screen as the portal saw it; nothing when the user refused.
    // Throws when the portal fails or answers with something unreadable.
    [[nodiscard]] QCoro::Task<std::optional<QImage>> capture() const;

private:
    QDBusConnection _bus;
};

namespace screenshot_portal_detail {

// Collects the portal's Response signals by request path: the answer may come
// before the call's reply names the path. QtDBus delivers signals only to slots.
class ResponseReceiver final : public QObject {
    Q_OBJECT
public:
    struct Answer {
        uint response = 0;
        QVariantMap results;
    };

    using QObject::QObject;

    [[nodiscard]] std::optional<Answer> answerFor(const QString &path) const;

public slots:
    void onResponse(uint response, const QVariantMap &results, const QDBusMessage &message);

signals:
    void answered();

private:
    QHash<QString, Answer> _answers;
};

} // namespace screenshot_portal_detail
