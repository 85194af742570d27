#pragma once

#include "shared/widgets/call_pip_overlay.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace webrtc {
class VideoRenderer;
}

// The one owner of the call layer: it inserts the layer over the window's pages, switches it
// between the call screen and the floating card, carries what the card shows, and removes it.
// A call counts as active exactly while the layer exists.
class CallPipManager final : public QObject, public CallPipController {
    Q_OBJECT
public:
    // Only what is given changes.
    struct StateUpdate {
        std::optional<int> callSeconds;
        std::optional<bool> isCameraOff;
        std::optional<bool> isConnected;
        // Taken and ignored: the card has no microphone control.
        std::optional<bool> isMuted;
        std::optional<std::shared_ptr<webrtc::VideoRenderer>> localRenderer;
        // Taken and ignored: the card's hang-up always leaves through the service.
        std::function<void()> onHangup;
        std::optional<std::shared_ptr<webrtc::VideoRenderer>> remoteRenderer;
        // An empty text keeps the held one.
        std::optional<QString> targetAvatar;
        std::optional<QString> targetName;
    };

    [[nodiscard]] static CallPipManager &instance();

    [[nodiscard]] bool hasOverlay() const { return _layer != nullptr; }
    [[nodiscard]] CallOverlayWrapper *overlay() const { return _layer; }
    [[nodiscard]] const CallPipState &state() const { return _state; }
    [[nodiscard]] bool isGroupCall() const { return _state.isGroupCall; }
    // The peer's user id, or the group id of a group call.
    [[nodiscard]] const QString &targetId() const { return _targetId; }

    // Takes the call screen. Nothing is shown, and the screen goes, when a call is already
    // active or there is no window to show it in: a second call never replaces the first.
    void showPrivateCall(QWidget *callScreen, QWidget *context, bool isHost, const QString &mode,
                         const QString &targetId);
    void showGroupCall(QWidget *callScreen, QWidget *context, const QString &groupId);
    void updateState(const StateUpdate &update);
    // To the floating card; the call's own route goes when it is the top page.
    void minimize(QWidget *context) override;
    // Back to the call screen; a group call, and a call on a narrow window, get their route back.
    void maximize(QWidget *context) override;
    void updatePosition(qreal x, qreal y) override;
    // Removes the layer, which disposes the call screen.
    void close();
    // Leaves the active call on the service (a failure is ignored), then closes.
    QCoro::Task<> hangup();

    [[nodiscard]] const CallPipState &pipState() const override { return _state; }
    void hangupFromCard() override;

signals:
    void changed();

private:
    CallPipManager() = default;
    bool insert(QWidget *callScreen, QWidget *context, CallPipState state, const QString &targetId);
    // The layer gone (closed, or with its window): no card to show, nothing of its call kept.
    void forgetLayer();

    CallPipState _state;
    QString _targetId;
    CallOverlayWrapper *_layer = nullptr;
    // Counts the calls shown, so that late work can tell its call from a later one.
    quint64 _call = 0;
    // The call whose hang-up is on its way: a second tap sends nothing more.
    quint64 _leaving = 0;
};
