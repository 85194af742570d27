#pragma once

#include "shared/navigation/responsive_util.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

class OverlayLayer;

// One dialog, popover, sheet or cover shown in a window's overlay layer: the
// barrier over the whole window and the card holding the content. It is the
// nearest navigator of its content, so ResponsiveUtil::pop inside closes it.
class OverlayEntry final : public QWidget, public PageNavigator {
    Q_OBJECT
public:
    enum class Kind { dialog, popover, sheet, cover };

    struct Options {
        bool barrierDismissible = true;
        // Transparent means no dimming.
        QColor barrierColor = QColor(0, 0, 0, 0x8A);
        QString barrierLabel;
        int transitionMs = 200;
        // The card grows from this scale to 1 while it fades in.
        qreal startScale = 1.0;
        int cornerRadius = 12;
        bool shadow = true;
    };

    OverlayEntry(Kind kind, QWidget *content, const Options &options, OverlayLayer *layer);
    ~OverlayEntry() override;

    [[nodiscard]] Kind kind() const { return _kind; }
    [[nodiscard]] QWidget *content() const { return _content; }
    [[nodiscard]] QWidget *card() const { return _card; }
    [[nodiscard]] const Options &options() const { return _options; }
    [[nodiscard]] QString barrierLabel() const { return _options.barrierLabel; }
    // Where the card rests once the transition is over, in window coordinates.
    [[nodiscard]] QRect cardGeometry() const { return _target; }
    [[nodiscard]] bool isClosed() const { return _closed; }
    // 0 as the transition starts, 1 once it is over.
    [[nodiscard]] qreal progress() const { return _progress; }

    // Closes with a result; later calls are ignored.
    void close(const QVariant &result = {});
    // The result it closes with; nothing when dismissed or destroyed without one.
    [[nodiscard]] QCoro::Task<QVariant> result();

    [[nodiscard]] bool canPop() const override { return !_closed; }
    void pop(const QVariant &result) override { close(result); }

    // Dialogs are centred; popovers keep the rectangle they were given.
    void setCardRect(const QRect &rect);
    void setCardSize(const QSize &size);

signals:
    void closed(const QVariant &result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class OverlayLayer;
    void relayout();
    void applyProgress();

    Kind _kind;
    QPointer<QWidget> _content;
    QWidget *_card;
    Options _options;
    QSize _size;
    QRect _fixedRect;
    bool _centred = true;
    QRect _target;
    QVariantAnimation _transition;
    qreal _progress = 0.0;
    bool _closed = false;
    QVariant _result;
};

// The overlay of a top-level window: every dialog, popover, sheet and the
// loading cover of that window are children of it, never native windows, so
// outside clicks, dimming and offscreen runs behave alike. It covers the
// window, stays above the pages and hides itself while it holds nothing.
class OverlayLayer final : public QWidget {
    Q_OBJECT
public:
    using Options = OverlayEntry::Options;

    // The layer of the context's top-level window, created on first use; null without a context.
    [[nodiscard]] static OverlayLayer *of(QWidget *context);
    // Only an existing layer.
    [[nodiscard]] static OverlayLayer *find(const QWidget *context);
    ~OverlayLayer() override;

    // Centred, size in logical pixels (shrunk to fit a small window).
    OverlayEntry *showDialog(QWidget *content, QSize size, const Options &options = {});
    // At a fixed rectangle of the window.
    OverlayEntry *showPopover(QWidget *content, QRect geometry, const Options &options = {});
    // Along the bottom edge, the window's width.
    OverlayEntry *showSheet(QWidget *content, int height, const Options &options = {});
    // Over the whole window; not dismissed by clicks.
    OverlayEntry *showCover(QWidget *content, const Options &options = {});

    [[nodiscard]] QList<OverlayEntry *> entries() const;
    [[nodiscard]] OverlayEntry *topEntry() const;
    void dismissAll();

    // Tests and screenshots turn the transitions off.
    static void setAnimationsEnabled(bool enabled);
    [[nodiscard]] static bool animationsEnabled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OverlayLayer(QWidget *window);
    OverlayEntry *add(OverlayEntry *entry);
    void onEntryGone();

    QList<QPointer<OverlayEntry>> _entries;
};
