/*
 * Maps the state of a one-to-one call to what its screen shows and to what its capture requests.
 * Most functions take a View and depend on nothing else, so the screen can ask again after each
 * change of state. controls decides which buttons exist; controlLabel, controlIcon and
 * controlActive then describe each of them from the same View and must agree on what a flag means.
 */
#include "features/call/models/private_call_rules.h"

#include "core/common/json_read.h"
#include "shared/utils/time_util.h"

#include <QStringList>

namespace PrivateCallRules {

namespace {

// Counted in QChars, with the closing ellipsis included.
constexpr int kReasonLength = 80;

} // namespace

QString invitationText(bool isVideo)
{
    return QStringLiteral("邀请你进行") + (isVideo ? QStringLiteral("视频") : QStringLiteral("语音"))
        + QStringLiteral("通话");
}

QString peerName(const QString &name, const QString &targetId)
{
    return name.isEmpty() ? targetId : name;
}

QString statusLine(const View &view, const QString &status, int seconds)
{
    return view.connected ? TimeUtil::callDuration(seconds) : status;
}

bool showsPeerBlock(const View &view)
{
    // Hidden in one case only, a connected video call.
    return !view.isVideo || !view.connected;
}

bool showsAccept(const View &view)
{
    // The accepted flag covers the time between accepting and connecting, when the button must
    // already be gone.
    return !view.isHost && !view.connected && !view.accepted;
}

QList<Control> controls(const View &view)
{
    if (!view.connected)
        return {};
    if (view.isVideo)
        return {Control::microphone, Control::camera, Control::switchCamera};
    return {Control::microphone, Control::speaker};
}

QString controlLabel(Control control, const View &view)
{
    // There is no default case, so a compiler can warn here when a new Control is added without a
    // label. The return after the switch covers values outside the enum.
    switch (control) {
    case Control::microphone:
        return view.muted ? QStringLiteral("已静音") : QStringLiteral("静音");
    case Control::camera:
        return view.cameraOff ? QStringLiteral("已关摄像头") : QStringLiteral("关闭摄像头");
    case Control::switchCamera:
        return QStringLiteral("翻转镜头");
    case Control::speaker:
        return view.speaker ? QStringLiteral("扬声器") : QStringLiteral("听筒");
    }
    return {};
}

QString controlIcon(Control control, const View &view)
{
    // Has to follow the same flags as controlLabel, or a button's picture and its words would
    // contradict each other.
    switch (control) {
    case Control::microphone:
        return view.muted ? QStringLiteral("mic_off") : QStringLiteral("mic");
    case Control::camera:
        return view.cameraOff ? QStringLiteral("videocam_off") : QStringLiteral("videocam");
    case Control::switchCamera:
        return QStringLiteral("flip_camera_ios");
    case Control::speaker:
        return view.speaker ? QStringLiteral("volume_up") : QStringLiteral("volume_down");
    }
    return {};
}

bool controlActive(Control control, const View &view)
{
    switch (control) {
    case Control::microphone:
        return view.muted;
    case Control::camera:
        return view.cameraOff;
    case Control::switchCamera:
        return false;
    case Control::speaker:
        return view.speaker;
    }
    return false;
}

QVariantMap mediaConstraints(bool isVideo, bool frontCamera)
{
    QVariantMap off;
    // The switches are the text "false", not a boolean, as are the sizes further down, which are
    // numbers written as text.
    for (const char *key : {"echoCancellation", "googEchoCancellation", "googEchoCancellation2", "noiseSuppression",
                            "googNoiseSuppression", "googNoiseSuppression2", "autoGainControl", "googAutoGainControl"})
        off.insert(QLatin1String(key), QStringLiteral("false"));
    QVariantMap audio{{QStringLiteral("mandatory"), off}, {QStringLiteral("optional"), QVariantList()}};
    QVariantMap constraints{{QStringLiteral("audio"), audio}};
    if (!isVideo) {
        // A voice call still carries the "video" key, as a plain false; a video call has a map in
        // the same place.
        constraints.insert(QStringLiteral("video"), false);
        return constraints;
    }
    const QVariantMap mandatory{{QStringLiteral("minWidth"), QStringLiteral("640")},
                                {QStringLiteral("minHeight"), QStringLiteral("480")},
                                {QStringLiteral("minFrameRate"), QStringLiteral("30")}};
    constraints.insert(QStringLiteral("video"),
                       QVariantMap{{QStringLiteral("facingMode"),
                                    frontCamera ? QStringLiteral("user") : QStringLiteral("environment")},
                                   {QStringLiteral("mandatory"), mandatory},
                                   {QStringLiteral("optional"), QVariantList()}});
    return constraints;
}

QString candidateType(const QString &candidate)
{
    // Empty parts are skipped, so doubled spaces do not shift the words. In "typ srflx raddr" the
    // word at index 1 is the answer; a "typ" that comes last has nothing after it and gives
    // "unknown".
    const QStringList words = candidate.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype at = words.indexOf(QStringLiteral("typ"));
    return at >= 0 && at + 1 < words.size() ? words.at(at + 1) : QStringLiteral("unknown");
}

QString failureReason(const QJsonValue &content)
{
    // Line breaks and runs of spaces become single spaces first, so the length below is measured
    // on what is shown, and a text of blanks alone counts as empty.
    const QString text = json::text(content).simplified();
    if (text.isEmpty())
        return QStringLiteral("通话失败");
    // A reason of 80 stays whole; one of 100 keeps its first 79 and gets the ellipsis, 80 in all.
    return text.size() > kReasonLength ? text.left(kReasonLength - 1) + QChar(0x2026) : text;
}

} // namespace PrivateCallRules
