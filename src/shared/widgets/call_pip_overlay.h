#pragma once

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

namespace webrtc {
class VideoRenderer;
}
class AvatarWidget;
class QAbstractButton;
class VideoView;

// What the call layer shows around the call screen; its owner holds it.
struct CallPipState {
    bool minimised = false;
    // "video" or "voice"; a group call is always "video".
    QString mode = QStringLiteral("voice");
    bool isGroupCall = false;
    QString targetName;
    QString targetAvatar;
    int callSeconds = 0;
    bool isConnected = false;
    bool isCameraOff = false;
    std::shared_ptr<webrtc::VideoRenderer> remoteRenderer;
    std::shared_ptr<webrtc::VideoRenderer> localRenderer;
    // Left and top of the floating card, as dragged: the drawing keeps it inside the window.
    QPointF position{20, 100};
};

// The owner of a call layer: what the layer reads, and where its gestures go.
class CallPipController {
public:
    virtual ~CallPipController() = default;
    [[nodiscard]] virtual const CallPipState &pipState() const = 0;
    virtual void minimize(QWidget *context) = 0;
    virtual void maximize(QWidget *context) = 0;
    virtual void updatePosition(qreal x, qreal y) = 0;
    // The card's hang-up button.
    virtual void hangupFromCard() = 0;
};

// The small draggable card a minimised call shrinks to: the video layout (remote video, else the
// mirrored camera, else the avatar) or the voice layout (avatar with its status dot, name,
// duration and a hang-up button). Drawn by its layer; it holds no call state of its own.
class CallFloatingCard final : public QWidget {
    Q_OBJECT
public:
    enum class Layout { video, voice };
    enum class Shows { remoteVideo, localVideo, avatar };

    static constexpr QSize kVideoSize{120, 160};
    static constexpr QSize kVoiceSize{170, 60};
    // Room around the card for its shadow.
    static constexpr int kShadow = 8;

    CallFloatingCard(CallPipController &controller, QWidget *window);

    // Re-reads the controller's state; window is the size the card is kept inside.
    void rebuild(QSize window);

    [[nodiscard]] Layout layout() const { return _layout; }
    [[nodiscard]] Shows shows() const { return _shows; }
    [[nodiscard]] QString nameText() const { return _name; }
    [[nodiscard]] QString statusText() const { return _status; }
    [[nodiscard]] QColor dotColor() const;
    // The card itself in window coordinates, without the shadow's room.
    [[nodiscard]] QRect cardRect() const;
    [[nodiscard]] QAbstractButton *hangupButton() const { return _hangup; }
    [[nodiscard]] AvatarWidget *avatar() const { return _avatar; }

    // Where a card of that size is drawn for a stored position: inside the window, below the
    // top inset.
    [[nodiscard]] static QPoint drawnPosition(QPointF stored, QSize card, QSize window, int topInset = 0);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placeChildren();

    CallPipController &_controller;
    Layout _layout = Layout::voice;
    Shows _shows = Shows::avatar;
    QString _name;
    QString _status;
    bool _connected = false;
    QSize _size = kVoiceSize;
    AvatarWidget *_avatar = nullptr;
    QString _avatarUrl;
    QString _avatarName;
    int _avatarSize = 0;
    VideoView *_video;
    QWidget *_face;
    QAbstractButton *_hangup;
    QMetaObject::Connection _remoteStream;
    QMetaObject::Connection _localStream;
    QPointF _pressAt;
    QPointF _lastDrag;
    bool _dragging = false;
    bool _pressed = false;
};

// The layer of the active call, above every page of its window. Full screen it shows the call
// screen: on the desktop a 380 by 640 card on a dimmed backdrop whose tap minimises, on a narrow
// window the whole window. Minimised, the call screen stays alive but hidden, and the floating
// card stands in for it. The layer owns the call screen and the card.
class CallOverlayWrapper final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kDesktopCard{380, 640};
    static constexpr int kCardRadius = 16;

    CallOverlayWrapper(QWidget *callScreen, CallPipController &controller, QWidget *window);
    ~CallOverlayWrapper() override;

    // Re-reads the controller's state and the window's size.
    void rebuild();

    [[nodiscard]] QWidget *callScreen() const { return _screen; }
    // The card holding the call screen; the whole layer on a narrow window.
    [[nodiscard]] QWidget *screenCard() const { return _card; }
    [[nodiscard]] CallFloatingCard *floatingCard() const { return _floating; }

    // Minutes padded to two digits without an upper limit, ":", seconds padded to two digits.
    [[nodiscard]] static QString _formatDuration(int seconds);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    CallPipController &_controller;
    QPointer<QWidget> _screen;
    QWidget *_card;
    QPointer<CallFloatingCard> _floating;
    bool _desktop = true;
};
