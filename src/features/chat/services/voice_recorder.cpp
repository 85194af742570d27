#include "features/chat/services/voice_recorder.h"

#include "core/common/clock.h"
#include "core/common/signal_wait.h"

#include <QCoroTimer>

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

using namespace std::chrono_literals;

// Takes the parallel capture's samples and keeps only the loudest one.
class VoiceLevelProbe final : public QIODevice {
public:
    VoiceLevelProbe() { open(QIODevice::WriteOnly); }

    double take()
    {
        const double level = peek();
        _peak = 0.0f;
        return level;
    }
    [[nodiscard]] double peek() const
    {
        return _peak > 0.0f ? std::max(VoiceRecorder::kSilenceDbfs, 20.0 * std::log10(double(_peak)))
                            : VoiceRecorder::kSilenceDbfs;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        const auto *samples = reinterpret_cast<const qint16 *>(data);
        for (qint64 i = 0; i < size / qint64(sizeof(qint16)); ++i)
            _peak = std::max(_peak, std::abs(float(samples[i]) / 32768.0f));
        return size;
    }

private:
    float _peak = 0.0f;
};

namespace {

VoiceRecorder::Backend &backend()
{
    static VoiceRecorder::Backend given;
    return given;
}

// Captures whose file is still being finished. A capture opened beside one of them
// never gets a sound from the device.
QList<QPointer<QMediaCaptureSession>> &finishing()
{
    static QList<QPointer<QMediaCaptureSession>> sessions;
    return sessions;
}

} // namespace

void VoiceRecorder::setBackend(Backend given)
{
    backend() = std::move(given);
}

VoiceRecorder::VoiceRecorder(QObject *parent)
    : QObject(parent)
{
}

VoiceRecorder::~VoiceRecorder()
{
    _stopProbe();
    if (_recorder)
        _recorder->stop();
}

bool VoiceRecorder::isRecording() const
{
    return _backendRecording || (_recorder && _recorder->recorderState() == QMediaRecorder::RecordingState);
}

double VoiceRecorder::takeLevel()
{
    return _probe ? _probe->take() : kSilenceDbfs;
}

double VoiceRecorder::peekLevel() const
{
    return _probe ? _probe->peek() : kSilenceDbfs;
}

qint64 VoiceRecorder::recordedMs() const
{
    return _recorder ? _recorder->duration() : 0;
}

void VoiceRecorder::_openRecorder(const QAudioDevice &device, const QString &path)
{
    _session = std::make_unique<QMediaCaptureSession>();
    _input = std::make_unique<QAudioInput>(device);
    _recorder = std::make_unique<QMediaRecorder>();
    _session->setAudioInput(_input.get());
    _session->setRecorder(_recorder.get());
    // Mpeg4Audio keeps the ".m4a" name; MPEG4 would append ".mp4".
    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    _recorder->setMediaFormat(format);
    _recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    _recorder->setAudioBitRate(128000);
    _recorder->setAudioSampleRate(44100);
    _recorder->setAudioChannelCount(2);
    _recorder->setOutputLocation(QUrl::fromLocalFile(path));
    _path = path;
    _recorder->record();
}

void VoiceRecorder::_startProbe(const QAudioDevice &device)
{
    QAudioFormat probeFormat;
    probeFormat.setSampleRate(44100);
    probeFormat.setChannelCount(1);
    probeFormat.setSampleFormat(QAudioFormat::Int16);
    _probe = std::make_unique<VoiceLevelProbe>();
    _levelSource = std::make_unique<QAudioSource>(device, probeFormat);
    // Short buffers: the meter reads every 100 ms.
    _levelSource->setBufferSize(probeFormat.bytesForDuration(50000));
    _levelSource->start(_probe.get());
}

QCoro::Task<> VoiceRecorder::start(QString path)
{
    if (const Backend &given = backend(); given.start) {
        _stopProbe();
        _path = path;
        given.start(path);
        _backendRecording = true;
        co_return;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        throw std::runtime_error("没有可用的麦克风");
    _stopProbe();
    QPointer<VoiceRecorder> self(this);
    // A note held right after the last one waits for its file.
    while (!finishing().isEmpty()) {
        const QPointer<QMediaCaptureSession> busy = finishing().takeFirst();
        if (busy)
            (void)co_await waitForSignal(busy.data(), &QObject::destroyed);
        if (!self)
            throw std::runtime_error("录音已取消");
    }
    // The level's capture opens first: opened between the recorder's session and its
    // start, it left the recorder now and then without any sound on a busy machine.
    _startProbe(device);
    _openRecorder(device, path);
    QMediaRecorder *recorder = _recorder.get();
    if (recorder->recorderState() != QMediaRecorder::RecordingState) {
        const auto changed = co_await waitForSignal(recorder, &QMediaRecorder::recorderStateChanged, 5s);
        if (!self || recorder != _recorder.get())
            throw std::runtime_error("录音已取消");
        if (!changed || *changed != QMediaRecorder::RecordingState) {
            const QString why = recorder->errorString().isEmpty() ? QStringLiteral("录音设备无响应") : recorder->errorString();
            _stopProbe();
            throw std::runtime_error(why.toStdString());
        }
    }
    // The recorder says it records before the device's first sound reaches the file
    // (seconds for a headset changing profile); counting from then would lose the start
    // of the note, a short one entirely.
    const qint64 deadline = Clock::current().nowMs() + kFirstSoundMs;
    // A capture that stays silent this long is replaced by a fresh one: now and then one
    // never gets a sound while the next does. The device keeps real time, whatever the clock.
    QElapsedTimer capture;
    capture.start();
    while (recorder->duration() <= 0) {
        if (Clock::current().nowMs() >= deadline) {
            (void)co_await stop();
            QFile::remove(path);
            throw std::runtime_error("录音设备无响应");
        }
        if (capture.elapsed() >= kReopenMs) {
            (void)co_await stop();
            if (!self)
                throw std::runtime_error("录音已取消");
            QFile::remove(path);
            _startProbe(device);
            _openRecorder(device, path);
            recorder = _recorder.get();
            capture.restart();
            continue;
        }
        // The duration is not announced for every buffer: look again every 20 ms.
        co_await QCoro::sleepFor(20ms);
        if (!self || recorder != _recorder.get())
            throw std::runtime_error("录音已取消");
    }
}

QCoro::Task<std::optional<QString>> VoiceRecorder::stop()
{
    _stopProbe();
    if (_backendRecording) {
        _backendRecording = false;
        const Backend &given = backend();
        co_return given.stop ? given.stop() : std::optional<QString>(_path);
    }
    if (!_recorder || _recorder->recorderState() == QMediaRecorder::StoppedState) {
        _recorder.reset();
        co_return std::nullopt;
    }
    // Keep the recorder alive until the file is closed, whatever happens to this object.
    std::shared_ptr<QMediaRecorder> recorder(_recorder.release());
    auto session = std::shared_ptr<QMediaCaptureSession>(_session.release());
    auto input = std::shared_ptr<QAudioInput>(_input.release());
    finishing().removeAll(nullptr);
    finishing().append(QPointer<QMediaCaptureSession>(session.get()));
    const QString path = _path;
    recorder->stop();
    if (recorder->recorderState() != QMediaRecorder::StoppedState)
        (void)co_await waitForSignal(recorder.get(), &QMediaRecorder::recorderStateChanged, 5s);
    const QUrl written = recorder->actualLocation();
    co_return written.isLocalFile() ? written.toLocalFile() : path;
}

void VoiceRecorder::_stopProbe()
{
    if (_levelSource)
        _levelSource->stop();
    _levelSource.reset();
    _probe.reset();
}
