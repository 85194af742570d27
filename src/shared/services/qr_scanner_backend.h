#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

// The scan page's camera scanner: live QR detection, the torch and the
// analysis of a picture file. Tests give the page a fake.
class QrScannerBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void setTorch(bool on) = 0;
    // Codes as QrImageDecoder gives them; nothing when the file cannot be read.
    [[nodiscard]] virtual std::optional<QVariantList> analyzeImage(const QString &path);

signals:
    // One detection: every code seen in a frame (texts, or null QVariants).
    void detected(const QVariantList &codes);
    // The picture the page shows behind its frame.
    void frameReady(const QImage &frame);
};

// The default scanner: the system's default camera through QtMultimedia,
// frames decoded by zxing-cpp a few times a second.
class CameraQrScanner final : public QrScannerBackend {
    Q_OBJECT
public:
    explicit CameraQrScanner(QObject *parent = nullptr);
    ~CameraQrScanner() override;

    void start() override;
    void stop() override;
    void setTorch(bool on) override;

private:
    void _onFrame();

    std::unique_ptr<QCamera> _camera;
    std::unique_ptr<QMediaCaptureSession> _session;
    std::unique_ptr<QVideoSink> _sink;
    qint64 _lastDecode = 0;
};
