#pragma once

#include <QVariantAnimation>
#include <QWidget>

// A turning arc in the primary colour while something loads.
class BusySpinner final : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int size, QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _size;
    QVariantAnimation _turn;
};
