#pragma once

#include "shared/services/software_video_player.h"

#include <QImage>
#include <QString>
#include <QWidget>

class PageRegistry;

// One video, played by libmpv into a software-rendered picture; a click or Space
// pauses and resumes. Only web addresses and files of this machine are opened.
class VideoPlayerPage final : public QWidget {
    Q_OBJECT
public:
    VideoPlayerPage(QString url, bool canSave, QWidget *parent = nullptr);
    ~VideoPlayerPage() override;

    [[nodiscard]] const QString &url() const { return _url; }
    [[nodiscard]] bool canSave() const { return _canSave; }
    [[nodiscard]] bool isPaused() const { return _paused; }
    [[nodiscard]] bool hasError() const { return _hasError; }
    // Frames drawn so far (tests wait for the first).
    [[nodiscard]] int framesShown() const { return _frames; }
    void togglePause();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _open();
    void _onEvents();
    void _onUpdate();
    void _fail();

    QString _url;
    bool _canSave = false;
    bool _paused = false;
    bool _hasError = false;
    int _frames = 0;
    QImage _frame;
    SoftwareVideoPlayer _player;
};

// Attaches the player to "/video_player".
void registerVideoPlayerRoute(PageRegistry &registry);
