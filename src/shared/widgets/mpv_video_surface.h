#pragma once

#include <QOpenGLWidget>
#include <QString>

#include <optional>

class MpvPlayer;

// Draws an MpvPlayer through libmpv's OpenGL renderer. The handle can only be started
// once this widget's GL context exists, so start() waits for it; opened() tells how
// that went. The player is released here, with the context current, as the renderer needs.
class MpvVideoSurface final : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit MpvVideoSurface(MpvPlayer &player, QWidget *parent = nullptr);
    ~MpvVideoSurface() override;

    // Whether this session can draw with OpenGL at all (a GL context can be made current).
    [[nodiscard]] static bool isAvailable();

    // Opens target once the context exists (at once when it does already).
    void start(const QString &target);
    // Releases the player with the context current.
    void releasePlayer();

signals:
    void opened(const std::optional<QString> &failure);
    // A new frame of the video reached the screen.
    void framePainted();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void _open();

    MpvPlayer &_player;
    QString _target;
    bool _contextReady = false;
    bool _started = false;
    // libmpv announced a frame that is not drawn yet.
    bool _newFrame = false;
};
