#pragma once

#include "core/common/clock.h"
#include "shared/widgets/settings_form.h" // the switch tile and section are the kit's

#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// The collapsible group header of the contact list.
class FolderHeader final : public QWidget {
    Q_OBJECT
public:
    FolderHeader(QString title, int count, std::optional<int> total, bool expanded, std::function<void()> onTap,
                 std::function<void()> onLongPress = {}, QWidget *parent = nullptr);

    // "3/10", "3", or "" (no counter).
    [[nodiscard]] static QString counterText(int count, std::optional<int> total);
    [[nodiscard]] QSize sizeHint() const override { return {320, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _title;
    int _count;
    std::optional<int> _total;
    bool _expanded;
    std::function<void()> _onTap;
    std::function<void()> _onLongPress;
    std::unique_ptr<ClockTimer> _longPress;
    bool _longPressed = false;
};

// A tappable settings row: picture or icon, title, trailing control or chevron.
class SettingListTile final : public QWidget {
    Q_OBJECT
public:
    SettingListTile(QString title, std::function<void()> onTap, QWidget *leading = nullptr, QString iconPath = {},
                    QWidget *trailing = nullptr, QWidget *parent = nullptr);

    // The light theme's variant: "_Light" before the last "."; a path without "." stays.
    [[nodiscard]] static QString themedIconPath(const QString &path, bool dark);
    [[nodiscard]] QString iconPathInUse() const;
    [[nodiscard]] QSize sizeHint() const override { return {320, 52}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _title;
    std::function<void()> _onTap;
    QPointer<QWidget> _leading;
    QString _iconPath;
    QPointer<QWidget> _trailing;
};

// Shrinks its child to 0.95 while pressed; without a tap action presses do nothing.
class BouncingButton final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPressedScale = 0.95;
    static constexpr int kDurationMs = 100;

    BouncingButton(QWidget *child, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    [[nodiscard]] double scale() const { return _scale; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void animateTo(double target);
    void applyScale();

    QPointer<QWidget> _child;
    std::function<void()> _onTap;
    QVariantAnimation _controller;
    double _scale = 1.0;
};

// A loading skeleton with a highlight band sweeping across it.
class ShimmerWidget final : public QWidget {
    Q_OBJECT
public:
    enum class Shape { circle, rounded };

    ShimmerWidget(int width, int height, Shape shape, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shape _shape;
    QVariantAnimation _sweep;
    double _phase = 0;
};
