/*
 * Feeds the default camera through a capture session into a video sink and turns its frames into
 * preview pictures and QR detections. The camera objects are built on the first successful start
 * and kept across stop, so a restart reuses them and their one signal connection.
 */
#include "shared/services/qr_scanner_backend.h"

#include "core/common/clock.h"
#include "shared/services/qr_image_decoder.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

std::optional<QVariantList> QrScannerBackend::analyzeImage(const QString &path)
{
    return QrImageDecoder::decodeFile(path);
}

CameraQrScanner::CameraQrScanner(QObject *parent)
    : QrScannerBackend(parent)
{
}

// Defined here because the header only forward-declares the camera types, and unique_ptr needs
// them complete to delete them.
CameraQrScanner::~CameraQrScanner() = default;

void CameraQrScanner::start()
{
    if (!_camera) {
        // Nothing is built without a camera, so a later start looks for one again.
        if (QMediaDevices::videoInputs().isEmpty())
            return;
        _camera = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
        _session = std::make_unique<QMediaCaptureSession>();
        _sink = std::make_unique<QVideoSink>();
        _session->setCamera(_camera.get());
        _session->setVideoSink(_sink.get());
        connect(_sink.get(), &QVideoSink::videoFrameChanged, this, &CameraQrScanner::_onFrame);
    }
    _camera->start();
}

void CameraQrScanner::stop()
{
    if (_camera)
        _camera->stop();
}

void CameraQrScanner::setTorch(bool on)
{
    if (_camera && _camera->isTorchModeSupported(QCamera::TorchOn))
        _camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
}

void CameraQrScanner::_onFrame()
{
    const QImage image = _sink->videoFrame().toImage();
    if (image.isNull())
        return;
    emit frameReady(image);
    // Decoding every frame would starve the UI thread.
    const qint64 now = Clock::current().elapsed().count();
    // A frame within 200 of the last decode is shown but not decoded: after one at 1000, 1150 is
    // skipped and 1200 is decoded.
    if (now - _lastDecode < 200)
        return;
    _lastDecode = now;
    const QVariantList codes = QrImageDecoder::decode(image);
    if (!codes.isEmpty())
        emit detected(codes);
}
