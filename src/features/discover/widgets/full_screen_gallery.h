#pragma once

#include "shared/widgets/zoom_pager.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QToolButton;

// A post's pictures full screen on black: swipe between them, zoom each, a tap on
// the picture or the close button leaves.
class FullScreenGallery final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.5;
    static constexpr double kMaxScale = 4.0;
    static constexpr int kTopInset = 12;
    static constexpr int kCloseSide = 40;

    // The index is clamped into the pictures.
    FullScreenGallery(QStringList urls, int initialIndex, QWidget *parent = nullptr);

    // Shows a gallery over the whole window of the context; null without a context.
    static FullScreenGallery *open(QWidget *context, QStringList urls, int index);

    // Only http(s) addresses are fetched; anything else fails on its page.
    [[nodiscard]] static ZoomPager::Source sourceOf(const QString &url);

    [[nodiscard]] int currentIndex() const { return _currentIndex; }
    [[nodiscard]] int count() const { return _pager->count(); }
    [[nodiscard]] QString counterText() const;
    [[nodiscard]] ZoomPager *pager() const { return _pager; }
    [[nodiscard]] QToolButton *closeButton() const { return _closeButton; }
    [[nodiscard]] QLabel *counter() const { return _counter; }

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _closeGallery();
    void _onPageChanged(int index);
    void _onPagerTapped(QPointF pos);

    int _currentIndex = 0;
    bool _closing = false;
    ZoomPager *_pager = nullptr;
    QToolButton *_closeButton = nullptr;
    QLabel *_counter = nullptr;
};
