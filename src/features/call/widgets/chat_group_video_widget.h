#pragma once

#include "features/call/providers/chat_group_video_widget_state.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QWidget>

#include <memory>

class CallRoundButton;
class QAbstractButton;
class QLabel;

namespace webrtc {
class VideoRenderer;
}

// The group call screen: a grid of tiles, the own one first and one per member picture, the
// title bar with the duration once joined, and the microphone, hang-up and camera controls,
// with accept beside hang-up while only invited. It lives in the call layer; its state runs
// the call.
class ChatGroupVideoWidget final : public QWidget {
    Q_OBJECT
public:
    explicit ChatGroupVideoWidget(ChatGroupVideoWidgetState::Arguments arguments, QWidget *parent = nullptr);

    // Starts the call once the layer holds this screen.
    void start();

    [[nodiscard]] ChatGroupVideoWidgetState &state() { return *_state; }

    [[nodiscard]] int tileCount() const { return int(_shown.size()); }
    // As laid out: how many different left edges the tiles have.
    [[nodiscard]] int columnCount() const;
    // Tiles in drawing order, the own one at 0.
    [[nodiscard]] QRect tileGeometry(int index) const;
    [[nodiscard]] QString tileLabel(int index) const;
    [[nodiscard]] bool tileShowsPlaceholder(int index) const;
    [[nodiscard]] bool tileMicrophoneOff(int index) const;
    [[nodiscard]] bool tileMirrored(int index) const;
    [[nodiscard]] std::shared_ptr<webrtc::VideoRenderer> tileRenderer(int index) const;

    [[nodiscard]] QString title() const;
    [[nodiscard]] bool showsDurationChip() const;
    [[nodiscard]] QString durationText() const;

    [[nodiscard]] QAbstractButton *minimiseButton() const;
    [[nodiscard]] CallRoundButton *muteButton() const { return _mute; }
    [[nodiscard]] CallRoundButton *cameraButton() const { return _camera; }
    [[nodiscard]] QAbstractButton *hangupButton() const;
    [[nodiscard]] QAbstractButton *acceptButton() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Pill;
    class TileView;

    void refresh();
    void place();
    [[nodiscard]] const TileView *tileAt(int index) const;

    ChatGroupVideoWidgetState *_state;
    // Keyed by member id, the own tile by the empty id; reused while its member stays.
    QHash<QString, TileView *> _tiles;
    QList<TileView *> _shown;
    CallRoundButton *_minimise;
    QLabel *_title;
    Pill *_duration;
    CallRoundButton *_mute;
    CallRoundButton *_hangup;
    CallRoundButton *_accept;
    CallRoundButton *_camera;
};
