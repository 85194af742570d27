#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAudioDevice;
class QAudioInput;
class QAudioSource;
class QMediaCaptureSession;
class QMediaRecorder;
class VoiceLevelProbe;

// The microphone behind hold-to-talk: AAC-LC in ".m4a" (128 kbit/s, 44.1 kHz, two
// channels) through QtMultimedia's recorder, and the input level from a second,
// parallel capture of the same device. The recorder offers no level of its own;
// the sound server hands one source to any number of readers.
class VoiceRecorder final : public QObject {
    Q_OBJECT
public:
    // What the level reads before any sample arrived, and in silence.
    static constexpr double kSilenceDbfs = -160.0;
    // How long a started device may take to deliver its first sound, and how long one
    // silent capture is given before a fresh one replaces it.
    static constexpr qint64 kFirstSoundMs = 10000;
    static constexpr qint64 kReopenMs = 1000;

    // What tests put in QtMultimedia's place: `start` begins writing the path (a throw
    // refuses, as a missing or busy device does), `stop` names the file written
    // (empty: the started path). The level stays at silence.
    struct Backend {
        std::function<void(const QString &path)> start;
        std::function<std::optional<QString>()> stop;
    };

    explicit VoiceRecorder(QObject *parent = nullptr);
    ~VoiceRecorder() override;

    // Empty (no `start`) restores QtMultimedia.
    static void setBackend(Backend backend);

    // Starts writing `path` and completes once sound reaches it; throws std::runtime_error
    // with the recorder's text when there is no input device or the recording does not
    // start.
    QCoro::Task<> start(QString path);
    // Stops and waits for the file to be finished; the path written, or nothing when
    // no recording ran.
    QCoro::Task<std::optional<QString>> stop();

    [[nodiscard]] bool isRecording() const;
    // The loudest sample since the last call, in dBFS; kSilenceDbfs when none.
    [[nodiscard]] double takeLevel();
    // The same without starting a new sample.
    [[nodiscard]] double peekLevel() const;
    // Milliseconds of sound the recorder has written so far.
    [[nodiscard]] qint64 recordedMs() const;

private:
    void _openRecorder(const QAudioDevice &device, const QString &path);
    void _startProbe(const QAudioDevice &device);
    void _stopProbe();

    std::unique_ptr<QMediaCaptureSession> _session;
    std::unique_ptr<QAudioInput> _input;
    std::unique_ptr<QMediaRecorder> _recorder;
    std::unique_ptr<QAudioSource> _levelSource;
    std::unique_ptr<VoiceLevelProbe> _probe;
    QString _path;
    bool _backendRecording = false;
};
