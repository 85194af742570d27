/*
 * Drives one camera and one clip player through QtMultimedia, as two independent sets of objects.
 * Opening a camera builds a session that joins camera, still capture, recorder and sink, and its
 * frames go out through liveFrame; pictures and recordings need that open camera and throw without
 * it. Playing a clip builds a player with its own sink, which feeds previewFrame. A null pointer
 * marks a set as closed, and the other methods test for that. Steps that QtMultimedia finishes
 * later are awaited as signals.
 */
#include "shared/services/camera_backend.h"

#include "core/common/signal_wait.h"

#include <QCamera>
#include <QDateTime>
#include <QDir>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <stdexcept>

namespace {

QString captureName(const char *prefix, const char *extension)
{
    return QDir::tempPath() + QLatin1Char('/') + QLatin1String(prefix)
        + QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1String(extension);
}

} // namespace

MultimediaCameraBackend::MultimediaCameraBackend(QObject *parent)
    : CameraBackend(parent)
{
}

MultimediaCameraBackend::~MultimediaCameraBackend()
{
    // Both sets are taken down by hand here, so playback and capture stop and go in the order
    // those methods keep, not in member order.
    releaseClip();
    release();
}

QCoro::Task<bool> MultimediaCameraBackend::requestPermissions()
{
    co_return true;
}

QStringList MultimediaCameraBackend::cameras()
{
    // The names follow the order of the system's list, the same list open() indexes, so a position
    // here is the index to pass there.
    QStringList names;
    for (const QCameraDevice &device : QMediaDevices::videoInputs())
        names << device.description();
    return names;
}

QCoro::Task<> MultimediaCameraBackend::open(int index)
{
    // The old camera goes before the index is checked, so a bad index also leaves no camera open.
    release();
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    if (index < 0 || index >= devices.size())
        throw std::runtime_error("camera not found");
    _camera = std::make_unique<QCamera>(devices.at(index));
    _session = std::make_unique<QMediaCaptureSession>();
    _capture = std::make_unique<QImageCapture>();
    _recorder = std::make_unique<QMediaRecorder>();
    _sink = std::make_unique<QVideoSink>();
    // The highest resolution the camera offers.
    QCameraFormat best;
    // Formats are compared by pixel count alone: 1920x1080 (2,073,600) beats 1280x720 (921,600).
    // The comparison is strict, so among equal sizes the first one listed stays.
    for (const QCameraFormat &format : devices.at(index).videoFormats()) {
        if (best.isNull() || format.resolution().width() * format.resolution().height()
                > best.resolution().width() * best.resolution().height())
            best = format;
    }
    // A camera that lists no formats keeps its default one.
    if (!best.isNull())
        _camera->setCameraFormat(best);
    _session->setCamera(_camera.get());
    _session->setImageCapture(_capture.get());
    _session->setRecorder(_recorder.get());
    _session->setVideoSink(_sink.get());
    connect(_sink.get(), &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame &frame) { emit liveFrame(frame.toImage()); });
    _camera->start();
    // The camera may already be active when start() returns; waiting then would be for a change
    // that has passed. No signal value, or a change to inactive, counts as a failed start.
    if (!_camera->isActive()) {
        const bool active = (co_await waitForSignal(_camera.get(), &QCamera::activeChanged)).value_or(false);
        if (!active)
            throw std::runtime_error("camera did not start");
    }
}

void MultimediaCameraBackend::release()
{
    if (_camera)
        _camera->stop();
    // The session holds plain pointers to these parts, so the order matters: recorder and capture
    // go before it, its sink and camera after it. A second call finds null pointers and does
    // nothing.
    _recorder.reset();
    _capture.reset();
    _session.reset();
    _sink.reset();
    _camera.reset();
}

double MultimediaCameraBackend::minZoom() const
{
    // Without a camera both zoom limits are 1.0, a range with no zoom in it.
    return _camera ? _camera->minimumZoomFactor() : 1.0;
}

