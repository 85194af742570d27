#pragma once

#include <QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ClockTimer;
class VoiceRecorder;
class VoiceWavePainter;

// Hold-to-talk in the narrow composer: press and hold to record, release to send,
// slide more than 60 px up to cancel. While recording, a box in the middle of the
// window shows the level meter or the cancel hint.
class ChatVoiceRecordBar final : public QWidget {
    Q_OBJECT
public:
    // The recorded file and its length in whole seconds (1 to 59).
    using OnSend = std::function<void(const QString &path, int seconds)>;
    // Asks for the microphone; true when it may be used. This desktop has no prompt.
    using PermissionRequest = std::function<QCoro::Task<bool>()>;

    static constexpr int kHeight = 38;
    static constexpr int kCancelDistance = 60;
    static constexpr int kMaxSeconds = 59;
    static constexpr int kMinFileBytes = 200;

    explicit ChatVoiceRecordBar(OnSend onSend, QWidget *parent = nullptr);
    ~ChatVoiceRecordBar() override;

    // Tests stand in for the permission prompt; empty restores the desktop's (always granted).
    static void setPermissionRequest(PermissionRequest request);

    [[nodiscard]] bool isPressed() const { return _pressed; }
    [[nodiscard]] bool isRecording() const { return _recording; }
    [[nodiscard]] bool isInCancelZone() const { return _inCancelZone; }
    [[nodiscard]] int seconds() const { return _seconds; }
    [[nodiscard]] double level() const { return _level; }
    [[nodiscard]] const QString &filePath() const { return _filePath; }
    [[nodiscard]] QString label() const;
    // The floating box while recording, else null.
    [[nodiscard]] QWidget *indicator() const { return _indicator; }
    [[nodiscard]] VoiceRecorder &recorder() const { return *_recorder; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QCoro::Task<> _startRecording(QPoint globalPos);
    void _onPointerMove(QPoint globalPos);
    void _onPointerUpOrCancel();
    // The limit sends whatever the finger's zone, so its toast stays true.
    QCoro::Task<> _stopRecording(bool send, bool limitReached = false);
    void _onTick();
    void _showOverlay();
    void _updateOverlay();
    void _hideOverlay();

    OnSend _onSend;
    std::unique_ptr<VoiceRecorder> _recorder;
    bool _pressed = false;
    bool _recording = false;
    bool _starting = false;
    bool _inCancelZone = false;
    int _seconds = 0;
    double _level;
    QString _filePath;
    QPoint _pressPosition;
    std::unique_ptr<ClockTimer> _ticker;
    std::unique_ptr<ClockTimer> _levelTimer;
    QPointer<QWidget> _indicator;
    VoiceWavePainter *_meter = nullptr;
};
