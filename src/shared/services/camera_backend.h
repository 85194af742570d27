#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QMediaPlayer;
class QMediaRecorder;
class QVideoSink;

// The camera, permission and clip-player facilities of the capture page;
// tests give the page a fake.
class CameraBackend : public QObject {
    Q_OBJECT
public:
    enum class FlashMode { off, autoFlash, always, torch };

    using QObject::QObject;

    // Camera and microphone; true when both are granted.
    [[nodiscard]] virtual QCoro::Task<bool> requestPermissions() = 0;
    // Throws when the platform cannot list its cameras.
    [[nodiscard]] virtual QStringList cameras() = 0;
    // Releases any open camera and opens this one (high resolution, sound on). Throws on failure.
    [[nodiscard]] virtual QCoro::Task<> open(int index) = 0;
    virtual void release() = 0;
    [[nodiscard]] virtual double minZoom() const = 0;
    [[nodiscard]] virtual double maxZoom() const = 0;
    virtual void setZoom(double zoom) = 0;
    [[nodiscard]] virtual QCoro::Task<> setFlashMode(FlashMode mode) = 0;
    [[nodiscard]] virtual QCoro::Task<QString> takePicture() = 0;
    [[nodiscard]] virtual QCoro::Task<> startRecording() = 0;
    [[nodiscard]] virtual bool isRecording() const = 0;
    // The clip's file.
    [[nodiscard]] virtual QCoro::Task<QString> stopRecording() = 0;
    // A looping player of a clip; frames arrive through previewFrame.
    virtual void playClip(const QString &path) = 0;
    virtual void pauseClip() = 0;
    virtual void releaseClip() = 0;

signals:
    void liveFrame(const QImage &frame);
    void previewFrame(const QImage &frame);
};

// The system's cameras through QtMultimedia. Desktop systems ask no runtime
// permission of a program, so the request is always granted.
class MultimediaCameraBackend final : public CameraBackend {
    Q_OBJECT
public:
    explicit MultimediaCameraBackend(QObject *parent = nullptr);
    ~MultimediaCameraBackend() override;

    [[nodiscard]] QCoro::Task<bool> requestPermissions() override;
    [[nodiscard]] QStringList cameras() override;
    [[nodiscard]] QCoro::Task<> open(int index) override;
    void release() override;
    [[nodiscard]] double minZoom() const override;
    [[nodiscard]] double maxZoom() const override;
    void setZoom(double zoom) override;
    [[nodiscard]] QCoro::Task<> setFlashMode(FlashMode mode) override;
    [[nodiscard]] QCoro::Task<QString> takePicture() override;
    [[nodiscard]] QCoro::Task<> startRecording() override;
    [[nodiscard]] bool isRecording() const override;
    [[nodiscard]] QCoro::Task<QString> stopRecording() override;
    void playClip(const QString &path) override;
    void pauseClip() override;
    void releaseClip() override;

private:
    std::unique_ptr<QCamera> _camera;
    std::unique_ptr<QMediaCaptureSession> _session;
    std::unique_ptr<QImageCapture> _capture;
    std::unique_ptr<QMediaRecorder> _recorder;
    std::unique_ptr<QVideoSink> _sink;
    std::unique_ptr<QMediaPlayer> _player;
    std::unique_ptr<QVideoSink> _playerSink;
};
