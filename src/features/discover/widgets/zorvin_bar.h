#pragma once

#include <QString>
#include <QWidget>

// The moments feed's bar, fixed over the list: back, the title, refresh and one action. It
// turns from clear over the header to the page's colour as the header scrolls away.
class ZorvinBar final : public QWidget {
    Q_OBJECT
public:
    enum class Action { bell, camera, none };
    static constexpr int kHeight = 56;
    static constexpr int kButton = 36;

    explicit ZorvinBar(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    [[nodiscard]] QString title() const { return _title; }
    void setAction(Action action);
    [[nodiscard]] Action action() const { return _action; }
    // The bell's red dot.
    void setDot(bool dot);
    [[nodiscard]] bool hasDot() const { return _dot; }
    void setOpacity(double opacity);
    [[nodiscard]] double opacity() const { return _opacity; }

    [[nodiscard]] QRect backRect() const;
    [[nodiscard]] QRect refreshRect() const;
    // Empty when there is no action.
    [[nodiscard]] QRect actionRect() const;
    // The title and icons: dark once the bar is mostly solid in the light theme, else white.
    [[nodiscard]] QColor inkColor() const;

signals:
    void backTapped();
    void refreshTapped();
    void actionTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString _title;
    Action _action = Action::none;
    bool _dot = false;
    double _opacity = 0;
};
