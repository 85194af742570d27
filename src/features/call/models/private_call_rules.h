#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantMap>

// What a one-to-one call screen shows for a state, without widgets: the screen lays it out.
namespace PrivateCallRules {

struct View {
    bool isVideo = false;
    bool isHost = false;
    bool connected = false;
    bool accepted = false;
    bool muted = false;
    bool cameraOff = false;
    bool speaker = false;
};

enum class Control { microphone, camera, switchCamera, speaker };

// The ringing callee's line: "邀请你进行" + "视频" or "语音" + "通话".
[[nodiscard]] QString invitationText(bool isVideo);
// The peer's name, or its user id without one.
[[nodiscard]] QString peerName(const QString &name, const QString &targetId);
// Under the name: the duration once connected, else the status.
[[nodiscard]] QString statusLine(const View &view, const QString &status, int seconds);
// A voice call always shows the peer; a video call until the remote video takes over.
[[nodiscard]] bool showsPeerBlock(const View &view);
// Only a callee that has neither accepted nor connected may still accept.
[[nodiscard]] bool showsAccept(const View &view);
// The row above hang-up, once connected: the microphone, then the camera and its switch for a
// video call, the speaker label for a voice call.
[[nodiscard]] QList<Control> controls(const View &view);
[[nodiscard]] QString controlLabel(Control control, const View &view);
// The glyph of the bundled icon font.
[[nodiscard]] QString controlIcon(Control control, const View &view);
// Drawn filled: muted, camera off, speaker on; the switch never.
[[nodiscard]] bool controlActive(Control control, const View &view);

// What the capture asks for: no audio processing; for a video call 640×480 at 30 frames, the
// front camera ("user") or the back one ("environment").
[[nodiscard]] QVariantMap mediaConstraints(bool isVideo, bool frontCamera);
// The candidate's type: the word after "typ", "unknown" without one.
[[nodiscard]] QString candidateType(const QString &candidate);
// A failed call's reason as the service sent it, cut to a toast's length; "通话失败" without one.
[[nodiscard]] QString failureReason(const QJsonValue &content);

} // namespace PrivateCallRules
