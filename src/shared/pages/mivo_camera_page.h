#pragma once

#include "core/common/clock.h"
#include "shared/navigation/page_navigation.h"
#include "shared/services/camera_backend.h"

#include <QCoroTask>
#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

class QLabel;
class QToolButton;
class CameraShutter;

// Full-screen capture: tap for a photo, hold for a clip of at most 15 s,
// slide up while holding to zoom; closes with {"path", "type"}.
class MivoCameraPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxSeconds = 15;
    static constexpr int kTickMs = 100;
    static constexpr int kMinClipMs = 1000;
    static constexpr double kZoomSlidePx = 150.0;

    // The page owns the backend; null builds the QtMultimedia one.
    MivoCameraPage(PageNavigation navigation, CameraBackend *backend = nullptr, QWidget *parent = nullptr);
    ~MivoCameraPage() override;

    [[nodiscard]] bool isInitialised() const { return _initialised; }
    [[nodiscard]] bool isRecording() const { return _recording; }
    [[nodiscard]] bool isPreviewing() const { return !_capturedFile.isEmpty(); }
    [[nodiscard]] bool capturedIsVideo() const { return _capturedIsVideo; }
    [[nodiscard]] QString capturedFile() const { return _capturedFile; }
    [[nodiscard]] int cameraIndex() const { return _cameraIndex; }
    [[nodiscard]] bool hasSwitchButton() const;
    [[nodiscard]] CameraBackend::FlashMode flashMode() const { return _flashMode; }
    [[nodiscard]] double zoom() const { return _zoom; }
    [[nodiscard]] int elapsedMs() const { return _elapsed; }

    QCoro::Task<> initPermissionsAndCamera();
    QCoro::Task<> takePicture();
    QCoro::Task<> startVideoRecording(double fingerY);
    QCoro::Task<> stopVideoRecording();
    void handleZoom(double fingerY);
    QCoro::Task<> toggleFlash();
    QCoro::Task<> switchCamera();
    void confirmCapture();
    void discardPreview();
    // One step of the recording clock; the tick timer calls it every 100 ms.
    void onTick();

signals:
    // An operation started from the view has finished; tests wait for it.
    void settled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _initCameraController();
    QCoro::Task<> _executeStopRecording(bool discard);
    void _close(const QVariant &result = {});
    void _refreshControls();

    PageNavigation _nav;
    CameraBackend *_backend;
    QStringList _cameras;
    int _cameraIndex = 0;
    bool _initialised = false;
    bool _recording = false;
    bool _recordingRequested = false;
    CameraBackend::FlashMode _flashMode = CameraBackend::FlashMode::off;
    QVariantAnimation _progress;
    int _elapsed = 0;
    std::unique_ptr<ClockTimer> _tick;
    QString _capturedFile;
    bool _capturedIsVideo = false;
    double _minZoom = 1.0;
    double _maxZoom = 1.0;
    double _zoom = 1.0;
    double _holdStartY = 0.0;
    double _holdStartZoom = 1.0;
    bool _closed = false;
    QImage _live;
    QImage _preview;

    QWidget *_topRow = nullptr;
    QToolButton *_flashButton = nullptr;
    QToolButton *_switchButton = nullptr;
    QLabel *_hint = nullptr;
    CameraShutter *_shutter = nullptr;
    QWidget *_previewRow = nullptr;
};
