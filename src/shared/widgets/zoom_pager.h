#pragma once

#include "shared/widgets/zoom_pager_rules.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <optional>
#include <utility>

class QGestureEvent;
class QNativeGestureEvent;
class QPainter;
class Spinner;

// A horizontal strip of pictures, one page at a time, each zoomable by wheel or
// pinch and pannable while zoomed. Only the page in view and its two
// neighbours hold a decoded picture, however many sources there are. The
// widget loads exactly what each Source says; deciding whether an address may
// be read is the caller's.
class ZoomPager final : public QWidget {
    Q_OBJECT
public:
    struct Source {
        // network: an http(s) address; file: an absolute path the caller vouches for;
        // asset: a bundled "assets/..." or ":/..." picture; invalid: nothing to load.
        enum class Kind { network, file, asset, invalid };
        Kind kind = Kind::invalid;
        QString path;
    };
    enum class PageState { idle, loading, loaded, failed };

    // Big enough for a full-screen photo zoomed in, small enough that three stay cheap.
    static constexpr QSize kDecodeBox{2048, 2048};
    static constexpr int kSlideMs = 300;

    explicit ZoomPager(QWidget *parent = nullptr);
    ~ZoomPager() override;

    // The index is clamped into the sources.
    void setSources(QList<Source> sources, int index);
    [[nodiscard]] int count() const { return int(_pages.size()); }
    [[nodiscard]] int currentIndex() const { return _current; }
    void setCoverFactor(double factor);
    // Zoom between minOfFit × fit and maxOfFit × fit instead of fit up to the cover factor's
    // ceiling; a page still opens at fit.
    void setScaleLimits(double minOfFit, double maxOfFit);
    // Slides to the page; currentIndex changes as the slide starts. Out of range does nothing.
    void animateToPage(int index);
    [[nodiscard]] bool isAnimating() const;

    [[nodiscard]] PageState pageState(int i) const;
    // Pages holding a decoded picture.
    [[nodiscard]] int decodedPageCount() const;
    [[nodiscard]] double scale() const;
    [[nodiscard]] QPointF offset() const { return _offset; }
    // Of the current page, from its picture and the widget's size.
    [[nodiscard]] ZoomPagerRules::ScaleRange scaleRange() const;
    // Where the current page's picture is drawn; empty while it has none.
    [[nodiscard]] QRectF pictureRect() const;
    [[nodiscard]] std::optional<QImage> currentImage() const;
    // Zooms the current page keeping the picture point under widgetPos in place.
    void zoomAt(double factor, QPointF widgetPos);

signals:
    void currentIndexChanged(int index);
    void pageStateChanged(int index);
    // A primary press released before it moved the drag distance: no page turn, no pan.
    void tapped(QPointF pos);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Page {
        Source source;
        PageState state = PageState::idle;
        QImage image;
        quint64 ticket = 0; // the load this page waits for; 0 when none
    };
    // One primary button press, until its release.
    struct Press {
        QPointF origin;
        QPointF last;
        bool panning = false;  // it began on a page zoomed in past fit
        bool decided = false;  // moved past the drag distance
        bool sliding = false;  // ... mostly sideways: the strip follows it
        QList<std::pair<std::chrono::milliseconds, double>> samples; // (time, x) of the latest moves
    };

    // Zoomed in past fit, so a drag pans the picture instead of turning the page.
    [[nodiscard]] bool _isZoomed() const;
    [[nodiscard]] QImage _pictureOf(int index) const;
    [[nodiscard]] double _fitOf(int index) const;
    [[nodiscard]] bool _isAtFit(double scale) const;
    void _resetZoom();
    void _reclampZoom();
    // Loads what the pages around the current one need and drops what the others hold.
    void _syncWindow();
    [[nodiscard]] bool _inWindow(int index) const;
    void _startLoad(int index, QList<int> &changed);
    QCoro::Task<> _loadPage(quint64 generation, int index, quint64 ticket, Source source);
    void _finishLoad(int index, const std::optional<QImage> &image);
    void _slideTo(int target);
    void _settleStrip();
    void _onSlideFinished();
    void _dragStrip(double dx);
    void _handleGesture(QGestureEvent *event);
    void _handleNativeGesture(QNativeGestureEvent *event);
    void _placeSpinner();
    void _paintPage(QPainter &p, const QRect &dirty, int index, double dx) const;

    QList<Page> _pages;
    int _current = 0;
    double _coverFactor = ZoomPagerRules::kDefaultCoverFactor;
    // (min, max) as multiples of fit; unset: the cover factor's range.
    std::optional<std::pair<double, double>> _scaleLimits;
    // The current page's zoom; unset while it is at fit (and follows the fit through resizes).
    // It may lie below fit when the scale limits allow that.
    std::optional<double> _zoom;
    QPointF _offset;
    // Where the current page's left edge stands while the strip moves.
    double _stripDx = 0;
    // The page sliding out beside the current one, and the zoom it leaves with; -1 when none.
    int _leaving = -1;
    std::optional<double> _leavingZoom;
    QPointF _leavingOffset;
    QVariantAnimation _slide;
    std::optional<Press> _press;
    Spinner *_spinner = nullptr;
    quint64 _generation = 0;
    quint64 _tickets = 0;
};
