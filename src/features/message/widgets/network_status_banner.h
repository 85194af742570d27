#pragma once

#include "core/network/web_socket_manager.h"

#include <QVariantAnimation>
#include <QWidget>

class ProviderContainer;

// The strip above the conversation list that tells the link is down; it takes
// no room while connected. A tap opens the network diagnosis.
class NetworkStatusBanner final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kAnimationMs = 280;

    explicit NetworkStatusBanner(ProviderContainer &ref, QWidget *parent = nullptr);

    [[nodiscard]] SocketConnectionState state() const { return _state; }
    // Empty while connected.
    [[nodiscard]] QString text() const;
    [[nodiscard]] static QString textFor(SocketConnectionState state);
    // The height the strip is heading for.
    [[nodiscard]] int targetHeight() const { return _state == SocketConnectionState::connected ? 0 : kHeight; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _apply(SocketConnectionState state);

    SocketConnectionState _state = SocketConnectionState::connected;
    QVariantAnimation _height;
};
