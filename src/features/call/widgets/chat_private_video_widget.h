#pragma once

#include "features/call/providers/chat_private_video_widget_state.h"

#include <QList>
#include <QWidget>

class AvatarWidget;
class QAbstractButton;
class QLabel;
class Spinner;
class VideoView;

// The one-to-one call screen: the remote video and the local preview for a video call, the
// peer block, the controls once connected, hang-up and, for a ringing callee, accept. It lives
// in the call layer; its state runs the call.
class ChatPrivateVideoWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kPreview{110, 160};

    explicit ChatPrivateVideoWidget(ChatPrivateVideoWidgetState::Arguments arguments, QWidget *parent = nullptr);

    // Starts the call once the layer holds this screen.
    void start();

    [[nodiscard]] ChatPrivateVideoWidgetState &state() { return *_state; }
    [[nodiscard]] QAbstractButton *hangupButton() const { return _hangup; }
    [[nodiscard]] QAbstractButton *acceptButton() const { return _accept; }
    [[nodiscard]] QAbstractButton *minimiseButton() const { return _minimise; }
    // The controls row in its order, only those shown.
    [[nodiscard]] QList<QAbstractButton *> shownControls() const;
    [[nodiscard]] QString shownName() const;
    [[nodiscard]] QString shownStatus() const;
    [[nodiscard]] bool showsPeerBlock() const;
    [[nodiscard]] bool showsRemoteVideo() const;
    [[nodiscard]] bool showsPreview() const;
    [[nodiscard]] bool showsCameraOffTile() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void place();

    ChatPrivateVideoWidgetState *_state;
    VideoView *_remote;
    Spinner *_spinner;
    VideoView *_preview;
    QWidget *_cameraOffTile;
    QAbstractButton *_minimise;
    QWidget *_peerBlock;
    AvatarWidget *_avatar = nullptr;
    QString _avatarUrl;
    QString _avatarName;
    QLabel *_name;
    QLabel *_status;
    // Microphone, then camera or speaker, then the camera switch.
    QList<QAbstractButton *> _controls;
    QList<PrivateCallRules::Control> _controlKinds;
    QAbstractButton *_hangup;
    QAbstractButton *_accept;
};
