#pragma once

#include <QImage>
#include <QObject>

#include <atomic>
#include <mutex>

namespace webrtc {

// The latest picture of one video stream. The engine hands pictures in from its streaming
// threads; views read them on this object's thread, any number of views one renderer.
class VideoRenderer final : public QObject {
    Q_OBJECT

public:
    explicit VideoRenderer(QObject *parent = nullptr);

    [[nodiscard]] QImage frame() const;
    [[nodiscard]] bool hasStream() const { return _hasStream; }
    // Pictures handed in since the start, shown or not.
    [[nodiscard]] int framesReceived() const { return _received; }
    // The local camera shows as in a mirror.
    [[nodiscard]] bool mirror() const { return _mirror; }
    void setMirror(bool mirror);

    // Any thread: the newest picture; views hear of it once per turn of this object's loop.
    void present(QImage frame);
    // Any thread: the stream ended; the last picture stays until the next one.
    void endStream();

signals:
    void frameChanged();
    void streamChanged(bool hasStream);
    void mirrorChanged(bool mirror);

private:
    void deliver();

    mutable std::mutex _mutex;
    QImage _frame;
    std::atomic<bool> _posted{false};
    bool _hasStream = false;
    bool _streamPending = false;
    bool _mirror = false;
    std::atomic<int> _received{0};
};

} // namespace webrtc
