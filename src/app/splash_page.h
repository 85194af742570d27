#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// Shown while start-up looks at the stored session; no state of its own.
class SplashPage final : public QWidget {
    Q_OBJECT
public:
    explicit SplashPage(QWidget *parent = nullptr);

    [[nodiscard]] QString caption() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyTheme();

    QWidget *_logo;
    QWidget *_spinner;
    QLabel *_caption;
};
