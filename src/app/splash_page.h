#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class QTimer;

// Shown while start-up looks at the stored session; no state of its own.
class SplashPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kCaption = "正在初始化...";
    static constexpr const char *kWaitingCaption = "本地数据正被其他程序占用，等待它释放后继续...";

    explicit SplashPage(QWidget *parent = nullptr);

    [[nodiscard]] QString caption() const;
    // While the store waits for another program the caption says so, the start picture too.
    void setWaitingOnStore(bool waiting);
    // Narrow windows show the full-screen start picture instead of logo, spinner and caption.
    [[nodiscard]] bool showsStartImage() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyTheme();
    void applyLayout();

    QWidget *_logo;
    QWidget *_spinner;
    QLabel *_caption;
    QPixmap _startImage;
    bool _waitingOnStore = false;
};
