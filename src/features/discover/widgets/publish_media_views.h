#pragma once

#include "shared/services/mpv_player.h"

#include <QHash>
#include <QImage>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class Spinner;

// The chosen pictures of a new post in three square columns 8 apart, each with its remove
// mark over the top-right corner, and the add tile after them until nine are chosen. One
// widget paints them all; thumbnails are decoded off the GUI thread at the cell's size.
class PublishImageGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    static constexpr int kSpacing = 8;
    static constexpr int kRemoveSize = 20;

    explicit PublishImageGrid(QWidget *parent = nullptr);

    void setImages(const QStringList &paths);
    [[nodiscard]] const QStringList &images() const { return _paths; }
    [[nodiscard]] bool showsAddTile() const;
    [[nodiscard]] int cellSide() const;
    [[nodiscard]] QRect cellRect(int index) const;
    [[nodiscard]] QRect removeRect(int index) const;
    [[nodiscard]] QRect addTileRect() const;
    // The thumbnail of a path once decoded.
    [[nodiscard]] bool hasThumbnail(const QString &path) const { return _thumbnails.contains(path); }

    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

signals:
    void removeRequested(int index);
    void addRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] int _cells() const;
    [[nodiscard]] int _side(int width) const;
    void _decodeMissing();
    void _fitHeight();

    QStringList _paths;
    QHash<QString, QImage> _thumbnails;
    QHash<QString, int> _decodingAt;
};

// The chosen video of a new post: a 180 square playing it in a loop, cropped to fill, a tap
// to play or pause, the remove mark and its length.
class PublishVideoPreview final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 180;
    static constexpr int kFadeMs = 200;

    explicit PublishVideoPreview(QWidget *parent = nullptr);
    ~PublishVideoPreview() override;

    // Starts a new player on the file, looping; nothing on success, else why not. The
    // previous player goes only once the new one has started.
    std::optional<QString> open(const QString &path);
    void release();
    [[nodiscard]] bool hasPlayer() const { return _player != nullptr; }
    [[nodiscard]] MpvPlayer *player() const { return _player.get(); }
    [[nodiscard]] bool isPlaying() const;
    // The length as the player shows it; "00:00" until it is known.
    [[nodiscard]] QString durationText() const;
    [[nodiscard]] int framesShown() const { return _frames; }
    [[nodiscard]] QRect removeRect() const;
    void togglePlay();

    [[nodiscard]] QSize sizeHint() const override { return {kSide, kSide}; }

signals:
    void removeRequested();
    // The player gave up on the file after it opened.
    void failed(const QString &why);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _onFrame();
    void _playingChanged();

    std::unique_ptr<MpvPlayer> _player;
    QImage _frame;
    int _frames = 0;
    Spinner *_spinner = nullptr;
    QVariantAnimation _playFade;
    double _playOpacity = 1.0;
};

// Dims the page while a post is published; a card in the middle shows a ring, filled with
// the progress once there is some and turning before, and the line of text.
class PublishProgressLayer final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRing = 48;

    explicit PublishProgressLayer(QWidget *parent = nullptr);

    void setProgress(double progress, const QString &text);
    [[nodiscard]] double progress() const { return _progress; }
    [[nodiscard]] QString text() const { return _text; }
    [[nodiscard]] QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    double _progress = 0;
    QString _text;
    Spinner *_spinner = nullptr;
};
