#pragma once

#include "shared/navigation/page_navigation.h"
#include "shared/services/mpv_player.h"

#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class BusyIconButton;
class PageRegistry;
class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QSlider;
class QTimer;
class QToolButton;
class Spinner;

// One video full screen on black with its own controls: play and pause, a seek bar, the
// position and length, and, when allowed, saving. A web video plays from the media cache
// when it was fetched before and fills the cache while it plays the first time. Only an
// opener inside the client may name a local file, the user's own (ownFiles).
class VideoPlayerPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 200;

    VideoPlayerPage(QString url, bool canSave, QStringList ownFiles = {}, PageNavigation navigation = {},
                    QWidget *parent = nullptr);
    ~VideoPlayerPage() override;

    [[nodiscard]] const QString &url() const { return _url; }
    [[nodiscard]] bool canSave() const { return _canSave; }
    [[nodiscard]] bool isInitialized() const { return _initialized; }
    [[nodiscard]] bool hasError() const { return _hasError; }
    [[nodiscard]] bool isSaving() const;
    [[nodiscard]] bool controlsVisible() const { return _controlsVisible; }
    [[nodiscard]] bool isPlaying() const { return _playing; }
    [[nodiscard]] qint64 positionMs() const { return _position; }
    [[nodiscard]] qint64 lengthMs() const { return _length; }
    // What the player was given: the web address or a file (of the cache or the user's own).
    [[nodiscard]] const QString &source() const { return _source; }
    // Frames drawn so far (tests wait for the first).
    [[nodiscard]] int framesShown() const { return _frames; }
    [[nodiscard]] MpvPlayer &player() { return _player; }
    [[nodiscard]] QString timeText() const;

    void togglePlayPause();
    // A tap on the video area, as the pointer gives it once no second tap followed.
    void tapVideo();
    // The slider moved to value (0..1).
    void seekToFraction(double value);

    [[nodiscard]] QToolButton *centreButton() const { return _centre; }
    [[nodiscard]] QToolButton *saveButton() const;
    [[nodiscard]] QToolButton *leaveButton() const { return _leave; }
    [[nodiscard]] QSlider *slider() const { return _slider; }
    [[nodiscard]] Spinner *loadingSpinner() const { return _loading; }
    [[nodiscard]] Spinner *savingSpinner() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _initializePlayer();
    void _fail(const QString &why);
    void _onFrame();
    void _onPosition(qint64 ms);
    void _setControlsVisible(bool visible);
    void _refresh();
    void _leaveViewer();
    void _setSaving(bool saving);
    void _onSave();
    QCoro::Task<> _saveVideo(bool desktop);

    QString _url;
    bool _canSave = false;
    bool _ownFile = false;
    PageNavigation _navigation;
    QString _source;
    MpvPlayer _player;
    bool _initialized = false;
    bool _hasError = false;
    bool _saveRunning = false;
    bool _controlsVisible = true;
    bool _playing = false;
    bool _replayAfterSeek = false;
    bool _settingSlider = false;
    // The release that ends a double tap is no tap of its own.
    bool _afterDoubleTap = false;
    qint64 _position = 0;
    qint64 _length = 0;
    int _frames = 0;
    QImage _frame;

    Spinner *_loading = nullptr;
    QToolButton *_centre = nullptr;
    QWidget *_top = nullptr;
    QToolButton *_leave = nullptr;
    BusyIconButton *_save = nullptr;
    QWidget *_bottom = nullptr;
    QSlider *_slider = nullptr;
    QToolButton *_smallToggle = nullptr;
    QLabel *_time = nullptr;
    QGraphicsOpacityEffect *_topFade = nullptr;
    QGraphicsOpacityEffect *_bottomFade = nullptr;
    QPropertyAnimation *_topAnimation = nullptr;
    QPropertyAnimation *_bottomAnimation = nullptr;
    QTimer *_tapTimer = nullptr;
};

// Attaches the player to "/video_player".
void registerVideoPlayerRoute(PageRegistry &registry);
