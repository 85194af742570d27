#pragma once

#include "core/common/clock.h"

#include <QColor>
#include <QEasingCurve>
#include <QPointer>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

// The app-wide handle to the current top-level window (and, once the router
// exists, its navigator). Services reach dialogs and navigation through it
// without holding a widget of their own.
class NavigatorKey final {
public:
    using GoHandler = std::function<void(const QString &location)>;
    // Opens a location on top of the current page, which stays beneath it.
    using PushHandler = std::function<void(const QString &location)>;
    // Pops the top page when the router can pop; true when it did.
    using PopHandler = std::function<bool()>;
    // The location of the router's top page.
    using LocationReader = std::function<QString()>;

    void attach(QWidget *window);
    void detach();
    // Null when no window is attached or the attached one is gone.
    [[nodiscard]] QWidget *currentContext() const;

    // How a location is opened: the router's, installed by the application object.
    void setGoHandler(GoHandler handler);
    // Moves the router to a location; false (and nothing happens) without a
    // current screen or a router.
    bool go(const QString &location) const;

    void setPushHandler(PushHandler handler);
    // Opens a location over the current page; false (and nothing happens)
    // without a current screen or a router.
    bool push(const QString &location) const;

    void setPopHandler(PopHandler handler);
    // False (and nothing happens) without a current screen, a router or a page to pop.
    bool maybePop() const;
    // Pops only when the page on top is at path (the location without its query): a page the
    // user opened over it stays.
    bool popIfOn(const QString &path) const;

    void setLocationReader(LocationReader reader);
    // Empty without a current screen or a router.
    [[nodiscard]] QString currentLocation() const;

private:
    QPointer<QWidget> _context;
    GoHandler _go;
    PushHandler _push;
    PopHandler _pop;
    LocationReader _location;
};

// The pill shown by ToastUtil; a child of the window, placed in the band near
// its top edge. It paints its own text so the message can never be read as markup.
class ToastWidget final : public QWidget {
    Q_OBJECT
public:
    using DismissCallback = std::function<void(ToastWidget *)>;

    static constexpr int kSideMargin = 24;
    static constexpr int kTopMargin = 32;
    static constexpr int kPaddingH = 20;
    static constexpr int kPaddingV = 12;
    static constexpr int kCornerRadius = 24;
    static constexpr int kFontPixelSize = 14;
    static constexpr int kEntryMs = 300;
    static constexpr int kFrameMs = 16;

    ToastWidget(const QString &message, bool isDark, DismissCallback onDismiss, QWidget *window);

    [[nodiscard]] QString message() const { return _message; }
    [[nodiscard]] bool isDark() const { return _isDark; }
    [[nodiscard]] QColor pillColor() const { return pillColorFor(_isDark); }
    [[nodiscard]] static QColor pillColorFor(bool isDark);
    [[nodiscard]] static QFont toastFont(const QFont &base);
    // 0 while the entry animation starts, 1 once it is done.
    [[nodiscard]] qreal opacity() const;
    // Where the pill rests in the window once the entry slide is over.
    [[nodiscard]] QRect restingGeometry() const { return _resting; }
    [[nodiscard]] bool isEntryFinished() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void relayout();
    void applyEntryOffset();
    // One frame of the entry: progress from the time shown, and the next frame while it runs.
    void advanceEntry();

    QString _message;
    bool _isDark;
    DismissCallback _onDismiss;
    QFont _font;
    QTextLayout _layout;
    QRect _resting;
    QEasingCurve _fadeCurve;
    QEasingCurve _slideCurve;
    std::chrono::milliseconds _shownAt;
    std::unique_ptr<ClockTimer> _frame;
    qreal _progress = 0.0;
    bool _pressed = false;
};

// The one way the client shows a short transient text. UI thread only.
class ToastUtil final {
public:
    static constexpr int kLifetimeMs = 2000;
    static constexpr int kFallbackMs = 2500;

    // Shows the message over the attached window, replacing any toast on
    // screen; does nothing while no window is attached. Never throws.
    static void show(const QString &message) noexcept;

    [[nodiscard]] static NavigatorKey &navigatorKey();

    // The toast on screen, or null.
    [[nodiscard]] static ToastWidget *currentToast();

private:
    static void showImpl(const QString &message);
    static void remove(ToastWidget *toast);
};