double MultimediaCameraBackend::maxZoom() const
{
    return _camera ? _camera->maximumZoomFactor() : 1.0;
}

void MultimediaCameraBackend::setZoom(double zoom)
{
    if (_camera)
        _camera->setZoomFactor(float(zoom));
}

QCoro::Task<> MultimediaCameraBackend::setFlashMode(FlashMode mode)
{
    if (!_camera)
        throw std::runtime_error("no camera");
    const QCamera::FlashMode flash = mode == FlashMode::always ? QCamera::FlashOn
        : mode == FlashMode::autoFlash                       ? QCamera::FlashAuto
                                                             : QCamera::FlashOff;
    // An unsupported mode throws before anything is set, so the camera keeps the mode it had.
    if (!_camera->isFlashModeSupported(flash))
        throw std::runtime_error("flash mode not supported");
    _camera->setFlashMode(flash);
    co_return;
}

QCoro::Task<QString> MultimediaCameraBackend::takePicture()
{
    if (!_capture)
        throw std::runtime_error("no camera");
    const QString path = captureName("camera_", ".jpg");
    _capture->setQuality(QImageCapture::HighQuality);
    const int id = _capture->captureToFile(path);
    // A negative id means the capture was not accepted, so there is no saved picture to wait for.
    if (id < 0)
        throw std::runtime_error("capture refused");
    const auto saved = co_await waitForSignal(_capture.get(), &QImageCapture::imageSaved);
    if (!saved)
        throw std::runtime_error("capture ended without a picture");
    // The signal carries the capture id and the file name; the caller gets the name reported as
    // saved, not the one requested.
    co_return std::get<1>(*saved);
}

QCoro::Task<> MultimediaCameraBackend::startRecording()
{
    if (!_recorder)
        throw std::runtime_error("no camera");
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setVideoCodec(QMediaFormat::VideoCodec::H264);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    _recorder->setMediaFormat(format);
    // The name has no extension: the recorder adds one that suits the format, which is why
    // stopRecording() asks it for the actual location.
    _recorder->setOutputLocation(QUrl::fromLocalFile(captureName("camera_clip_", "")));
    _recorder->record();
    // The state can change inside record() itself, so the wait is entered only while the change is
    // still due. The state is then read again, since a change alone does not prove that recording
    // runs.
    if (_recorder->recorderState() != QMediaRecorder::RecordingState)
        co_await waitForSignal(_recorder.get(), &QMediaRecorder::recorderStateChanged);
    if (_recorder->recorderState() != QMediaRecorder::RecordingState)
        throw std::runtime_error("recording did not start");
}

bool MultimediaCameraBackend::isRecording() const
{
    return _recorder && _recorder->recorderState() == QMediaRecorder::RecordingState;
}

QCoro::Task<QString> MultimediaCameraBackend::stopRecording()
{
    if (!_recorder)
        throw std::runtime_error("no camera");
    _recorder->stop();
    if (_recorder->recorderState() != QMediaRecorder::StoppedState)
        co_await waitForSignal(_recorder.get(), &QMediaRecorder::recorderStateChanged);
    co_return _recorder->actualLocation().toLocalFile();
}

void MultimediaCameraBackend::playClip(const QString &path)
{
    // The previous player goes first, so a new clip replaces the old one and two never send
    // preview frames together.
    releaseClip();
    _player = std::make_unique<QMediaPlayer>();
    _playerSink = std::make_unique<QVideoSink>();
    _player->setVideoSink(_playerSink.get());
    connect(_playerSink.get(), &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame &frame) { emit previewFrame(frame.toImage()); });
    _player->setLoops(QMediaPlayer::Infinite);
    _player->setSource(QUrl::fromLocalFile(path));
    _player->play();
}

void MultimediaCameraBackend::pauseClip()
{
    if (_player)
        _player->pause();
}

void MultimediaCameraBackend::releaseClip()
{
    if (_player)
        _player->stop();
    // The player points at the sink without owning it, so it has to go first.
    _player.reset();
    _playerSink.reset();
}
